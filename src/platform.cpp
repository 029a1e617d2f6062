#include "platform.h"

#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

void exit_failure()
{
    std::exit(-1);
}

std::size_t text_mode_translate(char* bytes, std::size_t size)
{
    if (size == 0)
        return 0;
    if (const void* eof = std::memchr(bytes, 0x1A, size))
        size = static_cast<std::size_t>(static_cast<const char*>(eof) - bytes);

    // Only the pair reads as LF; a CR before anything else is an ordinary byte.
    // Whole runs between CRs move at once: lists with CR LF have one per line.
    char* const end = bytes + size;
    char* out = static_cast<char*>(std::memchr(bytes, '\r', size));
    if (!out)
        return size;
    const char* in = out;
    while (in < end) {
        const std::size_t rest = static_cast<std::size_t>(end - in - 1);
        const char* cr = static_cast<const char*>(std::memchr(in + 1, '\r', rest));
        const char* run_end = cr ? cr : end;
        // `in` is a CR: it goes unless a LF follows.
        if (in + 1 < end && in[1] == '\n')
            ++in;
        const std::size_t run = static_cast<std::size_t>(run_end - in);
        std::memmove(out, in, run);
        out += run;
        in = run_end;
    }
    return static_cast<std::size_t>(out - bytes);
}

byte_buffer copy_bytes(std::string_view bytes)
{
    byte_buffer buffer{std::unique_ptr<char[]>(new char[bytes.size() + 1]), bytes.size()};
    std::memcpy(buffer.data.get(), bytes.data(), bytes.size());
    return buffer;
}

namespace {

// Reads what `read_some` gives until it gives nothing more; `hint` is the
// size the file had when opened. A file that shrank or grew since yields the
// bytes actually read; one byte beyond the hint lets it end in a clean EOF.
template <typename ReadSome>
bool read_all(std::uint64_t hint, byte_buffer& out, ReadSome&& read_some)
{
    std::size_t capacity = static_cast<std::size_t>(hint) + 1;
    std::unique_ptr<char[]> data(new char[capacity]);
    std::size_t size = 0;
    for (;;) {
        const std::ptrdiff_t got = read_some(data.get() + size, capacity - size);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
        if (size < capacity)
            continue;
        std::unique_ptr<char[]> grown(new char[capacity * 2]);
        std::memcpy(grown.get(), data.get(), size);
        data = std::move(grown);
        capacity *= 2;
    }
    out = {std::move(data), size};
    return true;
}

// The same straight into a string, which a checker can take as it is: read
// into a buffer and copied, a large list would take twice its size at once.
template <typename ReadSome>
bool read_all(std::uint64_t hint, std::string& out, ReadSome&& read_some)
{
    out.resize(static_cast<std::size_t>(hint));
    std::size_t done = 0;
    for (char more[4096];;) {
        // Past the size it had, in small pieces: a file that grew meanwhile.
        char* const to = done < out.size() ? out.data() + done : more;
        const std::size_t room = done < out.size() ? out.size() - done : sizeof more;
        const std::ptrdiff_t got = read_some(to, room);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (to == more)
            out.append(more, static_cast<std::size_t>(got));
        done += static_cast<std::size_t>(got);
    }
    out.resize(done);
    return true;
}

} // namespace

#ifdef _WIN32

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

#else

namespace {

int fd_of(const output_file& file)
{
    return static_cast<int>(file.handle);
}

// Opens `path` for writing as a new file; `exclusive` when the name was
// just cleared, so that nothing slipped in between is followed.
int create(const char* path, bool exclusive)
{
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    return open(path, flags | (exclusive ? O_EXCL : 0), 0666);
}

} // namespace

namespace {

template <typename Storage>
bool read_regular_file(const char* path, Storage& out)
{
    // Without O_NONBLOCK a FIFO with no writer would wait here for one.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    read_all(static_cast<std::uint64_t>(st.st_size), out,
                             [fd](char* to, std::size_t room) -> std::ptrdiff_t {
                                 for (;;) {
                                     const ssize_t got = read(fd, to, room);
                                     if (got >= 0 || errno != EINTR)
                                         return got;
                                 }
                             });
    close(fd);
    return ok;
}

} // namespace

namespace {

// Whether the last output's name was new. Runs write into empty folders or
// over an earlier run, rarely a mix: guessing from the last name saves a
// system call a file either way, and a wrong guess costs one.
bool names_are_new = true;

} // namespace

bool open_output(const char* path, output_file& out)
{
    if (names_are_new) {
        // A file this call made needs no further look.
        const int fd = create(path, true);
        if (fd >= 0) {
            out.handle = fd;
            return true;
        }
        if (errno != EEXIST)
            return false;
        names_are_new = false;
    }
    int fd = create(path, false);
    if (fd < 0 && errno == ELOOP) {
        // A symbolic link: it goes, and the run's own file takes its name.
        if (unlink(path) != 0 || (fd = create(path, true)) < 0)
            return false;
    }
    if (fd < 0)
        return false;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    if (st.st_nlink > 1) {
        // Another name shares this file: that name keeps it, this one gets a new one.
        close(fd);
        if (unlink(path) != 0 || (fd = create(path, true)) < 0)
            return false;
    } else {
        // Written over in place, and cut where the new bytes end: cheaper on
        // the file system than freeing every block first.
        out.stale = static_cast<std::uint64_t>(st.st_size);
        names_are_new = st.st_size == 0;
    }
    out.handle = fd;
    return true;
}

bool create_output(const char* path, output_file& out)
{
    // A link goes itself, and so does a FIFO or a device of that name; a
    // directory stays, and the exclusive create then fails.
    unlink(path);
    const int fd = create(path, true);
    if (fd < 0)
        return false;
    out.handle = fd;
    return true;
}

bool write_output(output_file& file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(fd_of(file), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
        file.written += static_cast<std::uint64_t>(written);
    }
    return true;
}

bool close_output(output_file& file)
{
    const bool cut = file.stale <= file.written ||
                     ftruncate(fd_of(file), static_cast<off_t>(file.written)) == 0;
    return close(fd_of(file)) == 0 && cut;
}

bool replace_file(const char* from, const char* to)
{
    // rename would replace a read-only file, a FIFO or a device too; Windows
    // refuses the first, and nothing writes over the others.
    struct stat st{};
    if (lstat(to, &st) == 0 && !S_ISLNK(st.st_mode) &&
        (!S_ISREG(st.st_mode) || access(to, W_OK) != 0))
        return false;
    return rename(from, to) == 0;
}

void remove_file(const char* path)
{
    unlink(path);
}

namespace {

int folder_lock = -1;

} // namespace

bool lock_folder()
{
    // A lock on the folder itself: nothing is created, and the system lets
    // go of it when the process ends, however it ends.
    folder_lock = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_lock < 0)
        return false;
    if (flock(folder_lock, LOCK_EX | LOCK_NB) == 0)
        return true;
    unlock_folder();
    return false;
}

void unlock_folder()
{
    if (folder_lock >= 0)
        close(folder_lock);
    folder_lock = -1;
}

#endif

bool read_whole_file(const char* path, byte_buffer& out)
{
    return read_regular_file(path, out);
}

bool read_whole_file(const char* path, std::string& out)
{
    return read_regular_file(path, out);
}

bool write_whole_file(const char* path, std::string_view bytes)
{
    output_file file;
    if (!open_output(path, file))
        return false;
    const bool written = write_output(file, bytes);
    return close_output(file) && written;
}
