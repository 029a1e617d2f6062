// The enc.bat a run would write now, from the folder's list and batch
// template: what encprep-check and encprep-run hold an enc.bat against.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "job_list.h"

/// enc.bat as a run writes it from the batch template's bytes (up to a NUL,
/// as a run loads it) and the list's entries.
std::string expected_batch(std::string_view batch_template, std::span<const list_entry> entries);

/// The same from the list's bytes as stored; false when the list is invalid.
bool expected_batch_of(std::string_view list_bytes, std::string_view batch_template,
                       std::string& out);

/// A list's lines in order, as text mode reads them, without their LF;
/// from its first line again after `rewind`.
class list_lines {
public:
    virtual ~list_lines() = default;
    virtual void rewind() = 0;
    /// The next line, or false at the list's end.
    virtual bool next(std::string_view& line) = 0;
};

/// Whether `old` is the enc.bat a run would write from the batch template
/// `text` (up to a NUL) and the valid list `list`, read line by line.
bool batch_matches(std::string_view old, std::string_view text, list_lines& list);

/// Whether `old` is the enc.bat a run would write from the batch template
/// `text` (up to a NUL) and `list`, the list's text as text mode reads it,
/// already known to be valid.
bool batch_matches(std::string_view old, std::string_view text, std::string_view list);
