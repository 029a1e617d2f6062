// encprep-check: what a run in a folder would do, and what is wrong or
// suspicious about it, found with the same parsing code the tool runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// One input file as found in the folder.
struct check_file {
    bool readable = false;
    std::string why;   // when not readable: "is missing", "is a directory", ...
    std::string bytes; // the whole file when readable
};

/// What a path names, as far as the system running the check can tell.
enum class path_kind { missing, file, folder, unknown };

/// Looks up a path from the list (its bytes, UTF-8 when `utf8`) on this
/// computer; relative paths are taken from the checked folder.
using path_probe = path_kind (*)(std::string_view path, bool utf8);

/// What lies in the folder: the four inputs, and the entries whose names a
/// run would write or has written before.
struct check_folder {
    std::string prefix; // put before every file name printed: "" or "DIR/"
    std::string where;  // the folder as an absolute path, for "missing" errors
    check_file list, video, audio, batch;
    std::string old_batch;                // the start of an existing enc.bat
    std::vector<std::string> directories; // names of entries that are directories
    std::vector<std::string> non_files;   // names of devices, pipes and the like
    std::vector<std::string> files;       // names of regular files
    std::vector<std::string> read_only;   // regular files a run could not replace
    bool folder_writable = true;          // whether new files can be made in it
    // Only where the list's paths mean something, on Windows: input files,
    // output folders and path lengths are checked through it.
    path_probe probe = nullptr;
};

struct check_report {
    std::vector<std::string> findings; // "FILE:LINE:COL: error: ..." in file order
    std::vector<std::string> summary;
    std::uint64_t errors = 0;
    std::uint64_t warnings = 0;
};

/// Checks the folder's inputs as a run would read them. A run would end
/// with 0 exactly when the report has no errors (a full disk aside).
check_report check_run(const check_folder& folder);
