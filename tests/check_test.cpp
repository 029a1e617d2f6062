// encprep-check: its findings, word for word, and its verdict against the
// tool's exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_util.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using files = std::map<std::string, std::string>;

const files kit = {{"list", "inA\ttrimA\toutA\ninB\ttrimB\toutB\n"},
                   {"template.v.avs", "v __INFILE__ __TIMETRIM__\n"},
                   {"template.a.avs", "a __INFILE__\n"},
                   {"template.bat", "__ENCFUNC__\r\n:ENCFUNC\r\n"}};

files with(files given, const std::string& name, const std::string& bytes)
{
    given[name] = bytes;
    return given;
}

files without(files given, const std::string& name)
{
    given.erase(name);
    return given;
}

const std::string two_jobs = "list: 2 jobs\n"
                             "a run writes 5 files: 000000.v.avs to 000001.v.avs, "
                             "000000.a.avs to 000001.a.avs, enc.bat\n"
                             "enc.bat gets 2 call lines (1 marker times 2 jobs)\n";
const std::string succeeds = "0 errors, 0 warnings: a run would succeed\n";
const std::string one_error = "1 error, 0 warnings: a run would end with -1\n";

std::string warnings(int n)
{
    return "0 errors, " + std::to_string(n) + (n == 1 ? " warning" : " warnings") +
           ": a run would succeed\n";
}

struct check_case {
    const char* name;
    files given;
    int status;
    std::string output;
    std::vector<std::string> dirs = {};
};

const check_case cases[] = {
    {"CleanKit", kit, 0, two_jobs + succeeds},
    {"NoList", without(kit, "list"), 1, "list: error: cannot be read: it is missing\n" + one_error},
    {"EmptyLine", with(kit, "list", "a\tb\tc\n\na\tb\tc\n"), 1,
     "list:2: error: empty line\n" + one_error},
    {"LineStartingWithTab", with(kit, "list", "\ta\tb\tc\n"), 1,
     "list:1:1: error: line starts with a TAB\n" + one_error},
    {"TwoFields", with(kit, "list", "a\tb\n"), 1,
     "list:1:4: error: fewer than three fields\n" + one_error},
    {"OverlongLine", with(kit, "list", "a\tb\t" + std::string(1096, 'c') + "\n"), 1,
     "list:1:1023: error: line too long: 1100 characters, at most 1022\n" + one_error},
    {"NoAudioTemplate", without(kit, "template.a.avs"), 1,
     "template.a.avs: error: cannot be read: it is missing\n" + two_jobs + one_error},
    {"EveryInputMissing", {}, 1,
     "list: error: cannot be read: it is missing\n"
     "template.v.avs: error: cannot be read: it is missing\n"
     "template.a.avs: error: cannot be read: it is missing\n"
     "template.bat: error: cannot be read: it is missing\n"
     "4 errors, 0 warnings: a run would end with -1\n"},
    {"OutputNameTakenByADirectory", kit, 1,
     "000001.v.avs: error: a directory has this name, so the run cannot write it\n" + two_jobs +
         one_error,
     {"000001.v.avs"}},
    {"TemplateIsADirectory", without(kit, "template.bat"), 1,
     "template.bat: error: cannot be read: it is a directory\n"
     "list: 2 jobs\n"
     "a run writes 5 files: 000000.v.avs to 000001.v.avs, 000000.a.avs to 000001.a.avs, "
     "enc.bat\n" + one_error,
     {"template.bat"}},
    {"ListWarnings",
     with(kit, "list",
          " in\tt \tE:\\100%.mkv\nin\tt\tE:\\100%.mkv\nin\tt\tsay \"hi\"\nin\0x\tt\to\n\x1Arest"s),
     0,
     "list:1:1: warning: input file starts with a space, which stays part of it\n"
     "list:1:6: warning: trim value ends with a space, which stays part of it\n"
     "list:1:14: warning: output file holds '%', which the command interpreter expands in "
     "enc.bat\n"
     "list:2:12: warning: output file holds '%', which the command interpreter expands in "
     "enc.bat\n"
     "list:2:6: warning: output file \"E:\\100%.mkv\" is also the output of line 1: the later "
     "encoding overwrites the earlier\n"
     "list:3:10: warning: output file holds '\"', which ends its quoted name in enc.bat early\n"
     "list:4:3: warning: a NUL byte cuts this field short\n"
     "list:5:1: warning: Ctrl-Z ends the list here; the 4 bytes after it are ignored\n"
     "list: 4 jobs\n"
     "a run writes 9 files: 000000.v.avs to 000003.v.avs, 000000.a.avs to 000003.a.avs, "
     "enc.bat\n"
     "enc.bat gets 4 call lines (1 marker times 4 jobs)\n" +
         warnings(8)},
    {"TemplateWarnings",
     with(with(kit, "template.v.avs", "__infile__ __INFILE_ __INFILE__OUTFILE__ __OUTFILE\n"),
          "template.a.avs", "no placeholders\n\0__INFILE__"s),
     0,
     "template.v.avs:1:1: warning: \"__infile__\" looks like a placeholder but is copied "
     "unchanged\n"
     "template.v.avs:1:12: warning: \"__INFILE_\" looks like a placeholder but is copied "
     "unchanged\n"
     "template.v.avs:1:32: warning: \"OUTFILE__\" looks like a placeholder but is copied "
     "unchanged\n"
     "template.v.avs:1:42: warning: \"__OUTFILE\" looks like a placeholder but is copied "
     "unchanged\n"
     "template.a.avs:2:1: warning: a NUL byte ends the template here; the 10 bytes after it are "
     "never written\n"
     "template.a.avs: warning: holds none of __INFILE__, __OUTFILE__, __TIMETRIM__: every audio "
     "script will be the same\n" +
         two_jobs + warnings(6)},
    {"BatchWithoutMarkerOrLabel", with(kit, "template.bat", "echo __ENCFUNC_\r\ncall :ENCFUNC\r\n"),
     0,
     "template.bat: warning: holds no __ENCFUNC__ marker: enc.bat will call no job\n"
     "template.bat: warning: defines no :ENCFUNC label: every call line in enc.bat will fail\n"
     "template.bat:1:6: warning: \"__ENCFUNC_\" looks like the __ENCFUNC__ marker but is copied "
     "unchanged\n"
     "list: 2 jobs\n"
     "a run writes 5 files: 000000.v.avs to 000001.v.avs, 000000.a.avs to 000001.a.avs, "
     "enc.bat\n"
     "enc.bat gets 0 call lines (0 markers times 2 jobs)\n" +
         warnings(3)},
    {"LabelInAnyCaseAfterBlanks", with(kit, "template.bat", "__ENCFUNC__\r\n  :encfunc\r\n"), 0,
     two_jobs + succeeds},
    {"ScriptsOfAnEarlierRun",
     with(with(with(kit, "000002.v.avs", ""), "1000000.a.avs", ""), "0000003.v.avs", ""), 0,
     "000002.v.avs: warning: left from an earlier run (2 such scripts, 000002.v.avs to "
     "1000000.a.avs): the new enc.bat will not call it\n" +
         two_jobs + warnings(1)},
    {"EmptyList", with(kit, "list", ""), 0,
     "list: 0 jobs\na run writes 1 file: enc.bat\n"
     "enc.bat gets 0 call lines (1 marker times 0 jobs)\n" +
         succeeds},
};

class Check : public testing::TestWithParam<check_case> {};

TEST_P(Check, PrintsItsFindingsAndVerdict)
{
    const check_case& c = GetParam();
    temp_folder folder;
    for (const auto& [name, bytes] : c.given)
        write_file(folder.path / name, bytes);
    for (const std::string& dir : c.dirs)
        fs::create_directory(folder.path / dir);
    const auto before = snapshot(folder.path);

    std::string output;
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {}, output), c.status);
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(snapshot(folder.path), before);
}

INSTANTIATE_TEST_SUITE_P(Table, Check, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<check_case>& info) {
                             return std::string(info.param.name);
                         });

TEST(CheckCommandLine, HelpVersionFolderAndUsageErrors)
{
    temp_folder folder;
    fs::create_directory(folder.path / "jobs");
    for (const auto& [name, bytes] : kit)
        write_file(folder.path / "jobs" / name, bytes);
    std::string output;

    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {"--help"}, output), 0);
    EXPECT_EQ(output.rfind("usage: encprep-check [DIR]\n", 0), 0u);
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {"--version"}, output), 0);
    EXPECT_EQ(output, "encprep-check 1.0.0\n");
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {"jobs"}, output), 0);
    EXPECT_EQ(output, "jobs/" + two_jobs + succeeds);

    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {"--frobnicate"}, output), 2);
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {"jobs", "jobs"}, output), 2);
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {"no such folder"}, output), 2);
    EXPECT_EQ(output, "");
}

// Over the fuzzer's seed lists, the check's verdict is the tool's status.
TEST(CheckVerdict, MatchesTheToolOnEverySeedList)
{
    for (const fs::directory_entry& seed :
         fs::directory_iterator(native_path(ENCPREP_FUZZ_SEEDS) / "list")) {
        SCOPED_TRACE(seed.path().filename().string());
        temp_folder folder;
        for (const auto& [name, bytes] : with(kit, "list", read_file(seed.path())))
            write_file(folder.path / name, bytes);
        const int verdict = run_in(ENCPREP_CHECK_EXE, folder.path);
        const int status = run_in(ENCPREP_EXE, folder.path);
        EXPECT_EQ(verdict, status == 0 ? 0 : 1);
    }
}

} // namespace
