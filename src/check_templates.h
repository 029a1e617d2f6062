// encprep-check on the templates: the two script templates' rules, and what
// the batch template's rules (check_batch_rules.h) share with them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "check_input.h"
#include "check_report.h"

/// A letter, a digit or an underscore: what a word of a placeholder or a
/// marker is made of.
bool is_word_char(char c);

// "INFILE" of "__INFILE__": what a mistyped placeholder or marker still holds.
constexpr std::string_view word_of(std::string_view underscored)
{
    return underscored.substr(2, underscored.size() - 4);
}

/// A NUL byte ends a template: says how much it hides.
void template_nul(const file_report& to, std::string_view bytes);

/// Words in `literal` (a part of the text copied as it stands) that look
/// like one of `words` with underscores around them: a placeholder or a
/// marker mistyped, said as looking like `what`.
void near_misses(const file_report& to, std::string_view literal,
                 std::span<const std::string_view> words, std::string_view what);

/// The line a script template writes for a batch to read the output name
/// from, byte for byte.
inline constexpr std::string_view output_line = "# output: __OUTFILE__";

/// Whether a script template writes output_line as a line of its own.
bool writes_output_line(std::string_view bytes);

/// Findings on a script template's bytes; `kind` is "video" or "audio".
void check_script_template(reporter& out, file_rank rank, std::string_view file,
                           std::string_view bytes, std::string_view kind);
