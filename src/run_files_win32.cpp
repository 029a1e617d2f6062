// run_files.h on Windows: wide names, links and junctions never followed.
#include "run_files.h"

#include <windows.h>

#include "platform.h"
#include "run_system_win32.h"

using run_system_parts::share_all;
using run_system_parts::system_message;
using run_system_parts::utf8;
using run_system_parts::wide;

namespace {

// Opens the file itself, never what a link or junction points to; anything
// that is no plain file on a disk is closed again, and so is one that other
// names share when it is to be written (`one_name`).
HANDLE open_plain(const std::string& path, DWORD access, DWORD disposition, bool one_name = false)
{
    const HANDLE file = CreateFileW(wide(path).c_str(), access, share_all, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
        (one_name && info.nNumberOfLinks > 1)) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// Answers that mean the name is not there: the file, its folder or its
// drive (an unplugged disk) is missing.
bool not_there(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_INVALID_DRIVE;
}

} // namespace

bool enter_folder_of(const std::string& batch_path, std::string& name)
{
    const std::size_t slash = batch_path.find_last_of("\\/");
    name = batch_path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (slash == std::string::npos)
        return true;
    std::string folder = batch_path.substr(0, slash + 1); // "C:\" stays the root
    return SetCurrentDirectoryW(wide(folder).c_str()) != 0;
}

bool read_own_part(const std::string& path, std::uint64_t offset, std::size_t most,
                   std::string& bytes)
{
    const HANDLE file = open_plain(path, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER from{};
    from.QuadPart = static_cast<LONGLONG>(offset);
    bytes.assign(most, '\0');
    std::size_t got = 0;
    bool ok = SetFilePointerEx(file, from, nullptr, FILE_BEGIN) != 0;
    while (ok && got < most) {
        DWORD read = 0;
        const auto wanted = static_cast<DWORD>(most - got);
        ok = ReadFile(file, bytes.data() + got, wanted, &read, nullptr) != 0;
        if (read == 0)
            break;
        got += read;
    }
    bytes.resize(ok ? got : 0);
    CloseHandle(file);
    return ok;
}

bool read_own_tail(const std::string& path, std::size_t most, std::string& bytes)
{
    const HANDLE file = open_plain(path, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{}, from{};
    bool ok = GetFileSizeEx(file, &size) != 0;
    from.QuadPart = size.QuadPart > static_cast<LONGLONG>(most)
                        ? size.QuadPart - static_cast<LONGLONG>(most)
                        : 0;
    bytes.assign(static_cast<std::size_t>(size.QuadPart - from.QuadPart), '\0');
    DWORD got = 0;
    ok = ok && SetFilePointerEx(file, from, nullptr, FILE_BEGIN) &&
         ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    bytes.resize(ok ? got : 0);
    CloseHandle(file);
    return ok;
}

bool read_own_file(const std::string& path, std::string& bytes, bool one_name)
{
    const HANDLE file = open_plain(path, GENERIC_READ, OPEN_EXISTING, one_name);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bytes.clear();
    // Read into room for its size: no growing copy of a large enc.bat.
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size))
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char chunk[65536];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, chunk, sizeof chunk, &got, nullptr) != 0) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(file);
    return ok;
}

entry entry_at(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        if (not_there(error))
            return {entry_kind::none, {}};
        return {entry_kind::other, system_message(error)};
    }
    // A link or junction is never followed.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return {entry_kind::link, {}};
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return {entry_kind::folder, {}};
    const std::uint64_t size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    return {size == 0 ? entry_kind::empty_file : entry_kind::file, {}, size};
}

entry folder_at(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (not_there(error))
            return {entry_kind::none, {}};
        return {entry_kind::other, system_message(error)};
    }
    // A junction to a folder is one.
    return {attributes & FILE_ATTRIBUTE_DIRECTORY ? entry_kind::folder : entry_kind::file, {}};
}

bool remove_entry(const std::string& path)
{
    // Never deleted by its name, which Windows follows through a link and
    // wine through a Unix link it shows as a plain file: a fresh file of
    // this process's own is renamed over it (which replaces a link itself),
    // and that file goes.
    const std::wstring name = wide(path);
    const std::wstring fresh =
        name + L".encprep-run-" + std::to_wstring(GetCurrentProcessId()) + L".gone";
    const HANDLE file = CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    if (!MoveFileExW(fresh.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(fresh.c_str());
        return false;
    }
    DeleteFileW(name.c_str());
    return GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES;
}

rename_result rename_without_replacing(const std::string& from, const std::string& to)
{
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return rename_result::done;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? rename_result::missing : rename_result::failed;
}

namespace {

// What `name` holds, copied into a fresh file of this process's own that
// then takes the name: whatever had it, a link too (which wine shows as a
// plain file), is replaced itself and never written through. A link that
// Windows shows as one is not read: its file starts empty.
bool renew_own_file(const char* name)
{
    const std::string fresh =
        std::string(name) + ".encprep-run-" + std::to_string(GetCurrentProcessId()) + ".tmp";
    output_file out;
    if (!create_output(fresh.c_str(), out))
        return false;
    bool ok = true;
    if (const HANDLE from = open_plain(name, GENERIC_READ, OPEN_EXISTING);
        from != INVALID_HANDLE_VALUE) {
        char chunk[65536];
        DWORD got = 0;
        while (ok && (ok = ReadFile(from, chunk, sizeof chunk, &got, nullptr) != 0) && got > 0)
            ok = write_output(out, {chunk, got});
        CloseHandle(from);
    }
    ok = close_output(out) && ok && replace_file(fresh.c_str(), name);
    if (!ok)
        remove_file(fresh.c_str());
    return ok;
}

} // namespace

log_file::log_file(const char* name)
{
    handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    if (entry_at(name).kind != entry_kind::none && !renew_own_file(name))
        return;
    // Appends only, to the plain file that is now the runner's own.
    const HANDLE file = open_plain(name, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS, true);
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

void log_file::close()
{
    if (reinterpret_cast<HANDLE>(handle_) != INVALID_HANDLE_VALUE)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}

bool log_file::append(const std::string& bytes)
{
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}
