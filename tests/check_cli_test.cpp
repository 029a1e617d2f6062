// encprep-check's command line: help, version, the end of options, and
// output that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// The input is there: on Windows the check looks it up.
const std::map<std::string, std::string> kit = {
    {"list", "inA\ttrimA\toutA\n"},
    {"inA", ""},
    {"template.v.avs", "v __INFILE__\n"},
    {"template.a.avs", "a __INFILE__\n"},
    {"template.bat", "__ENCFUNC__\r\ngoto :eof\r\n:ENCFUNC\r\n"}};

// A folder holding job folders: "jobs" and two named like options, each
// a run would succeed in, and "broken", where it would fail.
struct job_folders {
    job_folders()
    {
        for (const char* name : {"jobs", "-jobs", "--help"}) {
            fs::create_directory(top.path / name);
            for (const auto& [file, bytes] : kit)
                write_file(top.path / name / file, bytes);
        }
        fs::create_directory(top.path / "broken");
        write_file(top.path / "broken" / "list", "\n");
    }
    temp_folder top;
};

const std::string separator(1, fs::path::preferred_separator);


} // namespace

// Every option the program takes is in its help, which ends with where to
// find it and report bugs when the build names a home page (ENCPREP_HOMEPAGE).
TEST(CheckCommandLine, HelpListsEveryOptionAndTheHomePage)
{
    job_folders folders;
    for (const char* help : {"--help", "-h", "/?"}) {
        SCOPED_TRACE(help);
        std::string output;
        ASSERT_EQ(run_capturing(ENCPREP_CHECK_EXE, folders.top.path, {help}, output), 0);
        // The options the help describes: "  -a, --all  text" gives -a and --all.
        std::set<std::string> described;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("  -") && !line.starts_with("  /"))
                continue;
            std::istringstream names(line.substr(2, line.find("  ", 2) - 2));
            for (std::string name; std::getline(names, name, ',');)
                described.insert(name.substr(name.find_first_not_of(' ')));
        }
        EXPECT_EQ(described,
                  (std::set<std::string>{"-h", "--help", "/?", "-V", "--version", "--no-lookups", "--all",
                                         "--"}))
            << output;
        EXPECT_TRUE(help_ends_with_home_page(output, ENCPREP_HOMEPAGE)) << output;
    }
}

// -V is --version; "--" ends the options, so that a folder named like one
// can be checked; an argument after it is never an option.
TEST(CheckCommandLine, VersionAndEndOfOptions)
{
    job_folders folders;
    const std::string version = "encprep-check " ENCPREP_VERSION "\n";
    const std::string succeeds = "list: 1 job, ASCII\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string output_starts; // what standard output begins with
    } cases[] = {
        {{"-V"}, 0, version},
        {{"--version"}, 0, version},
        {{"-V", "jobs"}, 0, version},
        {{"--", "-jobs"}, 0, "-jobs" + separator + succeeds},
        {{"--", "--help"}, 0, "--help" + separator + succeeds},
        {{"--", "jobs"}, 0, "jobs" + separator + succeeds},
        {{"--", "-V"}, 2, ""},           // no such folder, not the version
        {{"-jobs"}, 2, ""},              // an unknown option without "--"
        {{"--", "jobs", "jobs"}, 2, ""}, // still one folder at most
        {{"--", "--", "jobs"}, 2, ""},   // the second "--" is a folder name
        {{"jobs" + separator + "list"}, 0, "jobs" + separator + succeeds}, // the list's folder
        {{"--all", "jobs"}, 0, "jobs" + separator + succeeds},
    };
    for (const auto& [args, status, output_starts] : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        std::string output;
        EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folders.top.path, args, output), status);
        EXPECT_TRUE(output.starts_with(output_starts)) << output;
        if (output_starts.empty()) {
            EXPECT_EQ(output, "");
        }
    }
    // The list's bare name: its folder is the current one, named by no prefix.
    std::string output;
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folders.top.path / "jobs", {"list"}, output), 0);
    EXPECT_TRUE(output.starts_with(succeeds)) << output;
}

// One mistake on every line of a long list: the first lines show it, one
// line says how many more and where, and --all shows every one.
TEST(CheckCommandLine, RepeatedFindingsFitOnAScreen)
{
    temp_folder folder;
    for (const auto& [file, bytes] : kit)
        write_file(folder.path / file, bytes);
    std::string list;
    for (int i = 0; i < 10000; ++i)
        list += "inA\tt\t100% " + std::to_string(i) + ".mkv\n";
    write_file(folder.path / "list", list);

    const auto lines_of = [](const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    };
    std::string output;
    ASSERT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {}, output), 0);
    const std::vector<std::string> lines = lines_of(output);
    ASSERT_EQ(lines.size(), 8u) << output; // 3 shown, 1 counted, 4 of summary
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(lines[i].starts_with("list:" + std::to_string(i + 1) + ":10: warning: output "
                                         "file holds '%'")) << lines[i];
    EXPECT_EQ(lines[3], "list: ... and 9,997 more lines like it: lines 4-10000 (encprep-check --all shows "
                        "every one)");
    EXPECT_EQ(lines[7], "0 errors, 10,000 warnings: a run would succeed");

    ASSERT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {"--all"}, output), 0);
    const std::vector<std::string> all = lines_of(output);
    ASSERT_EQ(all.size(), 10004u);
    EXPECT_TRUE(all[9999].starts_with("list:10000:10: warning: output file holds '%'")) << all[9999];
}

// Output that cannot be written ends with status 2, whatever the report
// would have said, and says so on standard error.
TEST(CheckCommandLine, OutputThatCannotBeWrittenEndsWithStatus2)
{
    job_folders folders;
    const struct {
        std::vector<std::string> args;
        int status_when_written;
    } cases[] = {
        {{"--help"}, 0},
        {{"-V"}, 0},
        {{"jobs"}, 0},
        {{"broken"}, 1},
    };
    for (const auto& [args, status_when_written] : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        std::string output;
        EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folders.top.path, args, output),
                  status_when_written);
        EXPECT_NE(output, "");
        std::string error;
        // /dev/full fails every write; under wine it is Z:\dev\full, since wine reports
        // no error for a read-only handle or a pipe without a reader.
        EXPECT_EQ(run_redirected(ENCPREP_CHECK_EXE, folders.top.path, args,
                                 native_path("/dev/full"), error),
                  2);
        EXPECT_TRUE(error.starts_with("encprep-check: cannot write the output")) << error;
    }
}
