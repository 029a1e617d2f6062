// A field of every line of the list, by name (check_name_table.h).
#include "check_name_table.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "check_list_line.h"
#include "windows_names.h"

// Each entry packs a line's key hash with its low bits replaced by the line number. For 1000 jobs
// the mask covers 10 bits, and jobs/16 = 62 needs 6 bits, so the shift is 58 and there are 64
// buckets.
name_table::name_table(const text_lines& lines, std::uint64_t jobs,
                       std::string_view list_entry::*field, bool utf8, bool windows)
    : lines_(lines), field_(field), utf8_(utf8), windows_(windows),
      line_mask_((std::uint64_t{1} << std::bit_width(jobs)) - 1),
      bucket_shift_(64 - std::max(1, static_cast<int>(std::bit_width(jobs / 16))))
{
    packed_.reserve(jobs);
    for (std::uint64_t line = 1; line <= jobs; ++line)
        packed_.push_back((windows_key_hash(key_on(line)) & ~line_mask_) | line);
    // Sorting makes lines with equal hash tops adjacent, in line order within each run.
    std::sort(packed_.begin(), packed_.end());
    // The extra slot lets starts_[bucket + 1] end the last bucket; counting and then summing turns
    // each slot into the index of its bucket's first entry.
    starts_.assign((std::size_t{1} << (64 - bucket_shift_)) + 1, 0);
    for (std::uint64_t packed : packed_)
        ++starts_[(packed >> bucket_shift_) + 1];
    for (std::size_t i = 1; i < starts_.size(); ++i)
        starts_[i] += starts_[i - 1];
}

std::string name_table::key_of(std::string_view name) const
{
    return windows_ ? windows_key(name, utf8_) : std::string(name);
}

std::string name_table::key_on(std::uint64_t line) const
{
    return key_of(list_entry_on(lines_, line).*field_);
}

// Only runs of more than one entry compare real keys; within a run the lowest line with a key
// stays unmarked and later lines with the same key are marked.
void name_table::mark_repeated(std::vector<bool>& marks) const
{
    std::vector<std::string> keys;
    for (std::size_t run = 0, end; run < packed_.size(); run = end) {
        end = run_end(run);
        keys.clear();
        // One entry with its hash, as nearly always: no other name to compare.
        for (std::size_t at = run; end - run > 1 && at < end; ++at) {
            std::string key = key_on(packed_[at] & line_mask_);
            if (std::find(keys.begin(), keys.end(), key) != keys.end())
                marks[packed_[at] & line_mask_] = true;
            else
                keys.push_back(std::move(key));
        }
    }
}

// Both sorted tables are walked once in step, with theirs only moving forward; this table's line
// mask is applied to the other's entries, so both need the same job count.
void name_table::mark_shared(const name_table& other, std::vector<bool>& marks) const
{
    std::vector<std::string> keys;
    for (std::size_t run = 0, end, theirs = 0; run < packed_.size(); run = end) {
        end = run_end(run);
        const std::uint64_t top = packed_[run] & ~line_mask_;
        while (theirs < other.packed_.size() && (other.packed_[theirs] & ~line_mask_) < top)
            ++theirs;
        if (theirs == other.packed_.size() || (other.packed_[theirs] & ~line_mask_) != top)
            continue;
        keys.clear();
        for (std::size_t at = theirs; at < other.run_end(theirs); ++at)
            keys.push_back(other.key_on(other.packed_[at] & line_mask_));
        for (std::size_t at = run; at < end; ++at)
            if (std::find(keys.begin(), keys.end(), key_on(packed_[at] & line_mask_)) !=
                keys.end())
                marks[packed_[at] & line_mask_] = true;
    }
}

// top has zero low bits, so lower_bound lands on the first entry of its run; the lowest matching
// line is returned, and 0 when none matches, since lines start at 1.
std::uint64_t name_table::first_named(const std::string& key, std::uint64_t hash) const
{
    const std::uint64_t top = hash & ~line_mask_;
    const std::size_t bucket = top >> bucket_shift_;
    const auto end = packed_.begin() + static_cast<std::ptrdiff_t>(starts_[bucket + 1]);
    for (auto at = std::lower_bound(
             packed_.begin() + static_cast<std::ptrdiff_t>(starts_[bucket]), end, top);
         at != end && (*at & ~line_mask_) == top; ++at)
        if (key_on(*at & line_mask_) == key)
            return *at & line_mask_;
    return 0;
}

// The returned index is the first one past the run of entries sharing packed_[at]'s hash top.
std::size_t name_table::run_end(std::size_t at) const
{
    const std::uint64_t top = packed_[at] & ~line_mask_;
    while (++at < packed_.size() && (packed_[at] & ~line_mask_) == top) {
    }
    return at;
}

// The name is keyed the same way as the table's own lines, so a lookup matches them under the same
// rules.
std::uint64_t name_table::first_with(std::string_view name) const
{
    const std::string key = key_of(name);
    return first_named(key, windows_key_hash(key));
}
