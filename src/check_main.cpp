// encprep-check [DIR]: reads what encprep would read in DIR (default: the
// current folder), writes nothing, and prints what a run would do and what
// is wrong or suspicious. Status 0: a run would succeed; 1: it would end
// with -1; 2: usage error, inputs too large for memory, or output that could
// not be written.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "check.h"
#include "platform.h"
#include "text_encoding.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* usage =
    "usage: encprep-check [--all] [--no-lookups] [DIR | DIR/list]\n"
    "Checks the job list and templates in DIR (default: the current folder; given a\n"
    "file, the folder that holds it) the way encprep reads them, and prints what a\n"
    "run there would write and what is wrong (errors: the run would end with -1) or\n"
    "suspicious (warnings). Writes nothing.\n"
    "Findings read FILE:LINE:COLUMN; columns count characters in a UTF-8 file, bytes\n"
    "in any other.\n"
    "\n"
    "Options:\n"
    "  -h, --help, /?  print this help and exit\n"
    "  -V, --version   print the version and exit\n"
    "  --no-lookups    do not look up the list's input files and output folders on\n"
    "                  this computer (a list meant for another one); Windows only\n"
    "  --all           show every line of a finding that many lines share (without\n"
    "                  it, the first 3 are shown and the rest counted)\n"
    "  --              end of options: the next argument is DIR even if it starts\n"
    "                  with '-'\n"
    "\n"
    "Exit status: 0 a run would succeed, 1 it would fail, 2 usage error, a folder\n"
    "that cannot be opened, inputs too large for memory, or output that could not\n"
    "be written.\n"
    ENCPREP_HELP_HOME;

// What a folder argument becomes when printed: on Windows the folder was
// given as UTF-16 and is carried as UTF-8 until it is printed; elsewhere its
// bytes are printed as they came.
#ifdef _WIN32
std::string utf8_of(std::wstring_view wide)
{
    const int wide_size = static_cast<int>(wide.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, out.data(), size, nullptr, nullptr);
    return out;
}

std::string printable(const fs::path& path)
{
    return utf8_of(path.native());
}

std::wstring widened(std::string_view text, UINT code_page)
{
    const int size = static_cast<int>(text.size());
    const int wide_size = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_size > 0 ? wide_size : 0), L'\0');
    MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), wide_size);
    return wide;
}

// A line of the report: its names came from the list in UTF-8 or in the
// ANSI code page, whichever the line's bytes are. The console gets UTF-16,
// whatever its code page; a file or pipe gets UTF-8.
void print_line(std::FILE* stream, std::string_view line, bool line_end = true)
{
    const std::wstring wide =
        widened(std::string(line) + (line_end ? "\n" : ""), valid_utf8(line) ? CP_UTF8 : CP_ACP);
    const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(handle, &mode)) {
        std::fflush(stream);
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    const std::string out = utf8_of(wide);
    std::fwrite(out.data(), 1, out.size(), stream);
}

// enc.bat holds enc.lock open while its jobs run, and encprep while it
// writes: an open without sharing then fails with a sharing violation. Only
// a regular file is opened, and never followed through a link.
bool lock_held()
{
    std::error_code ec;
    if (fs::symlink_status("enc.lock", ec).type() != fs::file_type::regular)
        return false;
    const HANDLE lock = CreateFileW(L"enc.lock", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (lock == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(lock);
    return false;
}

// Another program that has enc.bat open (an editor, a viewer) keeps the run
// from putting the new one in its place.
bool held_open(const wchar_t* name)
{
    std::error_code ec;
    if (fs::symlink_status(name, ec).type() != fs::file_type::regular)
        return false;
    const HANDLE file = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return false;
}

bool read_only(const fs::path& path);

// Listed in the folder, yet not to be looked at: wine's view of a Unix FIFO,
// which the run can neither write nor replace.
bool unviewable(const fs::path& path)
{
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// What the run makes for itself that it could not make here: it replaces a
// leftover enc.bat.tmp or enc.lock of any kind but a directory or a
// read-only file, and cannot replace an enc.bat that another program holds.
std::vector<blocked_file> blocked_files(bool running)
{
    std::vector<blocked_file> out;
    std::error_code ec;
    for (const char* name : {"enc.bat.tmp", "enc.lock"}) {
        const fs::file_type type = fs::symlink_status(name, ec).type();
        if (unviewable(name))
            out.push_back({name, "is no regular file (a pipe, a device or the like), which the "
                                 "run cannot replace with its own, so a run would end with -1; "
                                 "delete it"});
        else if (type == fs::file_type::directory)
            out.push_back({name, "is a directory, where the run puts a file of its own, so a run "
                                 "would end with -1; remove it"});
        else if (type == fs::file_type::regular && read_only(name))
            out.push_back({name, "is a read-only file left here, which the run cannot replace "
                                 "with its own, so a run would end with -1; delete it"});
    }
    if (!running && held_open(L"enc.bat"))
        out.push_back({"enc.bat", "is open in another program (an editor or a viewer), so the "
                                  "run cannot put the new one in its place and would end with "
                                  "-1; close it there first"});
    return out;
}

// Names of the folder's entries that matter are ASCII; others are skipped.
std::string entry_name(const fs::path& path)
{
    const fs::path file = path.filename();
    std::string name;
    for (wchar_t c : file.native()) {
        if (c > 0x7F)
            return {};
        name += static_cast<char>(c);
    }
    return name;
}

fs::path base_folder;

// Input files and output folders as Windows sees them; relative paths start
// in the checked folder, as the scripts and enc.bat do.
path_kind probe_windows(std::string_view path, bool utf8)
{
    const UINT code_page = utf8 ? CP_UTF8 : CP_ACP;
    const int size = MultiByteToWideChar(code_page, 0, path.data(), static_cast<int>(path.size()),
                                         nullptr, 0);
    if (size <= 0)
        return path_kind::unknown;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(code_page, 0, path.data(), static_cast<int>(path.size()), wide.data(), size);
    const fs::path full = fs::path(wide).is_absolute() ? fs::path(wide) : base_folder / wide;
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? path_kind::missing
                                                                              : path_kind::unknown;
    }
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? path_kind::folder : path_kind::file;
}

// A path's long form: Windows takes a short name such as "TEMPLA~1.BAT" for
// the file it was made for. Inside the checked folder it is given from
// there, since the folder's own path may be spelled either way.
std::string long_name_windows(std::string_view path, bool utf8)
{
    const UINT code_page = utf8 ? CP_UTF8 : CP_ACP;
    const std::wstring wide = widened(path, code_page);
    if (wide.empty())
        return {};
    const auto long_of = [](const fs::path& name) {
        std::wstring out(MAX_PATH, L'\0');
        DWORD size = GetLongPathNameW(name.c_str(), out.data(), static_cast<DWORD>(out.size()));
        if (size > out.size()) {
            out.resize(size);
            size = GetLongPathNameW(name.c_str(), out.data(), size);
        }
        out.resize(size < out.size() ? size : 0);
        return out;
    };
    const fs::path given(wide);
    std::wstring found = long_of((given.is_absolute() ? given : base_folder / given).lexically_normal());
    const std::wstring base = long_of(base_folder);
    if (found.empty())
        return {};
    if (!base.empty() && found.size() > base.size() && found.compare(0, base.size(), base) == 0 &&
        found[base.size()] == L'\\')
        found = L"." + found.substr(base.size());
    const int size = WideCharToMultiByte(code_page, 0, found.data(), static_cast<int>(found.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(code_page, 0, found.data(), static_cast<int>(found.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

bool read_only(const fs::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// Whether a file can be made in `folder`: only trying tells on Windows. The
// empty file made to find out is removed at once; any failure to make it is
// one the run would meet too.
bool folder_writable(const fs::path& folder)
{
    wchar_t name[MAX_PATH];
    if (GetTempFileNameW(folder.c_str(), L"enc", 0, name) == 0)
        return false;
    DeleteFileW(name);
    return true;
}

// Started by a double-click or a folder dropped on it, the program has a
// console of its own, which closes with it.
bool console_is_ours()
{
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

unsigned ansi_code_page()
{
    return GetACP();
}

#else
std::string printable(const fs::path& path)
{
    return path.native();
}

void print_line(std::FILE* stream, std::string_view line, bool line_end = true)
{
    std::fwrite(line.data(), 1, line.size(), stream);
    if (line_end)
        std::fputc('\n', stream);
}

// Here a run locks the folder itself: a shared lock is refused while one
// holds it.
bool lock_held()
{
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

bool unviewable(const fs::path&)
{
    return false;
}

// The run locks the folder by opening it, which needs leave to read it, and
// it makes enc.bat.tmp anew in the place of anything but a directory.
std::vector<blocked_file> blocked_files(bool)
{
    std::vector<blocked_file> out;
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        out.push_back({".", "this folder cannot be read (its permissions let you write in it but "
                            "not list it), and the run opens it to lock it, so a run would end "
                            "with -1; allow reading it (chmod u+r)"});
    else
        close(fd);
    std::error_code ec;
    if (fs::symlink_status("enc.bat.tmp", ec).type() == fs::file_type::directory)
        out.push_back({"enc.bat.tmp", "is a directory, where the run puts a file of its own, so a "
                                      "run would end with -1; remove it"});
    return out;
}

std::string entry_name(const fs::path& path)
{
    return path.filename().native();
}

bool read_only(const fs::path& path)
{
    return access(path.c_str(), W_OK) != 0;
}

bool folder_writable(const fs::path& folder)
{
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

bool console_is_ours()
{
    return false;
}

unsigned ansi_code_page()
{
    return 0; // the list's code page is Windows'
}
#endif

// A line typed into our own console window, in lower case and without the
// blanks a hurried hand adds.
std::string answer(std::string_view prompt)
{
    print_line(stdout, prompt, false);
    std::fflush(stdout);
    std::string line;
    for (int c; (c = std::getchar()) != EOF && c != '\n';)
        if (c != ' ' && c != '\t' && c != '\r')
            line += static_cast<char>(std::tolower(c));
    return line;
}

check_file inspect(const fs::path& path)
{
    check_file file;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found)
        file.why = "is missing";
    else if (status.type() == fs::file_type::directory)
        file.why = "is a directory";
    else if (status.type() == fs::file_type::fifo || status.type() == fs::file_type::socket ||
             status.type() == fs::file_type::block || status.type() == fs::file_type::character)
        file.why = "is not a regular file (a pipe, a device or the like), which encprep does not read";
    else if (!read_whole_file(path.string().c_str(), file.bytes)) {
        file.bytes.clear();
        file.why = "could not be opened or read";
    } else
        file.readable = true;
    return file;
}

// The folder's entries whose names a run writes, by kind.
void list_entries(check_folder& folder)
{
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(".", ec)) {
        const std::string name = entry_name(entry.path());
        if (name.empty())
            continue;
        // A link is looked at, not followed: a run replaces it, whatever it points to.
        const fs::file_type type = entry.symlink_status(ec).type();
        if (type == fs::file_type::symlink)
            folder.links.push_back(name);
        else if (type == fs::file_type::directory)
            folder.directories.push_back(name);
        else if (type == fs::file_type::regular) {
            folder.files.push_back(name);
            if (read_only(entry.path()))
                folder.read_only.push_back(name);
            if (entry.hard_link_count(ec) > 1)
                folder.links.push_back(name);
        } else if (type != fs::file_type::not_found || unviewable(entry.path()))
            folder.non_files.push_back(name);
    }
}

// What the command line asks for.
struct options {
    fs::path dir;
    bool every_line = false, lookups = true;
    std::string_view all_hint = default_all_hint;
};

// Reads the folder from inside it, as encprep does: the inputs by their
// plain names, whatever characters the folder's own name holds.
int check_in(const options& o, std::uint64_t& hidden)
{
    const fs::path& dir = o.dir;
    check_folder folder;
    std::error_code ec;
    if (!dir.empty()) {
        folder.prefix = printable(dir / "");
        fs::current_path(dir, ec);
        if (ec) {
            print_line(stderr, "encprep-check: " + printable(dir) + ": cannot be opened");
            return 2;
        }
    }
    const fs::path base = ".";
    folder.where = printable(fs::current_path(ec));
    folder.list = inspect(base / "list");
    folder.video = inspect(base / "template.v.avs");
    folder.audio = inspect(base / "template.a.avs");
    folder.batch = inspect(base / "template.bat");
    list_entries(folder);
    folder.folder_writable = folder_writable(base);
    folder.batch_running = lock_held();
    folder.blocked = blocked_files(folder.batch_running);
#ifndef _WIN32
    folder.lock_name = folder.where; // the folder itself is locked here
#endif
    // An enc.bat that is a device (a link to /dev/zero, say) is never read.
    if (fs::is_regular_file(base / "enc.bat", ec))
        folder.old_batch = inspect(base / "enc.bat");
#ifdef _WIN32
    base_folder = fs::current_path(ec);
    if (o.lookups) {
        folder.probe = probe_windows;
        folder.long_name = long_name_windows;
    }
#else
    (void)o.lookups; // the list's paths are Windows paths
#endif

    // Findings are printed as they become final, so that they are not all held.
    folder.ansi_code_page = ansi_code_page();
    const check_report report = check_run(
        std::move(folder), o.every_line, [](std::string_view line) { print_line(stdout, line); },
        o.all_hint);
    for (const std::string& line : report.summary)
        print_line(stdout, line);
    hidden = report.hidden;
    return report.errors == 0 ? 0 : 1;
}

// Inputs too large for this computer's memory end the check with a word on
// why, not with a crash.
int check(const options& o, std::uint64_t& hidden)
{
    try {
        return check_in(o, hidden);
    } catch (const std::bad_alloc&) {
        std::fputs("encprep-check: out of memory: the list or a template is too large to check "
                   "on this computer\n",
                   stderr);
    } catch (const std::length_error&) {
        std::fputs("encprep-check: the list or a template is too large to check\n", stderr);
    }
    return 2;
}

// Reads the arguments into `o`; returns -1 to go on, else the status to end with.
int parse_arguments(const std::vector<fs::path>& args, options& o)
{
    bool more_options = true;
    for (const fs::path& path : args) {
        const std::string arg = printable(path);
        if (more_options && (arg == "--help" || arg == "-h" || arg == "/?")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (more_options && (arg == "--version" || arg == "-V")) {
            std::puts("encprep-check " ENCPREP_VERSION);
            return 0;
        }
        if (more_options && (arg == "--no-lookups" || arg == "--all" || arg == "--")) {
            o.lookups = o.lookups && arg != "--no-lookups";
            o.every_line = o.every_line || arg == "--all";
            more_options = arg != "--";
            continue;
        }
        if ((more_options && arg.starts_with('-') && arg != "-") || !o.dir.empty()) {
            print_line(stderr, "encprep-check: unexpected argument '" + arg + "'");
            std::fputs(usage, stderr);
            return 2;
        }
        o.dir = path;
    }
    std::error_code ec;
    // A file given (the list, dropped on the program): its folder is checked.
    if (!o.dir.empty() && fs::is_regular_file(o.dir, ec))
        o.dir = o.dir.parent_path(); // empty for a bare name: the current folder
    if (!o.dir.empty() && !fs::is_directory(o.dir, ec)) {
        print_line(stderr, "encprep-check: " + printable(o.dir) +
                               (fs::exists(o.dir, ec) ? ": not a folder" : ": no such file or folder"));
        return 2;
    }
    return -1;
}

// In a console window of its own (double-clicked, or a folder dropped on
// it) there is no command line to add --all to: the program offers the
// whole report itself, and keeps the window open until Enter.
int run(const std::vector<fs::path>& args)
{
    options o;
    const bool ours = console_is_ours();
    int status = parse_arguments(args, o);
    if (status == -1) {
        std::error_code ec;
        const fs::path start = fs::current_path(ec);
        if (ours)
            o.all_hint = "type A below to see every one";
        std::uint64_t hidden = 0;
        status = check(o, hidden);
        if (ours && hidden != 0 && status != 2) {
            if (answer("\nType A and press Enter to see every line, or press Enter to close "
                       "this window.") != "a")
                return status;
            print_line(stdout, "");
            fs::current_path(start, ec); // the check entered the folder
            o.every_line = true;
            status = check(o, hidden);
        }
    }
    if (ours)
        answer("\nPress Enter to close this window.");
    return status;
}

} // namespace

// On Windows the arguments come as UTF-16, so that a folder of any name, as
// typed or dropped on the program, arrives whole.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
#else
int main(int argc, char** argv)
#endif
{
    int status = run({argv + 1, argv + argc});
    // Output that did not reach its file (a full disk, a closed pipe) must
    // not end with the status of a complete report. Whatever goes to
    // standard error already comes with status 2.
    const bool failed_before = std::ferror(stdout) != 0;
    errno = 0;
    if (std::fclose(stdout) != 0 || failed_before) {
        std::fprintf(stderr, "encprep-check: cannot write the output%s%s\n", errno ? ": " : "",
                     errno ? std::strerror(errno) : "");
        status = 2;
    }
    return status;
}
