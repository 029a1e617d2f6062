/*
 * Test helpers that make throwaway folders, read and write whole files, snapshot a folder, check
 * how a help text ends, and run the program under test as a child process. On Windows, spawn
 * builds a quoted command line and, when given an output file, redirects standard output, error
 * and input to files; it retries a failed start up to three times and waits for the exit code. The
 * capturing wrappers write into a scratch temp_folder, read the file back and turn CR LF into LF.
 * On POSIX, spawn forks, sets resource limits and redirections in the child, then execs; a death
 * by signal maps to 1000 plus its number. The wine-only helpers start Unix ln, rm or mkfifo and
 * poll until the path appears or vanishes.
 */
#include "test_util.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

// On Windows, a path that starts with '/' gets "Z:" in front and every slash turned into a
// backslash, so "/tmp/x" becomes "Z:\tmp\x". Any other path, and every path on POSIX, comes back
// unchanged.
fs::path native_path(const std::string& path)
{
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') {
        std::string dos = "Z:" + path;
        for (char& c : dos)
            if (c == '/')
                c = '\\';
        return dos;
    }
#endif
    return path;
}

temp_folder::temp_folder()
{
    std::random_device random;
    // create_directory returns false when the name already exists, so the loop draws another
    // random number rather than reuse a folder. Any other error throws out of the constructor.
    for (;;) {
        path = fs::temp_directory_path() / ("encprep-test-" + std::to_string(random()));
        if (fs::create_directory(path))
            return;
    }
}

temp_folder::~temp_folder()
{
    // The error_code overload keeps the destructor from throwing; a failed removal goes
    // unreported.
    std::error_code ec;
    fs::remove_all(path, ec);
}

// `given` is taken by value, so the caller's map stays as it was; an existing entry of the same
// name is overwritten.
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

files snapshot(const fs::path& dir)
{
    files entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Links are tested first because is_directory follows a link, so a link to a folder would
        // otherwise show as "<directory>".
        if (entry.is_symlink())
            entries[name] = "<link to " + fs::read_symlink(entry.path()).string() + ">";
        else if (entry.is_directory())
            entries[name] = "<directory>";
        else if (!entry.is_regular_file())
            entries[name] = "<special file>"; // a FIFO would wait for a writer
        else
            entries[name] = read_file(entry.path());
    }
    return entries;
}

void write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // If the file could not be opened, the stream is already failed, so this check also throws for
    // a file that was never created.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

bool help_ends_with_home_page(const std::string& help, const std::string& home_page)
{
    const std::string end = home_page.empty() ? "" : "\n\nHome page: " + home_page +
                                                         "\nReport bugs: " + home_page +
                                                         "/issues\n";
    // A made-up address is no home page, wherever it stands.
    if (!help.ends_with(end) || help.find("example.org") != std::string::npos)
        return false;
    const std::string_view rest(help.data(), help.size() - end.size());
    for (std::string_view address : {"://", "Home page", "Report bugs"})
        if (rest.find(address) != std::string_view::npos)
            return false;
    // A blank line must not sit right before the ending: "usage\n\n" fails with no home page, as
    // does a help text with more than one blank line before "Home page".
    return !rest.ends_with("\n\n");
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#ifdef _WIN32

namespace {

// Whether `path` names anything; a FIFO under wine shows only as a name
// that cannot be looked at.
bool named(const fs::path& path)
{
    // Counts as named when attributes are found, or when the lookup fails for any reason other
    // than "not found", which is how wine reports a FIFO.
    return GetFileAttributesW(path.wstring().c_str()) != INVALID_FILE_ATTRIBUTES ||
           GetLastError() != ERROR_FILE_NOT_FOUND;
}

// Runs the Unix program `program` with `options` and `args` (Windows paths,
// given as the Unix ones they stand for) under wine, and waits until `path`
// is named, or `gone`: wine starts a Unix program, but its handle cannot be
// waited on.
bool unix_command(const wchar_t* program, const std::wstring& options,
                  const std::vector<fs::path>& args, const fs::path& path, bool gone = false)
{
    // Only wine has this: a Windows path as the Unix one it stands for.
    using unix_name_of = char* (*)(const wchar_t*);
    // The export is looked up at run time; outside wine it is absent and every helper built on it
    // returns false.
    const auto unix_name = reinterpret_cast<unix_name_of>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unix_name)
        return false;
    // The command is the program's file name, then the options, then each argument as its absolute
    // Unix path in double quotes.
    std::wstring command = fs::path(program).filename().wstring() + options;
    for (const fs::path& arg : args) {
        char* name = unix_name(fs::absolute(arg).wstring().c_str());
        if (!name)
            return false;
        command += L" \"" + fs::path(name).wstring() + L"\"";
        HeapFree(GetProcessHeap(), 0, name);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Up to 100 polls 50 ms apart, about five seconds in all. It succeeds once the path exists
    // (gone false) or is absent (gone true).
    for (int waited = 0; waited < 100; ++waited) {
        if (named(path) != gone)
            return true;
        Sleep(50);
    }
    return false;
}

} // namespace

bool make_unix_link(const fs::path& target, const fs::path& link)
{
    // Runs "ln -s target link" and waits for the link to appear.
    return unix_command(L"Z:\\bin\\ln", L" -s", {target, link}, link);
}

bool remove_unix_fifo(const fs::path& path)
{
    // Windows' own removal would open it, and wait there for a writer.
    return unix_command(L"Z:\\bin\\rm", L" -f", {path}, path, true);
}

bool remove_unix_link(const fs::path& path)
{
    return unix_command(L"Z:\\bin\\rm", L" -f", {path}, path, true);
}

bool make_unix_fifo(const fs::path& path)
{
    return unix_command(L"Z:\\usr\\bin\\mkfifo", L"", {path}, path);
}

namespace {

// One argument quoted so that the C runtime's parser gives it back as is.
std::wstring quoted(const std::wstring& arg)
{
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// Standard output is a text stream: on Windows its lines end in CR LF.
std::string text_output(std::string bytes)
{
    // Only a CR directly before an LF is dropped: "a\r\nb\r" becomes "a\nb\r".
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size(); ++at)
        if (bytes[at] != '\r' || at + 1 == bytes.size() || bytes[at + 1] != '\n')
            out += bytes[at];
    return out;
}

// Redirection happens only when `output` is given; `input` and `error` take effect only together
// with it.
int spawn(const std::string& exe, const std::wstring& command_line, const fs::path& dir,
          const fs::path* output, const fs::path* input = nullptr,
          const fs::path* error = nullptr)
{
    const std::wstring program = native_path(exe).wstring();
    std::wstring command = command_line;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE out = INVALID_HANDLE_VALUE, err = INVALID_HANDLE_VALUE;
    if (output) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        // Opened as it is and then emptied: a device (wine's Z:\dev\full) stays one.
        out = CreateFileW(output->wstring().c_str(), GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE)
            throw std::runtime_error("cannot create " + output->string());
        // OPEN_ALWAYS keeps an existing file's bytes, so it is truncated here rather than
        // recreated.
        SetEndOfFile(out);
        if (error) {
            err = CreateFileW(error->wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (err == INVALID_HANDLE_VALUE)
                throw std::runtime_error("cannot create " + error->string());
        }
        startup.dwFlags = STARTF_USESTDHANDLES;
        // Without an input file, the child reads the parent's standard input.
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        if (input)
            startup.hStdInput = CreateFileW(input->wstring().c_str(), GENERIC_READ, FILE_SHARE_READ,
                                            &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        startup.hStdOutput = out;
        startup.hStdError = error ? err : GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION process{};
    // With standard input given, the program gets a console of its own, as
    // one started from Explorer has. Under wine a start fails now and then
    // when the new process dies while wine sets it up, before any of the
    // program's own code runs: start it again.
    BOOL started = FALSE;
    DWORD failure = 0;
    // Up to three starts, 200 ms apart; each failure is reported on standard error together with
    // the last error code.
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) {
            std::fprintf(stderr, "starting %s failed with error %lu: trying again\n",
                         exe.c_str(), failure);
            Sleep(200);
        }
        // Handles are inherited only when output is redirected, since only then does
        // STARTF_USESTDHANDLES hand them over; an input file also gets the child its own console.
        started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr,
                                 output != nullptr, input ? CREATE_NEW_CONSOLE : 0, nullptr,
                                 dir.wstring().c_str(), &startup, &process);
        if (!started)
            failure = GetLastError();
    }
    // The parent's copies are closed once the start is settled, before any throw. A started child
    // keeps the ones it inherited.
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    if (err != INVALID_HANDLE_VALUE)
        CloseHandle(err);
    if (input)
        CloseHandle(startup.hStdInput);
    if (!started)
        throw std::runtime_error("cannot start " + exe + ": error " + std::to_string(failure));
    // Waits with no time limit. All 32 bits of the exit code survive the cast, so an exit with -1
    // reads back as -1.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

std::wstring command_line(const std::string& exe, const std::vector<std::string>& args)
{
    // Arguments are taken as UTF-8 through u8string, so non-ASCII text reaches the wide command
    // line intact.
    std::wstring command = quoted(native_path(exe).wstring());
    for (const std::string& arg : args)
        command += L" " + quoted(fs::path(std::u8string(arg.begin(), arg.end())).wstring());
    return command;
}

} // namespace

int run_in(const std::string& exe, const fs::path& dir, const std::vector<std::string>& args,
           run_limits)
{
    // run_limits is ignored on Windows.
    return spawn(exe, command_line(exe, args), dir, nullptr);
}

int run_command_line_in(const std::string& exe, const std::string& command_line,
                        const fs::path& dir)
{
    // The command line is only widened, never quoted, so the program parses it exactly as given.
    return spawn(exe, fs::path(command_line).wstring(), dir, nullptr);
}

int run_command_line_capturing(const std::string& exe, const std::string& command_line,
                               const fs::path& dir, std::string& output, std::string* error)
{
    // The scratch folder, and the capture files in it, are removed on return after they have been
    // read.
    temp_folder scratch;
    const fs::path out = scratch.path / "stdout", err = scratch.path / "stderr";
    const int status = spawn(exe, fs::path(command_line).wstring(), dir, &out, nullptr,
                             error ? &err : nullptr);
    output = text_output(read_file(out));
    if (error)
        *error = text_output(read_file(err));
    return status;
}

int run_redirected(const std::string& exe, const fs::path& dir,
                   const std::vector<std::string>& args, const fs::path& output,
                   std::string& error)
{
    temp_folder scratch;
    const fs::path file = scratch.path / "stderr";
    const int status = spawn(exe, command_line(exe, args), dir, &output, nullptr, &file);
    error = text_output(read_file(file));
    return status;
}

int run_capturing(const std::string& exe, const fs::path& dir,
                  const std::vector<std::string>& args, std::string& output)
{
    temp_folder scratch;
    const fs::path file = scratch.path / "stdout";
    const int status = spawn(exe, command_line(exe, args), dir, &file);
    output = text_output(read_file(file));
    return status;
}

int run_in_own_console(const std::string& exe, const fs::path& dir, const std::string& input,
                       std::string& output)
{
    temp_folder scratch;
    const fs::path in = scratch.path / "stdin", out = scratch.path / "stdout";
    write_file(in, input);
    // Starts with no arguments; passing an input file is what gives it its own console.
    const int status = spawn(exe, command_line(exe, {}), dir, &out, &in);
    output = text_output(read_file(out));
    return status;
}

#else

namespace {

int spawn(const std::string& exe, const fs::path& dir, const std::vector<std::string>& args,
          run_limits limits, const fs::path* output, const fs::path* error = nullptr)
{
    // argv points into `exe` and `args`, which stay alive until the child's execv or the parent's
    // return.
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (limits.address_space != 0) {
            const rlimit limit{limits.address_space, limits.address_space};
            // With an address-space limit, core dumps are also switched off (limit 0).
            setrlimit(RLIMIT_AS, &limit);
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
        }
        if (limits.file_size != 0) {
            // SIGXFSZ keeps its default (it kills): the program must ignore it itself.
            signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{limits.file_size, limits.file_size};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // Output goes to descriptor 1 and error to descriptor 2. A failed open or dup2 ends the
        // child with 127 before exec.
        for (const auto& [path, stream] : {std::pair{output, 1}, {error, 2}}) {
            if (!path)
                continue;
            const int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, stream) < 0)
                _exit(127);
            close(fd);
        }
        // The exec runs only if chdir succeeds; a failed chdir or exec also ends with 127.
        if (chdir(dir.c_str()) == 0)
            execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        throw std::runtime_error("waitpid failed");
    // A death by signal reads as 1000 plus its number, so SIGKILL (9) gives 1009, kept apart from
    // exit statuses 0 to 255.
    if (WIFSIGNALED(status))
        return 1000 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace

int run_in(const std::string& exe, const fs::path& dir, const std::vector<std::string>& args,
           run_limits limits)
{
    // No redirection: the child writes to the test's own standard output and error.
    return spawn(exe, dir, args, limits, nullptr);
}

int run_redirected(const std::string& exe, const fs::path& dir,
                   const std::vector<std::string>& args, const fs::path& output,
                   std::string& error)
{
    temp_folder scratch;
    const fs::path file = scratch.path / "stderr";
    const int status = spawn(exe, dir, args, {}, &output, &file);
    // On POSIX, stderr is read back byte for byte, with no line-ending change.
    error = read_file(file);
    return status;
}

int run_capturing(const std::string& exe, const fs::path& dir,
                  const std::vector<std::string>& args, std::string& output)
{
    temp_folder scratch;
    const fs::path file = scratch.path / "stdout";
    const int status = spawn(exe, dir, args, {}, &file);
    output = read_file(file);
    return status;
}

#endif
