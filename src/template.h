// Templates: loading, placeholder substitution and the numbered scripts.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "job_list.h"
#include "script_name.h"

/// A placeholder and the value of a job that replaces it.
struct placeholder {
    std::string_view text;
    std::string_view list_entry::*value;
};

/// Row order decides between placeholders starting at one position, although
/// no two of these can.
inline constexpr placeholder placeholders[3] = {
    {"__INFILE__", &list_entry::infile},
    {"__OUTFILE__", &list_entry::outfile},
    {"__TIMETRIM__", &list_entry::timetrim},
};

/// A template split once at its placeholders, so that expanding it for an
/// entry copies pieces instead of searching the text again.
struct template_plan {
    struct piece {
        std::string_view literal;                      // copied as it stands
        std::string_view list_entry::*value = nullptr; // then this value, if any
    };
    std::vector<piece> pieces; // views into the template text
    std::size_t literal_size = 0;
    std::size_t uses[3] = {}; // how often each placeholder occurs, in table order
};

/// Splits `text` at the placeholders: the leftmost wins and the search goes
/// on behind it.
template_plan template_compile(std::string_view text);

/// Writes the template expanded for `entry` at the start of `buffer`, which
/// grows when too small and is never shrunk, and returns the length written.
/// Values are written as stored and never searched for placeholders.
std::size_t template_expand(const template_plan& plan, const list_entry& entry,
                            std::string& buffer);

/// `text` with its placeholders replaced by the values of `entry`.
std::string template_substitute(std::string_view text, const list_entry& entry);

/// The template at `path` read in binary mode, up to its first NUL byte.
/// Ends the run with -1 when it cannot be opened or read.
std::string load_template(const char* path);

/// Writes the template expanded for `entry` to `path`, using `scratch` as
/// its buffer. Ends the run with -1 when the file cannot be written whole.
void template_outfile(const template_plan& plan, const char* path, const list_entry& entry,
                      std::string& scratch);

/// Writes one script per entry from the template `text` (loaded before the
/// run's first write), named by `pattern` with the entry's index. Ends the
/// run with -1 on any failure.
void template_aply(std::string_view text, const name_pattern& pattern,
                   std::span<const list_entry> entries);
