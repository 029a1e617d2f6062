// platform.h on Windows: files through the Windows API, the folder's lock
// as a file held open without sharing.
#include "platform.h"

#include <string>

#include <windows.h>

#include "platform_read.h"

using platform_internal::read_all;

namespace {

HANDLE handle_of(const output_file& file)
{
    return reinterpret_cast<HANDLE>(file.handle);
}

// Files on a disk are the only ones read or written: a console, a pipe or a
// device never is.
bool is_disk_file(HANDLE file)
{
    return GetFileType(file) == FILE_TYPE_DISK;
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

namespace {

template <typename Storage>
bool read_regular_file(const char* path, Storage& out)
{
    const HANDLE file = CreateFileA(path, GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    const bool ok = is_disk_file(file) && GetFileSizeEx(file, &size) &&
                    read_all(static_cast<std::uint64_t>(size.QuadPart), out,
                             [file](char* to, std::size_t room) -> std::ptrdiff_t {
                                 DWORD got = 0;
                                 const DWORD ask = room > (1u << 30) ? (1u << 30) : DWORD(room);
                                 return ReadFile(file, to, ask, &got, nullptr) ? got : -1;
                             });
    CloseHandle(file);
    return ok;
}

} // namespace

namespace {

// Windows refuses to replace a read-only file, and wine does not: both
// leave it as it is here.
bool read_only(const char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// Gives the open file `file` the name `path` in its folder, in place of
// whatever had it: a link is replaced itself, and a file that another
// program holds open is not replaced (false).
bool rename_open_file(HANDLE file, const char* path)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (length <= 1)
        return false;
    const std::size_t name_bytes = static_cast<std::size_t>(length - 1) * sizeof(wchar_t);
    const std::size_t size = sizeof(FILE_RENAME_INFO) + name_bytes;
    std::unique_ptr<char[]> storage(new char[size]());
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(storage.get());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name_bytes);
    MultiByteToWideChar(CP_ACP, 0, path, -1, info->FileName, length);
    return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(size)) != 0;
}

// A new file of this process's own at `path`, whatever was there before. A
// name that is taken is never opened, removed or written: Windows would
// follow a link there, and wine shows a Unix link as a plain file. A fresh
// file is made beside it instead and renamed over it, which replaces a link
// itself and leaves what it points to as it was. `flags` are CreateFile's.
HANDLE create_own(const char* path, DWORD access, DWORD share, DWORD flags)
{
    access |= DELETE; // for the rename
    HANDLE file = CreateFileA(path, access, share, nullptr, CREATE_NEW, flags, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
        return file;
    if (read_only(path))
        return INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        // PATH.PID.new, then PATH.PID.1.new, ...
        std::string fresh = path;
        fresh += '.';
        fresh += std::to_string(GetCurrentProcessId());
        if (attempt > 0) {
            fresh += '.';
            fresh += std::to_string(attempt);
        }
        fresh += ".new";
        file = CreateFileA(fresh.c_str(), access, share, nullptr, CREATE_NEW, flags, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return file;
        if (file != INVALID_HANDLE_VALUE && !rename_open_file(file, path)) {
            // Held open elsewhere, read-only or a directory: the fresh file goes.
            FILE_DISPOSITION_INFO gone{TRUE};
            SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone);
            CloseHandle(file);
            return INVALID_HANDLE_VALUE;
        }
    }
    return file;
}

} // namespace

bool open_output(const char* path, output_file& out)
{
    const HANDLE file = create_own(path, GENERIC_WRITE, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    if (!is_disk_file(file)) {
        CloseHandle(file);
        return false;
    }
    out.handle = reinterpret_cast<std::intptr_t>(file);
    return true;
}

bool create_output(const char* path, output_file& out)
{
    return open_output(path, out);
}

bool write_output(output_file& file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD ask = bytes.size() > (1u << 30) ? (1u << 30) : DWORD(bytes.size());
        DWORD written = 0;
        if (!WriteFile(handle_of(file), bytes.data(), ask, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

bool close_output(output_file& file)
{
    return CloseHandle(handle_of(file)) != 0;
}

bool replace_file(const char* from, const char* to)
{
    if (read_only(to))
        return false;
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void remove_file(const char* path)
{
    DeleteFileA(path);
}

namespace {

HANDLE folder_lock = INVALID_HANDLE_VALUE;

} // namespace

bool lock_folder()
{
    // Held open without sharing by this run (or by an enc.bat that runs the
    // jobs), it keeps a second run out; the system closes and removes it
    // when the process ends, however it ends. Whatever had the name before
    // (a leftover, or a link) is replaced, never opened: an open with
    // delete-on-close through a link would remove what it points to. One
    // that another program holds open cannot be replaced, so a running
    // night keeps its lock.
    folder_lock = create_own("enc.lock", GENERIC_READ | GENERIC_WRITE, 0,
                             FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE);
    return folder_lock != INVALID_HANDLE_VALUE;
}

void unlock_folder()
{
    if (folder_lock != INVALID_HANDLE_VALUE)
        CloseHandle(folder_lock);
    folder_lock = INVALID_HANDLE_VALUE;
}

bool read_whole_file(const char* path, byte_buffer& out)
{
    return read_regular_file(path, out);
}

bool read_whole_file(const char* path, std::string& out)
{
    return read_regular_file(path, out);
}
