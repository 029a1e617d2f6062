// platform.h on POSIX systems: files through file descriptors, the
// folder's lock as flock on the folder itself.
#include "platform.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform_read.h"

using platform_internal::read_all;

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

bool read_whole_file(const char* path, byte_buffer& out)
{
    return read_regular_file(path, out);
}

bool read_whole_file(const char* path, std::string& out)
{
    return read_regular_file(path, out);
}
