// Script names: the job's index in decimal, zero-padded to at least six
// digits, then the suffix. The run writes them; the checker reads them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct name_pattern {
    std::string_view suffix;
};

inline constexpr name_pattern video_pattern{".v.avs"};
inline constexpr name_pattern audio_pattern{".a.avs"};

/// Longest name a pattern gives: 20 digits of a 64-bit index plus the suffix.
inline constexpr std::size_t script_name_max = 20 + 16;

/// Writes the name for `index` to `out` (script_name_max + 1 bytes at least),
/// NUL-terminated; returns its length. Six digits are a minimum width, never
/// a truncation.
std::size_t script_name(char* out, const name_pattern& pattern, std::uint64_t index);

/// The index whose script (of either pattern) is called `name`, if any:
/// "000041.v.avs" is 41, "1000000.a.avs" is 1,000,000, while "00041.v.avs"
/// and "0000041.v.avs" are no script's name.
bool script_index(std::string_view name, std::uint64_t& index);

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
