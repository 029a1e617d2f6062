// encprep-check on the job list: its bytes, its invalid lines, each line in turn (check_list.h).
#include "check_list.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "check_list_cells.h"
#include "check_list_line.h"
#include "check_list_names.h"
#include "check_name_table.h"
#include "check_lookups.h"
#include "lines.h"
#include "windows_names.h"

namespace {

// Returns true when no byte has its high bit set, so an empty view also counts as ASCII. Such text
// reads the same in UTF-8 and in any 8-bit code page.
bool is_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// Adds one to the outlook counter for the job's fate. `runs` adds nothing, so the counters hold
// only jobs that fail or are skipped. A job_fate without a case here would go uncounted.
void count_fate(night_outlook& outlook, job_fate fate)
{
    switch (fate) {
    case job_fate::runs: break;
    case job_fate::skipped: ++outlook.skipped; break;
    case job_fate::output_folder: ++outlook.output_folder; break;
    case job_fate::input_missing: ++outlook.input_missing; break;
    case job_fate::input_folder: ++outlook.input_folder; break;
    case job_fate::output_folder_missing: ++outlook.output_folder_missing; break;
    case job_fate::output_empty: ++outlook.output_empty; break;
    case job_fate::output_link: ++outlook.output_link; break;
    case job_fate::partial_taken: ++outlook.partial_taken; break;
    case job_fate::same_output: ++outlook.same_output; break;
    }
}

// A list whose lines are saved in two encodings: said at the first line of
// the second kind, which goes to `at` (0 when there is none).
std::string mixed_encodings(const text_lines& lines, std::uint64_t jobs, std::uint64_t& at)
{
    // The first_* values hold line numbers, with 0 meaning none seen yet; this works because lines
    // are numbered from 1.
    std::uint64_t first_utf8 = 0, first_eight_bit = 0, eight_bit = 0, utf8 = 0;
    for (std::uint64_t number = 1; number <= jobs; ++number) {
        const std::string_view line = lines.line(number);
        // A line of pure ASCII is valid in both encodings, so it counts toward neither kind.
        if (is_ascii(line))
            continue;
        if (valid_utf8(line)) {
            // Keeps the first line number once one is set, while the counter keeps growing.
            first_utf8 = first_utf8 ? first_utf8 : number;
            ++utf8;
        } else {
            first_eight_bit = first_eight_bit ? first_eight_bit : number;
            ++eight_bit;
        }
    }
    at = 0;
    // A finding needs at least one line of each kind; otherwise `at` stays 0 and no line matches
    // it.
    if (first_utf8 == 0 || first_eight_bit == 0)
        return {};
    const bool utf8_first = first_utf8 < first_eight_bit;
    at = utf8_first ? first_eight_bit : first_utf8;
    return std::string(utf8_first ? "is in an 8-bit (ANSI) code page, but line " +
                                        std::to_string(first_utf8) + " is UTF-8"
                                  : "is UTF-8, but line " + std::to_string(first_eight_bit) +
                                        " is in an 8-bit (ANSI) code page") +
           " (" + plural(utf8, "UTF-8 line", "UTF-8 lines") + ", " +
           plural(eight_bit, "8-bit line", "8-bit lines") +
           "): the list was put together from two sources, and one kind of name "
           "reaches the encoder garbled whatever code page enc.bat uses; save the "
           "whole list as UTF-8";
}

} // namespace

void check_list_bytes(const file_report &to, std::size_t after_ctrl_z,
                      const encoding_guess &encoding)
{
    // A UTF-16 list gets this single finding and nothing else.
    if (encoding.encoding == text_encoding::utf16) {
        to.at(0, finding::list_utf16);
        return; // every other finding would only repeat this one
    }
    if (encoding.bom)
        to.at(0, finding::list_bom);

    // Text mode ends a line only at LF: a CR alone is an ordinary byte.
    const std::string_view text = to.lines->text();
    // `first` is the offset of the first lone CR, with npos meaning none yet; `count` covers all
    // lone CRs, for the message.
    std::size_t first = std::string_view::npos, count = 0;
    for (std::size_t at = 0; (at = text.find('\r', at)) != std::string_view::npos; ++at) {
        // A CR followed by LF is an ordinary line end. A CR as the very last byte has no LF after
        // it, so it counts as lone.
        if (at + 1 < text.size() && text[at + 1] == '\n')
            continue;
        if (first == std::string_view::npos)
            first = at;
        ++count;
    }
    if (count > 0)
        to.at(first, finding::list_lone_cr,
              " (" + plural(count, "such CR", "such CRs") +
                  "): what follows it stays on the same line, so jobs run together; save the "
                  "list with Windows (CR LF) or Unix (LF) line ends");

    // The finding is placed at the end of the text, because the bytes after the Ctrl-Z were
    // dropped from it.
    if (after_ctrl_z > 0)
        to.at(text.size(), finding::list_ctrl_z,
              "; the " + plural(after_ctrl_z, "byte", "bytes") + " after it are ignored");
}

// The parser counts bytes; in a UTF-8 list the column counts characters, and
// a line too long says both.
namespace {

// One invalid line: the parser's reason, and what shape of the line caused it.
void invalid_line(const file_report& to, std::string_view line, const list_failure& failure)
{
    // The reason is copied so that a UTF-8 list's character count can go in just before ", at
    // most" in a "line too long" reason.
    std::string reason = failure.reason;
    if (const std::size_t at = reason.find(", at most");
        to.lines->encoding() == text_encoding::utf8 && reason.starts_with("line too long"))
        reason.insert(at, " (" + std::to_string(text_length(line, text_encoding::utf8)) +
                              " characters in UTF-8)");
    // A line made only of TABs and blanks gets `empty_row`; a line with no bytes at all does not.
    if (!line.empty() && line.find_first_not_of("\t ") == std::string_view::npos)
        to.on_line(failure.line, finding::empty_row);
    // With no TAB and two or more of one separator, the line is taken as CSV. ';' is tried first,
    // and the break keeps it to one such finding per line.
    for (const char separator : {';', ','}) {
        const auto count = std::count(line.begin(), line.end(), separator);
        if (line.find('\t') == std::string_view::npos && count >= 2) {
            to.on_line(failure.line, finding::csv_separator,
                       "separates its cells with '" + std::string(1, separator) +
                           "', not TABs, as a spreadsheet's CSV export does: ");
            break;
        }
    }
    // A spreadsheet's quotes around a cell: the output may hold no '"'.
    std::vector<std::string_view> row;
    // Only the first quoted cell of the line is reported.
    cells(line, row);
    for (const std::string_view cell : row)
        if (in_quotes(cell)) {
            to.at(offset_of(to, cell), finding::quoted_cell,
                  "a cell stands in double quotes, as a spreadsheet writes one: encprep takes no "
                  "quoting; ");
            break;
        }
    // A column of 0 means the parser gave none, so the finding goes on the whole line. Otherwise
    // the column counts from 1, hence the `- 1` for the byte offset.
    if (failure.column == 0)
        to.on_line(failure.line, finding::list_invalid, reason);
    else
        to.at(offset_of(to, line, failure.column - 1), finding::list_invalid, reason);
}

} // namespace

// Parses each line on its own, so that every invalid line is reported rather than only the first.
std::uint64_t check_list_failures(const file_report& to, std::uint64_t& lines)
{
    const std::string_view text = to.lines->text();
    std::uint64_t invalid = 0, number = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::string_view line = line_at(text, at);
        // The `+ 1` steps over the LF. After a last line with no LF, `at` goes past `text.size()`.
        at += line.size() + 1;
        ++number;
        list_entry entry;
        list_failure failure;
        // The second argument is true only for a final line that has no LF after it.
        if (parse_list_line(line, at > text.size(), entry, failure))
            continue;
        failure.line = number;
        invalid_line(to, line, failure);
        // Settles the line, so its findings come before any on the next line.
        to.settled(number + 1);
        ++invalid;
    }
    // An empty text gives 0 lines and 0 invalid lines.
    lines = number;
    return invalid;
}

namespace {

// What each line's findings need to know of every line: the shapes (a
// line's empty cell counts only where another line fills the same shape),
// the first non-ASCII output name, a second encoding, and the names that
// other lines share.
struct list_overview {
    std::uint64_t jobs = 0;
    std::string own_prefix; // the folder's own key, with a separator at its end
    // Cell counts of lines whose first three cells are all filled. Example: a 5-cell line with
    // every cell filled adds 5, and a later 5-cell line with an empty second cell then gets
    // `empty_cell`.
    std::set<std::size_t> full_shapes;
    // Stays 0 when every output name is ASCII, and then `code_page` is never called.
    std::uint64_t first_non_ascii = 0;
    std::uint64_t mixed_line = 0;
    std::string mixed;
    // Both are indexed by line number, so they hold `jobs + 1` entries and index 0 is unused.
    std::vector<bool> repeated, is_input;
};

list_overview overview_of(const text_lines& lines, std::uint64_t jobs, text_encoding encoding,
                          const name_table& outputs, const name_table& inputs)
{
    list_overview o;
    o.jobs = jobs;
    std::vector<std::string_view> row;
    for (std::uint64_t number = 1; number <= jobs; ++number) {
        cells(lines.line(number), row);
        // Lines with an empty cell among the first three add no shape, so they cannot vouch for
        // their own cell count.
        if (!empty_among_first_three(row))
            o.full_shapes.insert(row.size());
        if (o.first_non_ascii == 0 && !is_ascii(list_entry_on(lines, number).outfile))
            o.first_non_ascii = number;
    }
    // Mixed encodings are looked for only in a list taken as 8-bit; otherwise `mixed_line` stays
    // 0.
    if (encoding == text_encoding::eight_bit)
        o.mixed = mixed_encodings(lines, jobs, o.mixed_line);
    o.repeated.resize(jobs + 1);
    o.is_input.resize(jobs + 1);
    outputs.mark_repeated(o.repeated);
    outputs.mark_shared(inputs, o.is_input);
    return o;
}

} // namespace

namespace {

// Each line's findings, the line done before the next; returns what
// becomes of its job.
job_fate check_line(const file_report& to, const list_line& line, const list_overview& all,
                    const list_names& names, const check_folder& folder,
                    const batch_facts& batch, text_encoding encoding, lookups& look)
{
    const std::uint64_t number = line.number;
    // Findings are given in this order within a line, after the overview of all lines has been
    // built.
    field_nul(to, line);
    column_header(to, line, all.jobs);
    empty_cell(to, line, all.full_shapes);
    if (!empty_among_first_three(line.cells))
        column_order(to, line); // else the empty cell has moved them
    quotes_and_spaces(to, line);
    job_fate fate = folder_names(to, line);
    interpreter_characters(to, line, batch);
    own_file(to, line, folder, all.own_prefix, names.utf8, names.runner);
    if (number == all.mixed_line)
        to.on_line(number, finding::mixed_encoding, all.mixed);
    if (number == all.first_non_ascii)
        code_page(to, line, encoding, batch, folder.ansi_code_page);
    // A later enumerator outweighs an earlier one, so `max` keeps the weightiest reason this job
    // fails or is skipped.
    fate = std::max(fate, output_collides(to, line, names, all.repeated[number],
                                          all.is_input[number]));
    fate = std::max(fate, partial_taken(to, line, names));
    // Lookups on this computer run only where a probe exists, that is, on Windows.
    if (folder.probe)
        fate = std::max(fate, windows_lookups(to, line, look));
    return fate;
}

} // namespace

std::string partial_output_name(std::string_view output, bool windows)
{
    // Example: "out\clip.mkv" with `windows` gives "out\clip.partial.mkv". Without `windows`, only
    // '/' ends a folder's part.
    const std::size_t slash = output.find_last_of(windows ? "\\/:" : "/");
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = output.rfind('.');
    // A dot before `start` lies in a folder's part, so ".partial" goes at the end. Example:
    // "a.b/clip" gives "a.b/clip.partial", and ".x" gives ".partial.x".
    const std::size_t cut = dot == std::string_view::npos || dot < start ? output.size() : dot;
    std::string partial(output.substr(0, cut));
    partial += ".partial";
    partial += output.substr(cut);
    return partial;
}

void check_list(const file_report& to, const check_folder& folder, std::uint64_t jobs,
                const encoding_guess& encoding, const batch_facts& batch, night_outlook& outlook)
{
    if (encoding.encoding == text_encoding::utf16) {
        // Keeps any `every_job` message that was already set.
        if (outlook.every_job.empty())
            outlook.every_job = "fail every job: the list is UTF-16, which cuts every name short";
        return;
    }
    const text_lines& lines = *to.lines;
    const bool utf8 = encoding.encoding == text_encoding::utf8;
    const bool runner = batch.runner_line != 0;
    const name_table outputs(lines, jobs, &list_entry::outfile, utf8);
    const name_table inputs(lines, jobs, &list_entry::infile, utf8);
    // encprep-run where it compares names byte for byte: tables of its own.
    const bool bytes = runner && !folder.windows_names;
    // The byte-for-byte tables are built over 0 jobs unless they are needed. When unused, `names`
    // points at the Windows tables in their place.
    const name_table run_outputs(lines, bytes ? jobs : 0, &list_entry::outfile, utf8, false);
    const name_table run_inputs(lines, bytes ? jobs : 0, &list_entry::infile, utf8, false);
    const list_names names{outputs,  inputs, bytes ? run_outputs : outputs,
                           bytes ? run_inputs : inputs, runner, folder.windows_names, utf8};
    list_overview all = overview_of(lines, jobs, encoding.encoding, outputs, inputs);
    // Without a known folder path the prefix stays empty, and `own_file` then compares keys
    // unstripped.
    all.own_prefix = folder.where.empty() ? std::string() : windows_key(folder.where + "\\", utf8);
    // `look` gathers results across all lines, and `existing_outputs` reports them once the loop
    // ends.
    lookups look{folder.probe, encoding.encoding, runner, {}, 0, 0, {}};

    std::vector<std::string_view> row;
    for (std::uint64_t number = 1; number <= jobs; ++number) {
        const std::string_view text = lines.line(number);
        const list_entry entry = list_entry_on(lines, number);
        cells(text, row);
        const list_line line{number, text, entry, row};
        count_fate(outlook, check_line(to, line, all, names, folder, batch, encoding.encoding,
                                       look));
        // Settling a line after its findings keeps the report in line order.
        to.settled(number + 1);
    }
    existing_outputs(to, look);
    // Overwritten outputs are counted only when template.bat has no runner line.
    outlook.overwritten = runner ? 0 : look.existing;
}
