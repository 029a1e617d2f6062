// encprep-check's core, called directly: what only some systems can tell
// (read-only files, folder permissions, Windows path lookups) given as facts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check.h"
#include "text_encoding.h"

namespace {

check_file readable(std::string bytes)
{
    return {true, "", std::move(bytes)};
}

check_folder kit(std::string list)
{
    check_folder folder;
    folder.list = readable(std::move(list));
    folder.video = readable("v __INFILE__\n");
    folder.audio = readable("a __INFILE__\n");
    folder.batch = readable("__ENCFUNC__\r\n:ENCFUNC\r\n");
    return folder;
}

std::vector<std::string> findings(const check_folder& folder)
{
    return check_run(folder).findings;
}

TEST(CheckCore, OutputsTheRunCannotWriteAreErrors)
{
    check_folder folder = kit("a\tb\tc\n");
    folder.files = {"000000.a.avs", "000001.a.avs", "enc.bat"};
    folder.read_only = folder.files; // only the ones a run writes count
    const check_report report = check_run(folder);
    EXPECT_EQ(report.findings,
              (std::vector<std::string>{
                  "000000.a.avs: error: is read-only, so the run cannot replace it; clear its "
                  "read-only attribute or delete it",
                  "enc.bat: error: is read-only, so the run cannot replace it; clear its "
                  "read-only attribute or delete it",
                  "000001.a.avs: warning: left from an earlier run (1 such script): the new "
                  "enc.bat will not call it"}));
    EXPECT_EQ(report.errors, 2u);

    // In a folder where no file can be made, no run can finish: enc.bat is
    // written beside the old one before it takes its place.
    folder.read_only.clear();
    folder.folder_writable = false;
    folder.where = "/jobs";
    EXPECT_EQ(findings(folder)[0],
              "/jobs: error: no new file can be made in this folder, so the run cannot write "
              "enc.bat (it writes a new one beside the old before it takes the old one's place)");
    check_folder empty = kit("");
    empty.files = {"enc.bat"};
    empty.folder_writable = false;
    EXPECT_EQ(check_run(empty).errors, 1u);
}

// Scripts past the list are named first to last, whatever order the folder
// lists them in.
TEST(CheckCore, ScriptsOfAnEarlierRunInNumberOrder)
{
    check_folder folder = kit("a\tb\tc\n");
    folder.files = {"000100.v.avs", "000009.a.avs", "list", "000002.a.avs", "000000.v.avs"};
    EXPECT_EQ(findings(folder),
              std::vector<std::string>{"000002.a.avs: warning: left from an earlier run (3 such "
                                       "scripts, 000002.a.avs to 000100.v.avs): the new enc.bat "
                                       "will not call it"});
}

// A stand-in for the Windows lookups: "D:\there\..." exists, nothing else.
path_kind fake_probe(std::string_view path, bool)
{
    return path.starts_with("D:\\there") ? path_kind::file : path_kind::missing;
}

TEST(CheckCore, WindowsLookupsOfAbsolutePathsOnly)
{
    const std::string long_name = "D:\\there\\" + std::string(251, 'n') + ".mkv";
    check_folder folder = kit("D:\\there\\a.ts\tt\tD:\\there\\a.mkv\n"
                              "D:\\gone.ts\tt\tE:\\new\\b.mkv\n"
                              "D:\\there\\c.ts\tt\tE:\\new\\c.mkv\n"
                              "relative.ts\tt\t" + long_name + "\n");
    EXPECT_EQ(findings(folder), std::vector<std::string>{}); // no lookups without a probe

    folder.probe = fake_probe;
    EXPECT_EQ(findings(folder),
              (std::vector<std::string>{
                  "list:2:1: warning: input file \"D:\\gone.ts\" is not there (as seen from "
                  "this computer): the encoder will fail on this job",
                  "list:2:14: warning: the folder \"E:\\new\" of the output file is not there "
                  "(as seen from this computer): the encoder cannot create the file in it",
                  "list:4:15: warning: output file is 264 characters long, past Windows' usual "
                  "limit of 259: many programs cannot open or create it"}));
}

TEST(GuessEncoding, SaysWhatTheBytesShow)
{
    const struct {
        std::string bytes;
        text_encoding encoding;
        std::size_t bom;
    } rows[] = {
        {"a\tb\tc\r\n", text_encoding::ascii, 0},
        {"", text_encoding::ascii, 0},
        {"\xEF\xBB\xBF" "a", text_encoding::utf8, 3},
        {"Caf\xC3\xA9", text_encoding::utf8, 0},
        {"Caf\xE9", text_encoding::eight_bit, 0},
        {"\x83\x65\x83\x58\x83\x67", text_encoding::eight_bit, 0}, // Shift-JIS
        {"\xC0\xAF", text_encoding::eight_bit, 0},                 // an overlong '/'
        {"\xED\xA0\x80", text_encoding::eight_bit, 0},             // a surrogate
        {"\xFF\xFE" "a\0", text_encoding::utf16, 2},
        {"\xFE\xFF\0a", text_encoding::utf16, 2},
        {std::string("a\0\t\0b\0", 6), text_encoding::utf16, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        const encoding_guess guess = guess_encoding(row.bytes);
        EXPECT_EQ(guess.encoding, row.encoding);
        EXPECT_EQ(guess.bom, row.bom);
    }
}

} // namespace
