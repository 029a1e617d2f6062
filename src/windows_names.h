// Windows' rules for file names, as data: what an output name is held
// against. Knows nothing of encprep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// Whether `a` and `b` are equal with ASCII letters compared without regard
/// to case, as Windows compares file names and the command interpreter its
/// commands and labels.
bool equal_nocase(std::string_view a, std::string_view b);

/// The name Windows takes `name` for: ASCII letters in lower case, '/' as '\'.
std::string windows_key(std::string_view name);

/// Whether Windows takes `a` and `b` for one name, without making either key.
bool same_windows_name(std::string_view a, std::string_view b);

/// A hash of windows_key(name), without making it.
std::uint64_t windows_name_hash(std::string_view name);

/// Why `name` is no file name Windows can create as given (and where, in
/// `offset`), or empty.
std::string windows_name_problem(std::string_view name, std::size_t& offset);
