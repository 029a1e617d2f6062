// check_system.h on POSIX systems: names as bytes, the lock as flock on
// the folder itself, and no lookups of the list's Windows paths.
#include "check_system.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string printable(const fs::path& path)
{
    return path.native();
}

void print_line(std::FILE* stream, std::string_view line, bool line_end)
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

// The list's paths are Windows paths, looked up only there, and its code
// page is Windows' too; encprep-run here compares names byte for byte.
void add_system_facts(check_folder& folder, bool)
{
    folder.lock_name = folder.where; // the folder itself is locked here
    folder.windows_names = false;
}

int main(int argc, char** argv)
{
    return check_program({argv + 1, argv + argc});
}
