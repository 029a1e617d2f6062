// encprep-check: what a run in a folder would do, and what is wrong or
// suspicious about it, found with the same parsing code the tool runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One input file as found in the folder.
struct check_file {
    bool readable = false;
    std::string why;   // when not readable: "is missing", "is a directory", ...
    std::string bytes; // the whole file when readable
};

/// What lies in the folder: the four inputs, and the entries whose names a
/// run would write or has written before.
struct check_folder {
    std::string prefix; // put before every file name printed: "" or "DIR/"
    check_file list, video, audio, batch;
    std::vector<std::string> directories; // names of entries that are directories
    std::vector<std::string> non_files;   // names of devices, pipes and the like
    std::vector<std::string> files;       // names of regular files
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
