// encprep-check's command line: help, version, the end of options, and
// output that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "test_util.h"

namespace fs = std::filesystem;

namespace {

const std::map<std::string, std::string> kit = {
    {"list", "inA\ttrimA\toutA\n"},
    {"template.v.avs", "v __INFILE__\n"},
    {"template.a.avs", "a __INFILE__\n"},
    {"template.bat", "__ENCFUNC__\r\n:ENCFUNC\r\n"}};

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

#ifdef _WIN32
// Runs `exe` in `dir` with standard output on /dev/full, where every write
// fails, and standard error into `error`. The Windows suite runs under wine,
// which shows Linux's /dev/full as a file on drive Z: (and reports no error
// for writes to a read-only handle or a pipe without a reader).
int run_with_unwritable_stdout(const std::string& exe, const fs::path& dir,
                               const std::vector<std::string>& args, std::string& error)
{
    temp_folder scratch;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(native_path("/dev/full").c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err = CreateFileW((scratch.path / "stderr").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                             &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open /dev/full or the standard error file");
    // The arguments here hold no quotes or backslashes: quoting suffices.
    std::wstring command = L"\"" + native_path(exe).wstring() + L"\"";
    for (const std::string& arg : args)
        command += L" \"" + fs::path(arg).wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(native_path(exe).c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                       nullptr, dir.c_str(), &startup, &process);
    CloseHandle(out);
    CloseHandle(err);
    if (!started)
        throw std::runtime_error("cannot start " + exe);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    error = read_file(scratch.path / "stderr");
    return static_cast<int>(status);
}
#else
// Runs `exe` in `dir` with standard output on /dev/full, where every write
// fails with ENOSPC, and standard error into `error`.
int run_with_unwritable_stdout(const std::string& exe, const fs::path& dir,
                               const std::vector<std::string>& args, std::string& error)
{
    temp_folder scratch;
    const fs::path error_file = scratch.path / "stderr";
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int out = open("/dev/full", O_WRONLY);
        const int err = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        throw std::runtime_error("encprep-check did not exit");
    error = read_file(error_file);
    return WEXITSTATUS(status);
}
#endif

} // namespace

// Every option the program takes is in its help, which ends with where to
// find it and report bugs.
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
                  (std::set<std::string>{"-h", "--help", "/?", "-V", "--version", "--"}))
            << output;
        const std::string end = "Home page: " ENCPREP_HOMEPAGE "\n"
                                "Report bugs: " ENCPREP_HOMEPAGE "/issues\n";
        EXPECT_TRUE(output.ends_with(end)) << output;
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
        EXPECT_EQ(run_with_unwritable_stdout(ENCPREP_CHECK_EXE, folders.top.path, args, error), 2);
        EXPECT_TRUE(error.starts_with("encprep-check: cannot write the output")) << error;
    }
}
