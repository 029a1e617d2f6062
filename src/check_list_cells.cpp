// encprep-check on each line's cells, as a spreadsheet wrote them (check_list_cells.h).
#include "check_list_cells.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

bool has_path_chars(std::string_view field)
{
    return field.find_first_of(".\\/:") != std::string_view::npos;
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

} // namespace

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
