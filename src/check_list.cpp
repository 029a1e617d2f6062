// encprep-check on the job list: its bytes, its fields and its names (check_list.h).
#include "check_list.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "check_list_line.h"
#include "check_name_table.h"
#include "check_lookups.h"
#include "lines.h"
#include "script_name.h"
#include "windows_names.h"

namespace {

bool has_path_chars(std::string_view field)
{
    return field.find_first_of(".\\/:") != std::string_view::npos;
}

bool is_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// The cells of a line as a spreadsheet wrote them: every TAB separates.
// `out` is reused from line to line.
void cells(std::string_view line, std::vector<std::string_view>& out)
{
    out.clear();
    for (std::size_t at = 0;;) {
        const std::size_t tab = line.find('\t', at);
        out.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
        if (tab == std::string_view::npos)
            return;
        at = tab + 1;
    }
}

bool empty_among_first_three(const std::vector<std::string_view>& row)
{
    return std::any_of(row.begin(), row.begin() + std::min<std::size_t>(3, row.size()),
                       [](std::string_view cell) { return cell.empty(); });
}

void field_nul(const file_report& to, const list_line& line)
{
    if (const std::size_t nul = line.text.find('\0'); nul != std::string_view::npos)
        to.at(offset_of(to, line.text, nul), finding::field_nul);
}

// A first line of words where the next line holds paths: a spreadsheet's header.
void column_header(const file_report& to, const list_line& line, std::uint64_t jobs)
{
    const list_entry& entry = line.entry;
    if (line.number == 1 && jobs >= 2 && !has_path_chars(entry.outfile) &&
        !has_path_chars(entry.infile) && has_path_chars(list_entry_on(*to.lines, 2).outfile))
        to.on_line(line.number, finding::column_header,
                   " (" + quoted(entry.infile) + ", " + quoted(entry.outfile) +
                       "), but every line is a job: this one becomes job 1 with output file " +
                       quoted(entry.outfile) + "; delete the line");
}

// A shape (cell count) that some line fills completely shows an export, where
// an empty cell shifts the cells after it.
void empty_cell(const file_report& to, const list_line& line,
                const std::set<std::size_t>& full_shapes)
{
    if (empty_among_first_three(line.cells) && line.cells.size() >= 4 &&
        full_shapes.count(line.cells.size()))
        to.on_line(line.number, finding::empty_cell,
                   ": a run of TABs separates like one, so the cells after it move left and the "
                   "output file is " + quoted(line.entry.outfile) +
                       "; fill the cell (or delete the column)");
}

// A cell as a spreadsheet writes one that holds a separator or a quote.
bool in_quotes(std::string_view cell)
{
    return cell.size() >= 2 && cell.front() == '"' && cell.back() == '"';
}

void quotes_and_spaces(const file_report& to, const list_line& line)
{
    const list_entry& entry = line.entry;
    const std::string_view fields[] = {entry.infile, entry.timetrim, entry.outfile};
    for (int f = 0; f < 3; ++f) {
        const std::string_view field = fields[f];
        const std::string name(field_names[f]);
        if (in_quotes(field))
            to.at(offset_of(to, field), finding::quoted_cell,
                  name + " stands in double quotes, as a spreadsheet writes a cell: encprep "
                         "takes no quoting, so they stay part of it; ");
        if (field.starts_with(' '))
            to.at(offset_of(to, field), finding::leading_space,
                  name + " starts with a space, which stays part of it");
        if (field.ends_with(' ') && f != 2)
            to.at(offset_of(to, field, field.size() - 1), finding::trailing_space,
                  name + " ends with a space, which stays part of it");
    }
}

bool is_letter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || (c & 0x80) != 0;
}

// A '?' between letters, or two together: where an editor put one for a
// letter it could not save.
std::size_t lost_letter(std::string_view name)
{
    const std::size_t first = name.starts_with("\\\\?\\") ? 4 : 0;
    for (std::size_t at = name.find('?', first); at != std::string_view::npos;
         at = name.find('?', at + 1)) {
        const char before = at > first ? name[at - 1] : ' ';
        const char after = at + 1 < name.size() ? name[at + 1] : ' ';
        if ((is_letter(before) || before == '?') && (is_letter(after) || after == '?')) {
            while (at > first && name[at - 1] == '?')
                --at; // from the first of a run
            return at;
        }
    }
    return std::string_view::npos;
}

// "Trim(0, 100)": a name, an opening bracket, numbers, a closing bracket at the end.
bool looks_like_trim(std::string_view cell)
{
    const std::size_t open = cell.find('(');
    if (open == std::string_view::npos || open == 0 || !cell.ends_with(')'))
        return false;
    const std::string_view call = cell.substr(0, open);
    const std::string_view inside = cell.substr(open + 1, cell.size() - open - 2);
    return std::all_of(
               call.begin(), call.end(),
               [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }) &&
           inside.find_first_not_of("0123456789, -") == std::string_view::npos;
}

// "x.mkv", "D:\\out": a path or a name with an extension, and no call.
bool looks_like_file(std::string_view cell)
{
    if (cell.find('(') != std::string_view::npos)
        return false;
    if (cell.find_first_of("\\/") != std::string_view::npos)
        return true;
    const std::size_t dot = cell.rfind('.');
    return dot != std::string_view::npos && dot > 0 && cell.size() - dot >= 3 &&
           cell.size() - dot <= 5 &&
           std::all_of(cell.begin() + static_cast<std::ptrdiff_t>(dot) + 1, cell.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// "100", " -5": what a spreadsheet makes of a bare number.
bool is_number(std::string_view cell)
{
    const std::size_t start = cell.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return false;
    cell.remove_prefix(start + (cell[start] == '-' ? 1 : 0));
    while (cell.ends_with(' '))
        cell.remove_suffix(1);
    return !cell.empty() && cell.find_first_not_of("0123456789") == std::string_view::npos;
}

std::ptrdiff_t bracket_balance(std::string_view cell)
{
    return std::count(cell.begin(), cell.end(), '(') - std::count(cell.begin(), cell.end(), ')');
}

// A trim value that a comma split in two cells: "Trim(0" and " 100)", or
// the bare numbers "0" and "100" before a file name.
bool split_trim(const std::vector<std::string_view>& cells)
{
    return cells.size() >= 4 &&
           ((bracket_balance(cells[1]) > 0 && bracket_balance(cells[2]) < 0) ||
            (is_number(cells[1]) && is_number(cells[2]) && looks_like_file(cells[3])));
}

// Cells in another order than input, trim, output, or a trim value that a
// comma split in two.
void column_order(const file_report& to, const list_line& line)
{
    const list_entry& entry = line.entry;
    if (split_trim(line.cells)) {
        to.at(offset_of(to, line.cells[1]), finding::split_trim,
              std::string("(") + quoted(line.cells[1]) + " and " + quoted(line.cells[2]) +
                  "), as a spreadsheet splits a cell at its comma, so the output file is " +
                  quoted(entry.outfile) + "; join them into one cell");
        return;
    }
    const bool trim_out = looks_like_trim(entry.outfile);
    const bool name_in_trim = looks_like_file(entry.timetrim) && !looks_like_file(entry.outfile);
    if (trim_out && looks_like_file(entry.timetrim))
        to.at(offset_of(to, entry.timetrim), finding::columns_swapped,
              "the trim value " + quoted(entry.timetrim) + " and the output file " +
                  quoted(entry.outfile) + " look swapped: encprep takes the columns as input, "
                  "trim, output; swap them back");
    else if (trim_out)
        to.at(offset_of(to, entry.outfile), finding::columns_swapped,
              "output file " + quoted(entry.outfile) + " looks like a trim value: encprep "
              "takes the columns as input, trim, output; put them in that order");
    else if (name_in_trim)
        to.at(offset_of(to, entry.timetrim), finding::columns_swapped,
              "trim value " + quoted(entry.timetrim) + " looks like a file name: encprep "
              "takes the columns as input, trim, output; put them in that order");
    else if (is_number(entry.outfile))
        to.at(offset_of(to, entry.outfile), finding::columns_swapped,
              "output file " + quoted(entry.outfile) + " is only a number, like a trim value: "
              "encprep takes the columns as input, trim, output; put them in that order");
}

// An output that is one of the job folder's own files (encprep's inputs and
// outputs, enc.bat's lock, and with the runner its log and its record of
// partial outputs) in any spelling Windows takes for it: the encoder would
// write over it. `prefix` is the folder's own key, with a separator at its
// end.
void own_file(const file_report& to, const list_line& line, const check_folder& folder,
              std::string_view prefix, bool utf8, bool runner)
{
    const std::string_view name = line.entry.outfile;
    std::string key = windows_key_from(folder.where, name, utf8);
    // A short name ("TEMPLA~1.BAT") only the system that made it can tell.
    if (folder.long_name && name.find('~') != std::string_view::npos)
        if (const std::string long_name = folder.long_name(name, utf8); !long_name.empty())
            key = windows_key_from(folder.where, long_name, utf8);
    if (!prefix.empty() && key.starts_with(prefix))
        key.erase(0, prefix.size());
    constexpr std::string_view own[] = {"list",         "template.v.avs", "template.a.avs",
                                        "template.bat", "enc.bat",        "enc.lock"};
    constexpr std::string_view runners[] = {"enc.log", "enc.partials"};
    std::uint64_t index = 0;
    const bool runners_own =
        runner && std::find(std::begin(runners), std::end(runners), key) != std::end(runners);
    if (std::find(std::begin(own), std::end(own), key) == std::end(own) && !runners_own &&
        !script_index(key, index))
        return;
    to.at(offset_of(to, name), finding::output_is_own_file,
          quoted(name) +
              (runners_own ? " is a file of the job folder that encprep-run writes (its log, or "
                             "its record of partial outputs)"
                           : " is a file of the job folder that encprep reads or writes (or "
                             "enc.bat's lock)") +
              ": the encoder writes over it; give the output another name or folder");
}

// What the command interpreter does to a name on its way to :ENCFUNC.
void interpreter_characters(const file_report& to, const list_line& line, const batch_facts& batch)
{
    const std::string_view name = line.entry.outfile;
    std::size_t offset = 0;
    const std::size_t lost = lost_letter(name);
    if (lost != std::string_view::npos)
        to.at(offset_of(to, name, lost), finding::lost_letters,
              ": Notepad saved the list as ANSI and wrote '?' for every letter its code page "
              "lacks, so those letters are lost (and Windows allows no '?' in a file name); "
              "type them again and save the list as UTF-8");
    if (const std::string problem = windows_name_problem(name, offset);
        !problem.empty() && offset != lost)
        to.at(offset_of(to, name, offset), finding::windows_name, problem);
    // A batch that reads the name from the video script gets it whole.
    if (const std::size_t at = name.find('%');
        at != std::string_view::npos && !batch.name_from_script)
        to.at(offset_of(to, name, at), finding::percent_in_output);
    if (const std::size_t at = name.find('^');
        at != std::string_view::npos && !batch.name_from_script)
        to.at(offset_of(to, name, at), finding::caret_in_output);
    if (const std::size_t at = name.find('!');
        at != std::string_view::npos && batch.delayed_line != 0)
        to.at(offset_of(to, name, at), finding::bang_in_output,
              " (on its line " + std::to_string(batch.delayed_line) +
                  "): the interpreter takes !...! for a variable and drops a lone '!', so the "
                  "name arrives changed");
    if (const std::size_t at = name.find_first_of("&|<>");
        at != std::string_view::npos && batch.unquoted_arg_line != 0)
        to.at(offset_of(to, name, at), finding::operator_in_output,
              std::string(1, name[at]) + "', and template.bat uses " + batch.unquoted_arg +
                  " outside double quotes (on its line " + std::to_string(batch.unquoted_arg_line) +
                  "): there the text after it runs as a command; write \"" + batch.unquoted_arg +
                  "\" in quotes");
}

// The chcp line that reads an ANSI list as it was saved.
std::string ansi_chcp(unsigned code_page)
{
    return code_page == 0 ? "\"chcp 1252 >nul\" (the ANSI code page of Western systems; yours "
                            "may differ)"
                          : "\"chcp " + std::to_string(code_page) +
                                " >nul\" (this computer's ANSI code page)";
}

// The first non-ASCII output name (on `line`) against the code page
// template.bat sets: said once, for every name after it is read the same way.
void code_page(const file_report& to, const list_line& line, text_encoding encoding,
               const batch_facts& batch, unsigned ansi_code_page)
{
    // encprep-run passes names as UTF-16 (an ANSI list read in the ANSI code
    // page): no console code page comes between.
    if (!batch.readable || batch.runner_line != 0)
        return;
    const bool utf8_unswitched = encoding == text_encoding::utf8 && batch.chcp_utf8_line == 0;
    const bool eight_bit_switched =
        encoding == text_encoding::eight_bit && batch.chcp_utf8_line != 0;
    const bool eight_bit_unset = encoding == text_encoding::eight_bit && batch.chcp_line == 0;
    const std::string_view name = line.entry.outfile;
    if (utf8_unswitched)
        to.at(offset_of(to, name), finding::utf8_without_chcp);
    else if (eight_bit_unset)
        to.at(offset_of(to, name), finding::eight_bit_without_chcp, ansi_chcp(ansi_code_page));
    else if (eight_bit_switched)
        to.at(offset_of(to, name), finding::eight_bit_with_chcp,
              " (chcp 65001 on its line " + std::to_string(batch.chcp_utf8_line) +
                  "): the names reach the encoder garbled; save the list as UTF-8, or keep it "
                  "ANSI and write " + ansi_chcp(ansi_code_page));
}

std::string differences_text(unsigned kinds)
{
    std::string out;
    const std::pair<unsigned, std::string_view> names[] = {
        {differs_in_case, "case"},
        {differs_in_slashes, "'/' against '\\'"},
        {differs_in_segments, "\".\\\" or \"..\\\" parts or doubled separators"},
        {differs_in_trailing, "trailing dots or blanks"},
        {differs_in_form, "a \"\\\\?\\\" prefix or a \"::$DATA\" suffix"},
    };
    for (const auto& [kind, name] : names)
        if (kinds & kind)
            out += (out.empty() ? "" : " and ") + std::string(name);
    return out.empty() ? "spelling" : out;
}

// The list's names as the findings on them compare them: as Windows does,
// and as encprep-run does on this system (the same tables on Windows).
struct list_names {
    const name_table &outputs, &inputs;
    const name_table &run_outputs, &run_inputs;
    bool runner;  // template.bat hands the jobs to encprep-run
    bool windows; // which compares names as Windows does
    bool utf8;
};

// What becomes of a job whose output an earlier line's is, on Windows or
// (`same_here`) where encprep-run runs.
std::string repeat_fate(const list_names& names, std::uint64_t earlier, bool same_here)
{
    const std::string refusal = "(\"the same output as job " + std::to_string(earlier) + "\")";
    if (!names.runner)
        return "the later encoding overwrites the earlier";
    if (same_here)
        return "encprep-run fails this job " + refusal +
               "; give each line of the list an output of its own";
    return "encprep-run there fails this job " + refusal +
           ", and here, where it compares names byte for byte, encodes both";
}

// An output that is one file on Windows with an earlier line's (a line
// marked `repeated`), or that is some job's input (marked `is_input`).
job_fate output_collides(const file_report& to, const list_line& line, const list_names& names,
                         bool repeated, bool is_input)
{
    if (!repeated && !is_input)
        return job_fate::runs;
    const std::string_view name = line.entry.outfile;
    const std::string key = names.outputs.key_of(name);
    const std::uint64_t hash = windows_key_hash(key);
    const std::uint64_t earlier = repeated ? names.outputs.first_named(key, hash) : line.number;
    const list_entry first_entry = list_entry_on(*to.lines, earlier);
    const std::string_view first = first_entry.outfile;
    // encprep-run fails the job of an output an earlier job has, as it compares names.
    const bool same_here = repeated && names.runner &&
                           (names.windows || names.run_outputs.first_with(name) != line.number);
    if (earlier != line.number && first == name)
        to.at(offset_of(to, name), finding::same_output,
              quoted(name) + " is also the output of line " + std::to_string(earlier) + ": " +
                  repeat_fate(names, earlier, true));
    else if (earlier != line.number)
        to.at(offset_of(to, name), finding::same_file,
              quoted(name) + " differs only in " +
                  differences_text(name_differences(name, first, names.utf8)) +
                  " from the output of line " + std::to_string(earlier) + " (" + quoted(first) +
                  "): Windows takes both for one file, so " +
                  repeat_fate(names, earlier, same_here));
    if (const std::uint64_t source = is_input ? names.inputs.first_named(key, hash) : 0)
        to.at(offset_of(to, name), finding::output_is_input,
              quoted(name) + " is the input file of line " + std::to_string(source) +
                  ": the encoding overwrites a source it may still need");
    return same_here ? job_fate::same_output : job_fate::runs;
}

// encprep-run encodes into NAME.partial.EXT, and fails a job whose partial
// name is a name of the list, which it would remove or rename: said with
// the line that has it.
job_fate partial_taken(const file_report& to, const list_line& line, const list_names& names)
{
    const std::string_view name = line.entry.outfile;
    if (!names.runner || name.empty() || ends_in_separator(name))
        return job_fate::runs;
    const std::string partial = partial_output_name(name, names.windows);
    const std::uint64_t output = names.run_outputs.first_with(partial);
    const std::uint64_t input = names.run_inputs.first_with(partial);
    if (output == 0 && input == 0)
        return job_fate::runs;
    const bool is_output = output != 0 && (input == 0 || output <= input);
    const std::uint64_t other = is_output ? output : input;
    to.at(offset_of(to, name), finding::partial_taken,
          quoted(partial) + " that encprep-run encodes this output under is " +
              (other == line.number ? "this line's input file"
                                    : std::string(is_output ? "the output" : "the input") +
                                          " file of line " + std::to_string(other)));
    return job_fate::partial_taken;
}

// A name that ends in a separator names a folder, whatever is there.
job_fate folder_names(const file_report& to, const list_line& line)
{
    job_fate fate = job_fate::runs;
    const std::pair<std::string_view, finding> names[] = {
        {line.entry.infile, finding::input_names_folder},
        {line.entry.outfile, finding::output_names_folder}};
    for (const auto& [name, what] : names)
        if (ends_in_separator(name)) {
            to.at(offset_of(to, name), what,
                  quoted(name) + " ends in '" + std::string(1, name.back()) + "'");
            fate = std::max(fate, what == finding::input_names_folder ? job_fate::input_folder
                                                                      : job_fate::output_folder);
        }
    return fate;
}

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
    std::uint64_t first_utf8 = 0, first_eight_bit = 0, eight_bit = 0, utf8 = 0;
    for (std::uint64_t number = 1; number <= jobs; ++number) {
        const std::string_view line = lines.line(number);
        if (is_ascii(line))
            continue;
        if (valid_utf8(line)) {
            first_utf8 = first_utf8 ? first_utf8 : number;
            ++utf8;
        } else {
            first_eight_bit = first_eight_bit ? first_eight_bit : number;
            ++eight_bit;
        }
    }
    at = 0;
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
    if (encoding.encoding == text_encoding::utf16) {
        to.at(0, finding::list_utf16);
        return; // every other finding would only repeat this one
    }
    if (encoding.bom)
        to.at(0, finding::list_bom);

    // Text mode ends a line only at LF: a CR alone is an ordinary byte.
    const std::string_view text = to.lines->text();
    std::size_t first = std::string_view::npos, count = 0;
    for (std::size_t at = 0; (at = text.find('\r', at)) != std::string_view::npos; ++at) {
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
    std::string reason = failure.reason;
    if (const std::size_t at = reason.find(", at most");
        to.lines->encoding() == text_encoding::utf8 && reason.starts_with("line too long"))
        reason.insert(at, " (" + std::to_string(text_length(line, text_encoding::utf8)) +
                              " characters in UTF-8)");
    if (!line.empty() && line.find_first_not_of("\t ") == std::string_view::npos)
        to.on_line(failure.line, finding::empty_row);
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
    cells(line, row);
    for (const std::string_view cell : row)
        if (in_quotes(cell)) {
            to.at(offset_of(to, cell), finding::quoted_cell,
                  "a cell stands in double quotes, as a spreadsheet writes one: encprep takes no "
                  "quoting; ");
            break;
        }
    if (failure.column == 0)
        to.on_line(failure.line, finding::list_invalid, reason);
    else
        to.at(offset_of(to, line, failure.column - 1), finding::list_invalid, reason);
}

} // namespace

std::uint64_t check_list_failures(const file_report& to, std::uint64_t& lines)
{
    const std::string_view text = to.lines->text();
    std::uint64_t invalid = 0, number = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::string_view line = line_at(text, at);
        at += line.size() + 1;
        ++number;
        list_entry entry;
        list_failure failure;
        if (parse_list_line(line, at > text.size(), entry, failure))
            continue;
        failure.line = number;
        invalid_line(to, line, failure);
        to.settled(number + 1);
        ++invalid;
    }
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
    std::set<std::size_t> full_shapes;
    std::uint64_t first_non_ascii = 0;
    std::uint64_t mixed_line = 0;
    std::string mixed;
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
        if (!empty_among_first_three(row))
            o.full_shapes.insert(row.size());
        if (o.first_non_ascii == 0 && !is_ascii(list_entry_on(lines, number).outfile))
            o.first_non_ascii = number;
    }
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
    fate = std::max(fate, output_collides(to, line, names, all.repeated[number],
                                          all.is_input[number]));
    fate = std::max(fate, partial_taken(to, line, names));
    if (folder.probe)
        fate = std::max(fate, windows_lookups(to, line, look));
    return fate;
}

} // namespace

std::string partial_output_name(std::string_view output, bool windows)
{
    const std::size_t slash = output.find_last_of(windows ? "\\/:" : "/");
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = output.rfind('.');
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
    const name_table run_outputs(lines, bytes ? jobs : 0, &list_entry::outfile, utf8, false);
    const name_table run_inputs(lines, bytes ? jobs : 0, &list_entry::infile, utf8, false);
    const list_names names{outputs,  inputs, bytes ? run_outputs : outputs,
                           bytes ? run_inputs : inputs, runner, folder.windows_names, utf8};
    list_overview all = overview_of(lines, jobs, encoding.encoding, outputs, inputs);
    all.own_prefix = folder.where.empty() ? std::string() : windows_key(folder.where + "\\", utf8);
    lookups look{folder.probe, encoding.encoding, runner, {}, 0, 0, {}};

    std::vector<std::string_view> row;
    for (std::uint64_t number = 1; number <= jobs; ++number) {
        const std::string_view text = lines.line(number);
        const list_entry entry = list_entry_on(lines, number);
        cells(text, row);
        const list_line line{number, text, entry, row};
        count_fate(outlook, check_line(to, line, all, names, folder, batch, encoding.encoding,
                                       look));
        to.settled(number + 1);
    }
    existing_outputs(to, look);
    outlook.overwritten = runner ? 0 : look.existing;
}
