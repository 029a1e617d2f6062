// A field of every line of the list, by name: which lines share a name, and
// the first line that has a given one, as Windows compares names or byte
// for byte, held small for a list of a million lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check_report.h"
#include "job_list.h"

/// Names by the hash of their key, then by line, in one number each: the
/// hash's top bits above the line's bits. Equal names lie together, the
/// first line first; eight bytes a line, whatever the names' length, and a
/// directory of where each range of hashes starts, so that a lookup reads a
/// few neighbouring entries instead of searching the table. Lookups land
/// anywhere in it: they are made for the lines that a walk through the
/// table in its order marked.
class name_table {
public:
    /// The `field` of lines 1 to `jobs`; `windows`: names compared as
    /// Windows compares them (non-ASCII bytes read as UTF-8 when `utf8`),
    /// else byte for byte.
    name_table(const text_lines& lines, std::uint64_t jobs, std::string_view list_entry::*field,
               bool utf8, bool windows = true);

    /// What names are compared by.
    std::string key_of(std::string_view name) const;
    std::string key_on(std::uint64_t line) const;

    /// Marks every line whose name an earlier line has.
    void mark_repeated(std::vector<bool>& marks) const;

    /// Marks every line whose name some line of `other` has.
    void mark_shared(const name_table& other, std::vector<bool>& marks) const;

    /// The first line whose key is `key` (whose hash is `hash`), or 0.
    std::uint64_t first_named(const std::string& key, std::uint64_t hash) const;

    /// The first line whose name is one with `name`, or 0.
    std::uint64_t first_with(std::string_view name) const;

private:
    // Past the entries from `at` on that share its hash.
    std::size_t run_end(std::size_t at) const;

    const text_lines& lines_;
    std::string_view list_entry::*field_;
    bool utf8_, windows_;
    std::uint64_t line_mask_;
    int bucket_shift_;
    std::vector<std::uint64_t> packed_;
    std::vector<std::size_t> starts_; // of each bucket's entries, and the end
};
