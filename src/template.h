// Templates: loading, placeholder substitution and the numbered scripts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "job_list.h"

/// A script name: the index in decimal, zero-padded to at least six digits,
/// then the suffix. Six digits are a minimum width, never a truncation.
struct name_pattern {
    std::string_view suffix;
};

inline constexpr name_pattern video_pattern{".v.avs"};
inline constexpr name_pattern audio_pattern{".a.avs"};

/// Longest name a pattern gives: 20 digits of a 64-bit index plus the suffix.
inline constexpr std::size_t script_name_max = 20 + 16;

/// Writes the name for `index` to `out` (script_name_max + 1 bytes at least),
/// NUL-terminated; returns its length.
std::size_t script_name(char* out, const name_pattern& pattern, std::uint64_t index);

/// The names of consecutive indices, counted up in place: cheaper per job
/// than formatting every number afresh.
struct name_counter {
    char text[script_name_max + 2]; // digits, suffix, NUL; room for one more digit
    std::size_t digits;
    std::size_t size;
};

/// A counter at the name of `index`.
name_counter name_counter_at(const name_pattern& pattern, std::uint64_t index);

/// Moves the counter to the next index's name.
void name_counter_next(name_counter& counter);

inline std::string_view name_of(const name_counter& counter)
{
    return {counter.text, counter.size};
}

/// A template split once at its placeholders, so that expanding it for an
/// entry copies pieces instead of searching the text again.
struct template_plan {
    struct piece {
        std::string_view literal;                      // copied as it stands
        std::string_view list_entry::*value = nullptr; // then this value, if any
    };
    std::vector<piece> pieces; // views into the template text
    std::size_t literal_size = 0;
    std::size_t uses[3] = {}; // how often infile, outfile, timetrim occur

    /// The pieces as template_expand runs them, one step per placeholder: the
    /// next literal_size bytes of `literals`, then value 0 (infile), 1
    /// (outfile) or 2 (timetrim). The last piece's literal follows the steps.
    struct step {
        std::size_t literal_size;
        std::size_t value;
    };
    std::vector<step> steps;
    std::string literals; // all literals in order, padded: they are read in whole blocks
};

/// Splits `text` at "__INFILE__", "__OUTFILE__" and "__TIMETRIM__": the
/// leftmost placeholder wins and the search goes on behind it.
template_plan template_compile(std::string_view text);

/// Writes the template expanded for `entry` at the start of `buffer`, which
/// grows when too small and is never shrunk, and returns the length written.
/// Values are written as stored and never searched for placeholders.
std::size_t template_expand(const template_plan& plan, const list_entry& entry,
                            std::string& buffer);

/// `text` with its placeholders replaced by the values of `entry`.
std::string template_substitute(std::string_view text, const list_entry& entry);

/// A template's bytes up to its first NUL: nothing after it reaches an output.
std::string_view template_text(std::string_view bytes);

/// The template at `path` read in binary mode, up to its first NUL byte.
/// Ends the run with -1 when it cannot be opened or read.
std::string load_template(const char* path);

/// Writes the template expanded for `entry` to `path`, using `scratch` as
/// its buffer. Ends the run with -1 when the file cannot be written whole.
void template_outfile(const template_plan& plan, const char* path, const list_entry& entry,
                      std::string& scratch);

/// Writes one script per entry from the template `text`, named by `pattern`
/// with the entry's index. Ends the run with -1 on any failure.
void template_aply_text(std::string_view text, const name_pattern& pattern,
                        std::span<const list_entry> entries);

/// Loads the template at `path` and writes one script per entry, named by
/// `pattern` with the entry's index. Ends the run with -1 on any failure.
void template_aply(const char* path, const name_pattern& pattern,
                   std::span<const list_entry> entries);
