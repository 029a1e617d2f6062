// encprep-check on the folder: inputs that are not there, outputs a run
// cannot write, and what an earlier run left.
#pragma once

#include <cstdint>
#include <string_view>

#include "check_input.h"
#include "check_report.h"

/// An input that cannot be read: an error, with a hint where one helps.
/// Returns whether it can be read.
bool check_readable(reporter& out, file_rank rank, std::string_view file,
                    const check_folder& folder, const check_file& input);

/// Findings on what a run over `jobs` jobs writes into the folder, and what
/// an earlier run left there.
void check_outputs(reporter& out, const check_folder& folder, std::uint64_t jobs);

/// How the enc.bat in the folder compares with the one the inputs give.
enum class batch_comparison {
    none,  // they give none
    same,  // it is the one they give
    other, // it is another
};

/// An enc.bat that is not the one the inputs give: what running it now
/// would encode.
void check_earlier_batch(reporter& out, const check_folder& folder, batch_comparison compared);
