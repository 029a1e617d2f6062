// encprep-check on the batch template: its rules, each over the whole
// template read once (check_batch_reading.h), and what they learn of it
// that decides how the list's output names arrive.
#pragma once

#include <cstdint>
#include <string>

#include "check_input.h"
#include "check_report.h"

/// What the batch template does that decides how output names arrive.
struct batch_facts {
    bool readable = false;
    std::uint64_t markers = 0;
    std::uint64_t chcp_utf8_line = 0;    // a "chcp 65001" line before the call lines, if any
    std::uint64_t chcp_line = 0;         // a line setting any code page before them
    std::uint64_t delayed_line = 0;      // where delayed expansion is enabled
    std::uint64_t unquoted_arg_line = 0; // where %~3 (or %~n3, ...) stands unquoted
    std::string unquoted_arg;            // that expansion as written
    // Whether :ENCFUNC reads the output name from the video script's
    // "# output: NAME" line (as the example kit does), past what the call
    // line does to carets and percent signs; set once the video template
    // is known to write that line.
    bool reads_output_line = false;
    bool utf8 = false;                // whether the template is UTF-8 text
    bool name_from_script = false;
    // A line that hands enc.bat to encprep-run, which reads the names from
    // enc.bat and the scripts itself, and skips a job whose output is there.
    std::uint64_t runner_line = 0;
    // What enc.bat would do to every job, when a finding on the template
    // decides it alone: "fail every job: the encoder is not there".
    std::string tonight;
};

/// Findings on the folder's batch template (read), and the facts the list's
/// names meet; the encoder it names is looked up through the folder's probe.
batch_facts check_batch_template(reporter& out, const check_folder& folder);
