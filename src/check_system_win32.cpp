// check_system.h on Windows: names as UTF-16, the console written in
// UTF-16, the lock as enc.lock held open without sharing, and the list's
// paths looked up as Windows finds them.
#include "check_system.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <windows.h>

#include "text_encoding.h"

namespace fs = std::filesystem;

namespace {

std::string utf8_of(std::wstring_view wide)
{
    const int wide_size = static_cast<int>(wide.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, out.data(), size, nullptr, nullptr);
    return out;
}

} // namespace

std::string printable(const fs::path& path)
{
    return utf8_of(path.native());
}

namespace {

std::wstring widened(std::string_view text, UINT code_page)
{
    const int size = static_cast<int>(text.size());
    const int wide_size = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_size > 0 ? wide_size : 0), L'\0');
    MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), wide_size);
    return wide;
}

} // namespace

// A line of the report: its names came from the list in UTF-8 or in the
// ANSI code page, whichever the line's bytes are. The console gets UTF-16,
// whatever its code page; a file or pipe gets UTF-8.
void print_line(std::FILE* stream, std::string_view line, bool line_end)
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

namespace {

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

} // namespace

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

namespace {

fs::path base_folder;

// Input files and output folders as Windows sees them; relative paths start
// in the checked folder, as the scripts and enc.bat do.
path_kind probe_windows(std::string_view path, bool utf8)
{
    const std::wstring wide = widened(path, utf8 ? CP_UTF8 : CP_ACP);
    if (wide.empty())
        return path_kind::unknown;
    const fs::path full = fs::path(wide).is_absolute() ? fs::path(wide) : base_folder / wide;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(full.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? path_kind::missing
                                                                              : path_kind::unknown;
    }
    // As encprep-run sees an output: a link is never followed, an empty
    // file is no output. A junction to a folder is one.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return path_kind::folder;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return path_kind::link;
    return data.nFileSizeHigh == 0 && data.nFileSizeLow == 0 ? path_kind::empty_file
                                                             : path_kind::file;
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
    std::wstring found =
        long_of((given.is_absolute() ? given : base_folder / given).lexically_normal());
    const std::wstring base = long_of(base_folder);
    if (found.empty())
        return {};
    if (!base.empty() && found.size() > base.size() && found.compare(0, base.size(), base) == 0 &&
        found[base.size()] == L'\\')
        found = L"." + found.substr(base.size());
    const int size = WideCharToMultiByte(code_page, 0, found.data(), static_cast<int>(found.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(code_page, 0, found.data(), static_cast<int>(found.size()), out.data(),
                        size, nullptr, nullptr);
    return out;
}

} // namespace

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

void add_system_facts(check_folder& folder, bool lookups)
{
    std::error_code ec;
    base_folder = std::filesystem::current_path(ec);
    if (lookups) {
        folder.probe = probe_windows;
        folder.long_name = long_name_windows;
    }
    folder.ansi_code_page = GetACP();
}

// The arguments come as UTF-16, so that a folder of any name, as typed or
// dropped on the program, arrives whole.
int wmain(int argc, wchar_t** argv)
{
    return check_program({argv + 1, argv + argc});
}
