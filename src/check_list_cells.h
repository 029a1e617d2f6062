// encprep-check on each line of the job list by its cells, as a spreadsheet
// wrote them: a NUL, a header, an empty cell, quotes and spaces, cells out of
// their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "check_list_line.h"

/// The cells of `line`, every TAB separating, into `out`.
void cells(std::string_view line, std::vector<std::string_view>& out);

/// Whether one of the first three cells of `row` is empty.
bool empty_among_first_three(const std::vector<std::string_view>& row);

/// Whether `cell` stands in double quotes, as a spreadsheet writes one.
bool in_quotes(std::string_view cell);

/// The findings on a line's cells; `jobs`: the list's lines, `full_shapes`:
/// the cell counts that some line fills completely.
void field_nul(const file_report& to, const list_line& line);
void column_header(const file_report& to, const list_line& line, std::uint64_t jobs);
void empty_cell(const file_report& to, const list_line& line,
                const std::set<std::size_t>& full_shapes);
void quotes_and_spaces(const file_report& to, const list_line& line);
void column_order(const file_report& to, const list_line& line);
