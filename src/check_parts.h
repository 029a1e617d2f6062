// The parts of encprep-check, grouped by what they read, and the one
// reporter they share.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check.h"
#include "job_list.h"
#include "text_encoding.h"

/// Where findings go: one line each, "FILE:LINE:COL: error: ..." in the order
/// of the files (the list, the templates, then the folder) and of the places
/// in each, whatever order the parts run in.
struct reporter {
    enum file_rank { list_rank, video_rank, audio_rank, batch_rank, folder_rank };

    check_report& report;
    std::string prefix;
    struct finding {
        file_rank rank;
        std::uint64_t line, column;
        std::string text;
    };
    std::vector<finding> found;

    void add(file_rank rank, bool error, std::string_view file, std::uint64_t line,
             std::uint64_t column, const std::string& message);
    /// Moves the findings into the report, in file order.
    void finish();
};

/// Line and column (from 1) of byte `offset` in `text`; the column counts
/// characters when the text is UTF-8, bytes otherwise.
std::pair<std::uint64_t, std::uint64_t> position(std::string_view text, std::size_t offset,
                                                 text_encoding encoding);

std::string quoted(std::string_view text);
std::string plural(std::uint64_t n, std::string_view one, std::string_view many);
bool equal_nocase(std::string_view a, std::string_view b);
bool is_word_char(char c);

/// Words in `literal` (a part of `text` copied as it stands) that look like
/// one of `words` with underscores around them: a placeholder or marker
/// mistyped.
void near_misses(reporter& out, reporter::file_rank rank, std::string_view file,
                 std::string_view text, std::string_view literal,
                 std::span<const std::string_view> words, std::string_view what,
                 text_encoding encoding);

/// What the batch template does that decides how output names arrive.
struct batch_facts {
    bool readable = false;
    std::uint64_t markers = 0;
    std::uint64_t chcp_utf8_line = 0;      // a "chcp 65001" line, if any
    std::uint64_t delayed_line = 0;        // where delayed expansion is enabled
    std::uint64_t unquoted_arg_line = 0;   // where %~3 (or %~n3, ...) stands unquoted
    std::string unquoted_arg;              // that expansion as written
};

/// Findings on the script templates.
void check_script_template(reporter& out, reporter::file_rank rank, std::string_view file,
                           const check_folder& folder, const check_file& input,
                           std::string_view kind);

/// Findings on the batch template, and the facts the list's names meet.
batch_facts check_batch_template(reporter& out, const check_folder& folder);

/// Findings on the list's bytes, fields and names, for a list that parsed.
void check_list(reporter& out, const check_folder& folder, const job_list& list,
                const encoding_guess& encoding, const batch_facts& batch);

/// Findings on the list's bytes and encoding, whether or not it parsed;
/// `text` is the list after text-mode translation.
void check_list_bytes(reporter& out, const check_file& input, std::string_view text,
                      const encoding_guess& encoding);

/// Why an output name is no file name Windows can create (and where, in
/// `offset`), or empty.
std::string windows_name_problem(std::string_view name, std::size_t& offset);

/// Findings on what the run writes into the folder, and what an earlier run
/// left there.
void check_outputs(reporter& out, const check_folder& folder, std::uint64_t jobs);

/// An input that cannot be read: an error, with a hint where one helps.
bool check_readable(reporter& out, reporter::file_rank rank, std::string_view file,
                    const check_folder& folder, const check_file& input);
