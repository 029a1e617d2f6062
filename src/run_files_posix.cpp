// run_files.h on POSIX systems: files through descriptors, links never
// followed.
#include "run_files.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

bool enter_folder_of(const std::string& batch_path, std::string& name)
{
    const std::size_t slash = batch_path.rfind('/');
    name = batch_path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (slash == std::string::npos)
        return true;
    const std::string folder = slash == 0 ? "/" : batch_path.substr(0, slash);
    return chdir(folder.c_str()) == 0;
}

bool read_own_part(const std::string& path, std::uint64_t offset, std::size_t most,
                   std::string& bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bytes.assign(ok ? most : 0, '\0');
    std::size_t got = 0;
    while (ok && got < most) {
        const ssize_t n = pread(fd, bytes.data() + got, most - got,
                                static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n >= 0;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(ok ? got : 0);
    close(fd);
    return ok;
}

bool read_own_tail(const std::string& path, std::size_t most, std::string& bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const off_t size = ok ? st.st_size : 0;
    const off_t from = size > static_cast<off_t>(most) ? size - static_cast<off_t>(most) : 0;
    bytes.assign(static_cast<std::size_t>(size - from), '\0');
    std::size_t got = 0;
    while (ok && got < bytes.size()) {
        const ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got,
                                from + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    close(fd);
    return ok;
}

bool read_own_file(const std::string& path, std::string& bytes, bool one_name)
{
    // O_NOFOLLOW: never through a link; O_NONBLOCK: a FIFO is not waited on.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (!one_name || st.st_nlink == 1);
    bytes.clear();
    // Read into room for its size: no growing copy of a large enc.bat.
    if (ok)
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    while (ok) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    return ok;
}

namespace {

// What a stat or lstat found, or why it found nothing.
entry entry_of(int result, const struct stat& st)
{
    if (result != 0) {
        // ENOTDIR: a folder of the path is a file, which the output
        // folder's lookup names.
        if (errno == ENOENT || errno == ENOTDIR)
            return {entry_kind::none, {}};
        return {entry_kind::other, std::strerror(errno)};
    }
    if (S_ISLNK(st.st_mode))
        return {entry_kind::link, {}};
    if (S_ISDIR(st.st_mode))
        return {entry_kind::folder, {}};
    if (!S_ISREG(st.st_mode))
        return {entry_kind::other, "it is neither a file nor a folder"};
    const auto size = static_cast<std::uint64_t>(st.st_size);
    return {size == 0 ? entry_kind::empty_file : entry_kind::file, {}, size};
}

} // namespace

entry entry_at(const std::string& path)
{
    struct stat st{};
    const int result = lstat(path.c_str(), &st);
    return entry_of(result, st);
}

entry folder_at(const std::string& path)
{
    struct stat st{};
    const int result = stat(path.c_str(), &st);
    return entry_of(result, st);
}

bool remove_entry(const std::string& path)
{
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

rename_result rename_without_replacing(const std::string& from, const std::string& to)
{
    // A second name first, so that nothing that took the final name since
    // is replaced; then the partial name goes.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return rename_result::done;
    }
    if (errno == ENOENT) {
        struct stat st{};
        if (lstat(from.c_str(), &st) != 0)
            return rename_result::missing;
        return rename_result::failed;
    }
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == EXDEV) {
        // A file system without hard links: rename, where nothing has the name.
        struct stat st{};
        if (lstat(to.c_str(), &st) == 0 || errno != ENOENT)
            return rename_result::failed;
        return rename(from.c_str(), to.c_str()) == 0 ? rename_result::done : rename_result::failed;
    }
    return rename_result::failed;
}

log_file::log_file(const char* name)
{
    handle_ = open(name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat st{};
    // A hard link's other name would get the lines too: no log then.
    if (handle_ >= 0 && (fstat(static_cast<int>(handle_), &st) != 0 || !S_ISREG(st.st_mode) ||
                         st.st_nlink > 1)) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

void log_file::close()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
    handle_ = -1;
}

bool log_file::append(const std::string& bytes)
{
    if (handle_ < 0)
        return false;
    // One write a line: O_APPEND puts it whole at the end.
    const ssize_t written = write(static_cast<int>(handle_), bytes.data(), bytes.size());
    return written == static_cast<ssize_t>(bytes.size());
}
