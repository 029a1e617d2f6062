// A job's life as decisions (run_job_rules.h).
#include "run_job_rules.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// `name` in double quotes. Appended, not prefixed: g++ 12 at -O3 warns
// wrongly (-Wrestrict) about a literal put before a new string.
std::string in_quotes(std::string_view name)
{
    std::string quoted(1, '"');
    quoted += name;
    quoted += '"';
    return quoted;
}

} // namespace

start_decision decide_start(const entry& final_entry, const entry& partial_entry,
                            std::string_view partial, bool partial_ours)
{
    const std::string partial_quoted = in_quotes(partial);
    switch (final_entry.kind) {
    case entry_kind::file:
        return {job_start::skip, {}};
    case entry_kind::empty_file:
        // An encode that wrote nothing is no output, whoever left it.
        return {job_start::fail,
                "an empty file has the output's name: delete it to encode the job"};
    case entry_kind::folder:
        return {job_start::fail, "a folder has the output's name"};
    case entry_kind::link:
        return {job_start::fail, "a link has the output's name: encprep-run writes no output "
                                 "through a link; remove it to encode the job"};
    case entry_kind::other:
        return {job_start::fail, "the output's name cannot be looked up: " + final_entry.why};
    case entry_kind::none:
        break;
    }
    switch (partial_entry.kind) {
    case entry_kind::file:
    case entry_kind::empty_file:
        if (partial_ours)
            return {job_start::encode_afresh, {}};
        // Perhaps a recording, or another job's output: it stays.
        return {job_start::fail, partial_quoted + " is there and encprep-run did not make it: "
                                                  "move or rename it, then run enc.bat again"};
    case entry_kind::folder:
        return {job_start::fail, "a folder has the name " + partial_quoted};
    case entry_kind::link:
        return {job_start::fail, "a link has the name " + partial_quoted + ": move it away"};
    case entry_kind::other:
        return {job_start::fail, partial_quoted + " cannot be looked up: " + partial_entry.why};
    case entry_kind::none:
        break;
    }
    return {job_start::encode, {}};
}

std::string output_folder(std::string_view final_name, bool windows)
{
    const std::size_t last = windows ? final_name.find_last_of("\\/") : final_name.rfind('/');
    if (last == std::string_view::npos) {
        // "D:film.mkv": the current folder of drive D:.
        if (windows && final_name.size() >= 2 && final_name[1] == ':')
            return std::string(final_name.substr(0, 2));
        return {};
    }
    std::string_view folder = final_name.substr(0, last);
    const bool root = folder.empty() || (windows && folder.size() == 2 && folder[1] == ':');
    // "\\host\share\x.mkv": a share is looked up as "\\host\share\".
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    const bool share = windows && folder.size() > 2 && separator(folder[0]) &&
                       separator(folder[1]) &&
                       std::count_if(folder.begin() + 2, folder.end(), separator) == 1;
    return std::string(root || share ? final_name.substr(0, last + 1) : folder);
}

std::string folder_problem(const entry& found, std::string_view folder)
{
    const std::string quoted = in_quotes(folder);
    switch (found.kind) {
    case entry_kind::folder:
        return {};
    case entry_kind::none:
        return "the output folder " + quoted + " is not there";
    case entry_kind::file:
    case entry_kind::empty_file:
        return "the output folder " + quoted + " is a file";
    case entry_kind::link:
    case entry_kind::other:
        break;
    }
    return "the output folder " + quoted + " cannot be looked up: " + found.why;
}

unsigned rename_delay_ms(unsigned attempt)
{
    // About 10 s in all: long enough for a scanner or sync client to let go
    // of a new file, short enough not to hold up the night.
    constexpr unsigned delays[] = {100, 200, 400, 800, 1500, 3000, 4000};
    return attempt >= 1 && attempt <= std::size(delays) ? delays[attempt - 1] : 0;
}

std::string describe_end(const exit_info& end, bool windows)
{
    if (!end.started)
        return "the encoder could not be started (error " + std::to_string(end.code) + ")";
    if (end.signal != 0)
        return "the encoder was ended by signal " + std::to_string(end.signal);
    if (windows && end.code >= 0xC0000000u) {
        // How the interpreter prints it, and how Windows' messages name it.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(end.code));
        return "the encoder ended with " +
               std::to_string(static_cast<std::int32_t>(end.code)) + " (" + hex +
               (end.code == 0xC0000005u ? ", it crashed)" : ")");
    }
    return "the encoder ended with " + std::to_string(end.code);
}
