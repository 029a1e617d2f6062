// encprep-check's core, called directly: what only some systems can tell
// (read-only files, folder permissions, Windows path lookups) given as facts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check.h"
#include "check_list.h"
#include "text_encoding.h"
#include "windows_names.h"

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
    folder.batch = readable("__ENCFUNC__\r\ngoto :eof\r\n:ENCFUNC\r\n");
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

// Findings alike on many lines: the first three lines of each kind (of each
// message, where the message tells the kind) are shown and the rest counted
// in one line where the first of them would stand, after what else that
// line has. A sink gets the same lines in the same order, with every line
// shown or not, and the report keeps none of them.
TEST(CheckCore, AlikeFindingsCountedWhereTheFirstHiddenStands)
{
    const check_folder folder = kit("a\tt\t1%.mkv\na\tt\tab:2%.mkv\na\tt\tab:3%.mkv\n a\tt\t4%.mkv\n"
                                    "a\tt\tab:5%.mkv\na\tt\tab:6.mkv\na\tt\tx<7.mkv\na\tt\tab:8.mkv\n");
    const auto percent = [](const std::string& where) {
        return "list:" + where + ": warning: output file holds '%', which the command "
               "interpreter expands in enc.bat: the name arrives changed; keep '%' out of output "
               "names";
    };
    const auto colon = [](const std::string& where) {
        return "list:" + where + ": warning: output file holds ':' past the drive letter: "
               "Windows takes the rest for a hidden stream of another file, or refuses the name; "
               "use another character";
    };
    EXPECT_EQ(findings(folder),
              (std::vector<std::string>{
                  percent("1:6"), colon("2:7"), percent("2:9"), colon("3:7"), percent("3:9"),
                  "list:4:1: warning: input file starts with a space, which stays part of it",
                  "list: ... and 2 more lines like it: lines 4-5 (encprep-check --all shows every one)",
                  colon("5:7"),
                  "list: ... and 2 more lines like it: lines 6-8 (encprep-check --all shows every one)",
                  "list:7:6: warning: output file holds '<', which Windows does not allow in a "
                  "file name: the encoder cannot create it"}));
    EXPECT_EQ(check_run(folder, true).findings.size(), 12u);
    for (const bool every_line : {false, true}) {
        std::vector<std::string> sunk;
        const check_report report = check_run(folder, every_line, [&](std::string_view line) {
            sunk.emplace_back(line);
        });
        EXPECT_TRUE(report.findings.empty());
        EXPECT_EQ(sunk, check_run(folder, every_line).findings);
        EXPECT_EQ(report.warnings, 12u);
    }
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

// A stand-in for the Windows lookups: "D:\there\..." exists, nothing else,
// and no output (.mkv) is there yet.
path_kind fake_probe(std::string_view path, bool)
{
    return path.starts_with("D:\\there") && !path.ends_with(".mkv") ? path_kind::file
                                                                    : path_kind::missing;
}

// Relative paths are looked up too, from the job folder (the stand-in knows
// none); only absolute ones count against the length limit.
TEST(CheckCore, WindowsLookups)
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
                  "list:4:1: warning: input file \"relative.ts\" is not there (looked up from "
                  "the job folder, where the encoder runs): the encoder will fail on this job",
                  "list:4:15: warning: output file is 264 characters long, past Windows' usual "
                  "limit of 259: many programs cannot open or create it"}));
}

// A job folder on a network share: "cd /d" cannot enter it, pushd can.
TEST(CheckCore, ChangeDirectoryIntoANetworkShare)
{
    const struct {
        std::string where, batch;
        bool warned;
    } rows[] = {
        {"\\\\server\\share\\jobs", "@echo off\r\ncd /d \"%~dp0\"\r\n", true},
        {"\\\\server\\share\\jobs", "@echo off\r\nCD /D \"%~dp0\"\r\n", true},
        {"\\\\server\\share\\jobs", "@echo off\r\npushd \"%~dp0\"\r\n", false},
        {"\\\\server\\share\\jobs", "@echo off\r\nrem cd /d \"%~dp0\"\r\n", false},
        {"D:\\jobs", "@echo off\r\ncd /d \"%~dp0\"\r\n", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.where + " " + row.batch);
        check_folder folder = kit("a\tb\tc\n");
        folder.where = row.where;
        folder.batch = readable(row.batch + "__ENCFUNC__\r\ngoto :eof\r\n:ENCFUNC\r\n");
        const check_report report = check_run(folder);
        const std::string expected = "template.bat:2: warning: the job folder " + row.where +
                                     " is on a network share, which \"cd /d\" cannot enter";
        EXPECT_EQ(report.findings.size(), row.warned ? 1u : 0u);
        if (row.warned && !report.findings.empty()) {
            EXPECT_TRUE(report.findings[0].starts_with(expected)) << report.findings[0];
        }
    }
}

// enc.bat (or encprep) holding the folder's lock: a run now would fail.
TEST(CheckCore, RunningBatchIsAnError)
{
    check_folder folder = kit("a\tb\tc\n");
    folder.batch_running = true;
    const check_report report = check_run(folder);
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_TRUE(report.findings[0].starts_with("enc.lock: error: enc.bat is running in this folder "
                                               "now (or encprep is)"))
        << report.findings[0];
    EXPECT_EQ(report.errors, 1u);
}

// An output name that is a folder, where the lookups find one.
TEST(CheckCore, OutputThatIsAFolder)
{
    check_folder folder = kit("D:\\there\\a.ts\tt\tD:\\there\\sub\n");
    folder.probe = [](std::string_view path, bool) {
        return path == "D:\\there\\sub" || path == "D:\\there" ? path_kind::folder : path_kind::file;
    };
    EXPECT_EQ(findings(folder),
              std::vector<std::string>{
                  "list:1:17: warning: output file \"D:\\there\\sub\" is an existing folder (as "
                  "seen from this computer): the encoder cannot write a file in its place; add "
                  "the file's name"});
}

// The encoder template.bat names by its path is looked up; a bare name may
// be on the PATH, and a variable is unknown to the check.
TEST(CheckCore, EncoderThatIsNotThere)
{
    const struct {
        std::string line;
        bool warned;
    } rows[] = {
        {"set \"ENCODER=C:\\Program Files\\Enc\\enc.exe\"", true},
        {"SET ENCODER=C:\\Program Files\\Enc\\enc.exe  ", true},
        {"set \"ENCODER=D:\\there\\enc.exe\"", false},
        {"set \"ENCODER=enc.exe\"", false},
        {"set \"ENCODER=%ProgramFiles%\\Enc\\enc.exe\"", false},
        {"rem set \"ENCODER=C:\\Program Files\\Enc\\enc.exe\"", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        check_folder folder = kit("D:\\there\\a.ts\tt\tD:\\there\\a.mkv\n");
        folder.batch = readable(row.line + "\r\n__ENCFUNC__\r\ngoto :eof\r\n:ENCFUNC\r\n");
        folder.probe = fake_probe;
        const std::vector<std::string> found = findings(folder);
        ASSERT_EQ(found.size(), row.warned ? 1u : 0u) << testing::PrintToString(found);
        if (row.warned) {
            EXPECT_EQ(found[0], "template.bat:1: warning: the encoder \"C:\\Program Files\\Enc\\"
                                "enc.exe\" that ENCODER names is not there (as seen from this "
                                "computer): every job will fail; set ENCODER to the full path of your "
                                "encoder's .exe");
        }
    }
}

// Two spellings Windows takes for one file, and how they differ.
TEST(WindowsNames, OneFileInManySpellings)
{
    const struct {
        std::string a, b;
        bool utf8;
        unsigned differences; // 0: not one file
    } rows[] = {
        {"E:\\out\\a.mkv", "e:\\OUT\\A.MKV", false, differs_in_case},
        {"E:\\out\\a.mkv", "E:/out/a.mkv", false, differs_in_slashes},
        {"out\\a.mkv", ".\\out\\.\\a.mkv", false, differs_in_segments},
        {"out\\a.mkv", "out\\\\a.mkv", false, differs_in_segments},
        {"out\\a.mkv", "x\\..\\out\\a.mkv", false, differs_in_segments},
        {"out\\a.mkv", "out.\\a.mkv. .", false, differs_in_trailing},
        {"E:\\Out\\a.mkv", "E:/out/./a.mkv ", false,
         differs_in_case | differs_in_slashes | differs_in_segments | differs_in_trailing},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", true, differs_in_case},         // Été, été
        {"\xC5\xBD", "\xC5\xBE", true, differs_in_case},                         // Ž, ž
        {"\xCE\xA3", "\xCF\x83", true, differs_in_case},                         // Σ, σ
        {"\xD0\x81", "\xD1\x91", true, differs_in_case},                         // Ё, ё
        {"\xD0\xAF", "\xD1\x8F", true, differs_in_case},                         // Я, я
        {"\xD0\x90", "\xD0\xB0", true, differs_in_case},                         // А, а
        {"x\\..\\..\\a.mkv", "..\\a.mkv", false, differs_in_segments},
        {"..\\..\\a.mkv", "a.mkv", false, 0},
        {"..\\..\\a.mkv", "..\\a.mkv", false, 0},
        {"Caf\xC9", "caf\xE9", false, differs_in_case},                          // Windows-1252
        {"\x8A", "\x9A", false, differs_in_case},                                // Š, š
        {"..\\a.mkv", "a.mkv", false, 0},
        {"\\\\srv\\a.mkv", "\\srv\\a.mkv", false, 0},
        {"\xC3\x9F", "ss", true, 0},
        {"\xC3\x89", "\xC3\xA9", false, 0}, // two bytes each in Windows-1252: "Ã‰", "Ã©"
        {"\\\\?\\C:\\a.", "\\\\?\\C:\\a", false, 0},
        {"\\\\?\\C:\\A", "\\\\?\\c:\\a", false, differs_in_case},
        {"\\\\?\\C:\\out\\a.mkv", "C:\\out\\a.mkv", false, differs_in_form},
        {"\\\\?\\UNC\\srv\\share\\a", "\\\\srv\\share\\a", false, differs_in_form},
        {"a.mkv::$DATA", "A.MKV", false, differs_in_case | differs_in_form},
        {"a.mkv:s", "a.mkv", false, 0},                      // another stream of it
        {"\\\\?\\C:\\a\\..\\b", "C:\\b", false, 0}, // ".." taken literally
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.a) + " " + testing::PrintToString(row.b));
        const bool one_file = windows_key(row.a, row.utf8) == windows_key(row.b, row.utf8);
        EXPECT_EQ(one_file, row.differences != 0);
        EXPECT_EQ(one_file, windows_key_hash(windows_key(row.a, row.utf8)) ==
                                windows_key_hash(windows_key(row.b, row.utf8)));
        if (one_file) {
            EXPECT_EQ(name_differences(row.a, row.b, row.utf8), row.differences);
        }
    }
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
