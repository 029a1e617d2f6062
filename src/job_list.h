// The job list: one job per line, three TAB-separated fields.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

/// One job. Note the order: column 3 of the list comes before column 2.
struct list_entry {
    std::string_view infile;   // column 1
    std::string_view outfile;  // column 3
    std::string_view timetrim; // column 2
};

/// Where and why a list is invalid; line and column count from 1, column 0
/// means the whole line.
struct list_failure {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::string reason;
};

/// The entry table: the entries view into `text`, which the table owns.
struct job_list {
    byte_buffer text;
    std::vector<list_entry> entries;
};

/// Longest line before its LF; a last line without LF may hold one more.
inline constexpr std::size_t list_line_max = 1022;

/// Parses list text that has already been through text-mode translation.
/// Fills `entries` (views into `text`) and returns true, or fills `failure`
/// with the first invalid line and returns false.
bool parse_list(std::string_view text, std::vector<list_entry>& entries,
                list_failure& failure);

/// Parses one line of translated list text, without its LF (`last`: no LF
/// follows it). Fills `entry`, or `failure` but for its line number.
bool parse_list_line(std::string_view line, bool last, list_entry& entry, list_failure& failure);

/// Translates raw list bytes in place as text mode does, then parses them.
/// On success `list.text` holds the translated text the entries point into.
bool parse_list_bytes(byte_buffer bytes, job_list& list, list_failure& failure);

/// Reads and validates the list at `path`; ends the run with -1 when it is
/// missing, unreadable or invalid.
job_list read_list(const char* path);
