// What encprep-check is given: the folder's four inputs and the entries
// that matter, as the system running the check found them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// One input file as found in the folder.
struct check_file {
    bool readable = false;
    std::string why;   // when not readable: "is missing", "is a directory", ...
    std::string bytes; // the whole file when readable
};

/// What a path names, as far as the system running the check can tell. A
/// link is one to a file: a link to a folder counts as the folder.
enum class path_kind { missing, file, empty_file, link, folder, unknown };

/// Looks up a path from the list (its bytes, UTF-8 when `utf8`) on this
/// computer; relative paths are taken from the checked folder.
using path_probe = path_kind (*)(std::string_view path, bool utf8);

/// One of the files a run makes for itself (enc.bat.tmp, enc.lock, or
/// enc.bat's place) that it could not make here, and why, with the fix.
struct blocked_file {
    std::string name;
    std::string why;
};

/// The long form of a path from the list that may hold short (8.3) names,
/// such as "TEMPLA~1.BAT", as the system running the check finds it (bytes
/// as the list has them; relative paths from the checked folder); empty
/// when it names nothing there.
using long_name_lookup = std::string (*)(std::string_view path, bool utf8);

/// What lies in the folder: the four inputs, and the entries whose names a
/// run would write or has written before.
struct check_folder {
    std::string prefix; // put before every file name printed: "" or "DIR/"
    std::string where;  // the folder as an absolute path, for "missing" errors
    check_file list, video, audio, batch;
    check_file old_batch;                 // enc.bat as an earlier run left it
    bool batch_running = false;           // enc.bat or encprep holds the folder's lock now
    std::string lock_name = "enc.lock";   // where a finding about the lock points
    std::vector<blocked_file> blocked;    // what the run could not make, as the system tells
    std::vector<std::string> directories; // names of entries that are directories
    std::vector<std::string> non_files;   // names of devices, pipes and the like
    std::vector<std::string> files;       // names of regular files
    std::vector<std::string> read_only;   // regular files a run could not replace
    std::vector<std::string> links;       // symbolic links, and files that have other names
    bool folder_writable = true;          // whether new files can be made in it
    // Only where the list's paths mean something, on Windows: input files,
    // output folders and path lengths are checked through it.
    path_probe probe = nullptr;
    long_name_lookup long_name = nullptr; // likewise, for short names
    unsigned ansi_code_page = 0;          // this computer's, where known
    // How encprep-run on this system compares names: as Windows does (case,
    // '/' and '\', trailing dots and blanks aside), or else byte for byte.
    bool windows_names = true;
};
