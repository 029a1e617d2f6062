// encprep-check on the list's names as this computer finds them, where the
// system gives lookups (Windows): input files, output folders, outputs that
// are there, and path lengths.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check_input.h"
#include "check_list_line.h"
#include "text_encoding.h"

/// The list's names as this computer finds them: relative paths from the job
/// folder, where enc.bat runs the encoder.
struct lookups {
    path_probe probe;
    text_encoding encoding;
    bool runner; // encprep-run decides what becomes of an output that is there
    std::map<std::string, bool> folders; // output folders looked up so far, and whether missing
    std::uint64_t existing = 0;          // outputs that are there
    std::uint64_t refused = 0; // of them, the empty files and links, whose jobs encprep-run fails
    struct there {
        std::uint64_t line;
        std::string_view name;
        path_kind kind;
    };
    std::vector<there> first_existing; // the first few

    bool utf8() const { return encoding == text_encoding::utf8; }
};

/// Looks up the names on `line`: findings on what is not there or is in the
/// way, and the fate that decides the job.
job_fate windows_lookups(const file_report& to, const list_line& line, lookups& look);

/// Outputs that are there already, said once with the first few and what
/// tonight's template does to them.
void existing_outputs(const file_report& to, const lookups& look);
