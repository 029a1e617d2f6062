// Output names as the system compares them: a partial's name, a name
// without its folder, sets of names, and outputs that repeat.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// NAME.partial.EXT beside NAME.EXT (EXT from the last dot of the last path
/// component; "plain name" gets "plain name.partial"). `windows`: a
/// backslash separates path components too.
std::string partial_name(std::string_view final_name, bool windows);

/// The output's name without its folder, for the window title.
std::string base_name(std::string_view path, bool windows);

/// The names of a set, as the system compares them, kept as sorted hashes:
/// a few bytes each. A rare false "in" makes the runner refuse a job, never
/// touch a file.
struct name_set {
    bool windows = false;
    std::vector<std::uint64_t> hashes;
};

/// Adds a name; `seal` readies the set for may_hold once all are in.
void add_name(name_set& set, std::string_view name);
void seal(name_set& set);
name_set make_name_set(const std::vector<std::string_view>& names, bool windows);
bool may_hold(const name_set& set, std::string_view name);

/// For each job, 0, or the number (from 1) of the first earlier job that
/// writes the same output, names compared as the system compares them: on
/// Windows without regard to case, '/' as '\\', trailing dots and blanks
/// dropped.
std::vector<std::uint64_t> same_output_as(const std::vector<std::string_view>& outputs,
                                          bool windows);
std::vector<std::uint64_t>
same_output_as(std::uint64_t jobs, const std::function<std::string_view(std::uint64_t)>& output,
               bool windows);
