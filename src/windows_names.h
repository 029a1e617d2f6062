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

/// Ways two spellings of one Windows path can differ.
enum name_difference : unsigned {
    differs_in_case = 1,       // letters, ASCII or not
    differs_in_slashes = 2,    // '/' against '\'
    differs_in_segments = 4,   // ".\", "x\..\" and repeated separators
    differs_in_trailing = 8,   // dots and blanks at the end of a part
    differs_in_form = 16,      // a "\\?\" prefix, a "::$DATA" suffix
    every_difference = 31,
};

/// The path Windows takes `name` for, with the differences in `forget`
/// taken out: separators as '\', no '.' or "x\.." parts and no repeated
/// separators, no trailing dots or blanks, letters folded to one case, no
/// "::$DATA" at the end (the file's own data). `utf8` says how to read
/// non-ASCII bytes (else as Windows-1252). A "\\?\" path is taken
/// literally, apart from case and the prefix.
std::string windows_key(std::string_view name, bool utf8, unsigned forget = every_difference);

/// The key of the file `name` names when the current folder is `folder` (an
/// absolute path, or empty when unknown): a relative name is joined to it,
/// so that "..\FOLDER\x" comes back into it, and a name from the root
/// ("\x") starts at its drive's root.
std::string windows_key_from(std::string_view folder, std::string_view name, bool utf8);

/// A hash of a key that windows_key made.
std::uint64_t windows_key_hash(std::string_view key);

/// The ways `a` and `b`, which have one key, are spelled differently: each
/// difference without which their keys would differ.
unsigned name_differences(std::string_view a, std::string_view b, bool utf8);

/// Why `name` is no file name Windows can create as given (and where, in
/// `offset`), or empty.
std::string windows_name_problem(std::string_view name, std::size_t& offset);
