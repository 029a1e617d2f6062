// What the list's rules (check_list.cpp, check_list_cells.cpp,
// check_list_names.cpp), its lookups on this computer (check_lookups.cpp)
// and its name table share: one job's line as they read it, and what
// becomes of the job tonight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "check_report.h"
#include "job_list.h"

inline constexpr std::string_view field_names[] = {"input file", "trim value", "output file"};

/// One job's line, as the findings on it read it.
struct list_line {
    std::uint64_t number;
    std::string_view text;
    const list_entry& entry;
    const std::vector<std::string_view>& cells; // as a spreadsheet wrote them
};

/// The job on line `number` of a list that parsed: its entry, parsed again
/// where it is needed, since a table of all of them would be half as large
/// as the list.
inline list_entry list_entry_on(const text_lines& lines, std::uint64_t number)
{
    list_entry entry;
    list_failure failure;
    parse_list_line(lines.line(number), true, entry, failure);
    return entry;
}

/// Where a part of the list (a field, or a byte `offset` into one) starts.
inline std::size_t offset_of(const file_report& to, std::string_view part, std::size_t offset = 0)
{
    return static_cast<std::size_t>(part.data() - to.lines->text().data()) + offset;
}

/// What becomes of a job tonight, by what decides it: each fate in this
/// order outweighs those before it.
/// Past `skipped`, encprep-run's reasons to fail a job before it starts the
/// encoder, in the order it checks them, last first.
enum class job_fate {
    runs,
    output_folder_missing,
    input_folder,
    input_missing,
    skipped,
    output_folder,
    output_empty,
    output_link,
    partial_taken,
    same_output,
};

/// A name that ends in a separator names a folder, whatever is there.
inline bool ends_in_separator(std::string_view name)
{
    return name.ends_with('\\') || name.ends_with('/');
}
