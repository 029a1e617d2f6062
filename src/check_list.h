// encprep-check on the job list: its bytes and encoding, its fields, and the
// output names as Windows and the command interpreter will take them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "check_input.h"
#include "check_batch_rules.h"
#include "check_report.h"
#include "job_list.h"

/// Findings on the list's bytes and encoding, whether or not it parsed;
/// `to` holds the list after text-mode translation, which ignored the
/// `after_ctrl_z` bytes behind a Ctrl-Z.
void check_list_bytes(const file_report& to, std::size_t after_ctrl_z,
                      const encoding_guess& encoding);

/// Every invalid line of a list that did not parse, with the parser's
/// reason at its line and column; returns how many there are, and the
/// list's lines in `lines`.
std::uint64_t check_list_failures(const file_report& to, std::uint64_t& lines);

/// The name encprep-run encodes `output` under, NAME.partial.EXT beside it
/// (`windows`: '\' and ':' end a folder's part too), as the runner names it.
std::string partial_output_name(std::string_view output, bool windows);

/// Findings on the fields and names of a list that parsed, with `jobs`
/// lines; given line by line in order, each line settled once it is done.
/// What the lines decide of the night (jobs that would fail or be skipped)
/// is counted in `outlook`.
void check_list(const file_report& to, const check_folder& folder, std::uint64_t jobs,
                const encoding_guess& encoding, const batch_facts& batch, night_outlook& outlook);
