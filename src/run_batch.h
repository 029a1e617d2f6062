// enc.bat as the runner reads it: its call lines, its set lines, and the
// output line of a job's video script; the jobs of a night, held small.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// One job as a call line of the batch names it.
struct run_job {
    std::string video, audio, output;
};

/// The jobs of a batch file: every line that starts with the call-line
/// prefix, in order. False, with `error` saying which line, when such a
/// line is not in the form encprep writes.
bool parse_call_lines(std::string_view batch, std::vector<run_job>& jobs, std::string& error);

/// The same, held small for a night of a million jobs: where each call
/// line starts in `batch`, 8 bytes a job; the job itself is read from its
/// line when it runs.
bool find_call_lines(std::string_view batch, std::vector<std::uint64_t>& starts,
                     std::string& error);

/// The job, and its output's name, of the call line at `start` (one that
/// find_call_lines found).
run_job call_line_job(std::string_view batch, std::uint64_t start);
std::string_view call_line_output(std::string_view batch, std::uint64_t start);

/// The name a video script's "# output: NAME" line gives, byte for byte;
/// empty when it has none.
std::string output_line_name(std::string_view script);

/// The value the last `set "NAME=VALUE"` (or `set NAME=VALUE`) line of
/// `batch` gives NAME, as its bytes stand; "" when none does. Case does not
/// matter, as in the command interpreter.
std::string batch_set_value(std::string_view batch, std::string_view name);

// The jobs of the night, held small: where enc.bat's call lines start, or
// the one job of a call line run by hand. A job's names are read from its
// line when it runs.
struct night_jobs {
    const std::string& batch;
    std::vector<std::uint64_t> starts;
    std::optional<run_job> one;

    std::uint64_t size() const { return one ? 1 : starts.size(); }
    run_job at(std::uint64_t i) const { return one ? *one : call_line_job(batch, starts[i]); }
    std::string_view output(std::uint64_t i) const
    {
        return one ? std::string_view(one->output) : call_line_output(batch, starts[i]);
    }
};
