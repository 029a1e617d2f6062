// Test helpers: temporary folders, folder snapshots and running the tool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

/// The status a run that ends with -1 shows to its parent: Windows keeps
/// all 32 bits, POSIX only the low eight.
#ifdef _WIN32
inline constexpr int failed_status = -1;
#else
inline constexpr int failed_status = 255;
#endif

/// A path the test program can open: under wine a Linux absolute path
/// (from the build) becomes one on drive Z:.
std::filesystem::path native_path(const std::string& path);

/// A fresh, empty folder, removed with everything in it at the end of scope.
struct temp_folder {
    temp_folder();
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;
    std::filesystem::path path;
};

/// A folder's files by name, as the tests write them and read them back.
using files = std::map<std::string, std::string>;

/// `given` with the file `name` holding `bytes`.
files with(files given, const std::string& name, const std::string& bytes);

/// `given` without the file `name`.
files without(files given, const std::string& name);

/// Every entry of `dir` by name: a file as its bytes, a directory as
/// "<directory>", a symbolic link as "<link to TARGET>", anything else that is
/// no regular file (a FIFO, a device) as "<special file>".
files snapshot(const std::filesystem::path& dir);

void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

/// Whether `help`, what a program's --help printed, ends as a build that
/// names `home_page` makes it: after a blank line, "Home page: URL" and
/// "Report bugs: URL/issues"; with neither, nor a blank line at its end,
/// when the build names none. Nothing before names an address, and nothing
/// names example.org.
bool help_ends_with_home_page(const std::string& help, const std::string& home_page);

/// Limits set on a child process in bytes; 0 is none (POSIX only).
struct run_limits {
    std::uint64_t address_space = 0;
    std::uint64_t file_size = 0; // a write past it fails with EFBIG, as on a full disk
};

/// Runs `exe` in `dir` with `args`; returns its exit status, or 1000 plus
/// the signal number if a signal ended it.
int run_in(const std::string& exe, const std::filesystem::path& dir,
           const std::vector<std::string>& args = {}, run_limits limits = {});

/// Like run_in, and fills `output` with what the program wrote to standard
/// output. Arguments are UTF-8.
int run_capturing(const std::string& exe, const std::filesystem::path& dir,
                  const std::vector<std::string>& args, std::string& output);

/// Like run_in, with standard output written to `output` (a device such as
/// /dev/full stays one) and what it wrote to standard error in `error`.
int run_redirected(const std::string& exe, const std::filesystem::path& dir,
                   const std::vector<std::string>& args, const std::filesystem::path& output,
                   std::string& error);

#ifdef _WIN32
/// Under wine, makes `link` a Unix symbolic link to `target` (an existing
/// file, which wine then shows as a plain file, or folder); false elsewhere
/// or on failure.
bool make_unix_link(const std::filesystem::path& target, const std::filesystem::path& link);

/// Under wine, makes `path` a Unix FIFO, which wine cannot look at, and
/// removes it again (before the folder that holds it is removed).
bool make_unix_fifo(const std::filesystem::path& path);
bool remove_unix_fifo(const std::filesystem::path& path);

/// Under wine, removes the Unix link `path` itself: a link to a folder
/// that is left for the end of a test would have its removal go through
/// it.
bool remove_unix_link(const std::filesystem::path& path);

/// Runs `program` in `dir` with `command_line` handed over as it stands (the
/// command interpreter parses its own).
int run_command_line_in(const std::string& program, const std::string& command_line,
                        const std::filesystem::path& dir);

/// Like run_command_line_in, and fills `output` with what the program wrote
/// to standard output and, given `error`, that with what it wrote to
/// standard error.
int run_command_line_capturing(const std::string& program, const std::string& command_line,
                               const std::filesystem::path& dir, std::string& output,
                               std::string* error = nullptr);

/// Runs `exe` in `dir` in a console of its own, as a double-click does, with
/// standard input read from `input` and standard output into `output`.
int run_in_own_console(const std::string& exe, const std::filesystem::path& dir,
                       const std::string& input, std::string& output);

#endif
