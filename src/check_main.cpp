// encprep-check [DIR]: reads what encprep would read in DIR (default: the
// current folder), writes nothing, and prints what a run would do and what
// is wrong or suspicious. Status 0: a run would succeed; 1: it would end
// with -1; 2: usage error, inputs too large for memory, or output that could
// not be written. What differs by system is in check_system_*.cpp, which
// also holds the entry point.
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

#include "check.h"
#include "check_system.h"
#include "platform.h"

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
        file.why =
            "is not a regular file (a pipe, a device or the like), which encprep does not read";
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
    // An enc.bat that is a device (a link to /dev/zero, say) is never read.
    if (fs::is_regular_file(base / "enc.bat", ec))
        folder.old_batch = inspect(base / "enc.bat");
    add_system_facts(folder, o.lookups);

    // Findings are printed as they become final, so that they are not all held.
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
        print_line(stderr,
                   "encprep-check: " + printable(o.dir) +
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

int check_program(const std::vector<fs::path>& args)
{
    int status = run(args);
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
