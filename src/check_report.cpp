// encprep-check's findings and the reporter that places and prints them (check_report.h).
#include "check_report.h"

#include <algorithm>
#include <iterator>
#include <tuple>

#include "lines.h"

namespace {

// The table is indexed by a finding's enum value in add(), so each row must sit at its own value
// and none may be missing; this runs at compile time through the static_assert.
constexpr bool table_in_order()
{
    for (std::size_t i = 0; i < std::size(finding_table); ++i)
        if (static_cast<std::size_t>(finding_table[i].name) != i)
            return false;
    return std::size(finding_table) == static_cast<std::size_t>(finding::outputs_overwritten) + 1;
}
static_assert(table_in_order(), "finding_table has a row for each finding, in order");

} // namespace

text_lines::text_lines(std::string_view text, text_encoding encoding)
    : text_(text), encoding_(encoding)
{
    // Counted first: a table grown by doubling would hold up to twice its size.
    starts_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    for (std::size_t at = 0;;) {
        starts_.push_back(at);
        at += line_at(text, at).size();
        if (at >= text.size())
            break;
        ++at;
    }
}

std::string_view text_lines::line(std::uint64_t number) const
{
    return line_at(text_, starts_[number - 1]);
}

place text_lines::at(std::size_t offset) const
{
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    const std::size_t start = *(after - 1);
    return {static_cast<std::uint64_t>(after - starts_.begin()),
            text_length(text_.substr(start, offset - start), encoding_) + 1};
}

reporter::reporter(check_report& report, std::string prefix, std::size_t shown, finding_sink sink,
                   std::string_view all_hint)
    : report_(report), prefix_(std::move(prefix)), shown_(shown), sink_(std::move(sink)),
      all_hint_(all_hint)
{
}

void reporter::add(file_rank rank, std::string_view file, place where, finding what,
                   std::string_view rest)
{
    const finding_row& row = finding_table[static_cast<std::size_t>(what)];
    // Every finding is counted, including those later hidden behind a summary.
    ++(row.severity == severity::error ? report_.errors : report_.warnings);
    // Arrival number, the last tie-break when findings share place and kind.
    const std::uint64_t order = added_++;
    if (shown_ != 0 && where.line != 0) {
        // Key: rank byte, kind byte, file, a NUL so the file cannot run into the message, and the
        // message only for kinds alike by it.
        std::string key;
        key += static_cast<char>(rank);
        key += static_cast<char>(what);
        key += file;
        key += '\0';
        if (row.alike_by_message)
            key += rest;
        auto [found, fresh] = groups_.try_emplace(std::move(key));
        alike_group& group = found->second;
        if (fresh) {
            group.rank = rank;
            group.file = file;
            group.what = what;
        }
        if (where.line != group.last_line) {
            group.last_line = where.line;
            if (++group.lines > shown_) {
                if (group.hidden++ == 0) {
                    group.first_hidden = where.line;
                    group.first_hidden_column = where.column;
                    group.first_hidden_order = order;
                }
                group.last_hidden = where.line;
            }
        } else if (group.hidden == 1 && where.column < group.first_hidden_column) {
            // The summary stands where the first of the first hidden line's would.
            group.first_hidden_column = where.column;
            group.first_hidden_order = order;
        }
        // Anything on a line past the shown ones is only counted, not stored.
        if (group.lines > shown_)
            return;
    }
    // The column is written only with a line; a whole-file finding gets neither.
    std::string text = prefix_ + std::string(file);
    if (where.line != 0)
        text += ':' + std::to_string(where.line);
    if (where.line != 0 && where.column != 0)
        text += ':' + std::to_string(where.column);
    text += row.severity == severity::error ? ": error: " : ": warning: ";
    text += row.head;
    text += rest;
    text += row.tail;
    pending_[static_cast<std::size_t>(rank)].push_back({where, what, order, std::move(text)});
}

void reporter::settled(file_rank rank, std::uint64_t line)
{
    std::uint64_t& settled = settled_[static_cast<std::size_t>(rank)];
    settled = std::max(settled, line);
    // With summaries in play, nothing prints before finish(), since a summary's place is known
    // only then.
    if (shown_ == 0)
        print_ready();
}

void reporter::done(file_rank rank)
{
    done_[static_cast<std::size_t>(rank)] = true;
    if (shown_ == 0)
        print_ready();
}

void reporter::print_sorted(std::vector<entry>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const entry& a, const entry& b) {
        return std::tie(a.where.line, a.where.column, a.what, a.order) <
               std::tie(b.where.line, b.where.column, b.what, b.order);
    });
    for (entry& e : entries) {
        if (sink_)
            sink_(e.text);
        else
            report_.findings.push_back(std::move(e.text));
    }
    // Cleared so that a later call does not print the same entries twice.
    entries.clear();
}

// Prints, in order, every finding that nothing can come before any more:
// whole files up to the first one not done, and of that one the settled lines.
void reporter::print_ready()
{
    // `printing_` only advances past ranks that are done, so earlier files always print in full
    // before a later one's lines.
    for (; printing_ < ranks; ++printing_) {
        std::vector<entry>& pending = pending_[printing_];
        if (done_[printing_]) {
            print_sorted(pending);
            continue;
        }
        const std::uint64_t settled = settled_[printing_];
        // Only lines strictly before the settled line go out, because the settled line itself may
        // still get findings.
        const auto later = std::stable_partition(
            pending.begin(), pending.end(), [&](const entry& e) { return e.where.line < settled; });
        std::vector<entry> ready(std::make_move_iterator(pending.begin()),
                                 std::make_move_iterator(later));
        pending.erase(pending.begin(), later);
        print_sorted(ready);
        break;
    }
}

void reporter::finish()
{
    for (const auto& [key, group] : groups_) {
        if (group.hidden == 0)
            continue;
        const std::uint64_t hidden = group.hidden;
        report_.hidden += hidden;
        pending_[static_cast<std::size_t>(group.rank)].push_back(
            {{group.first_hidden, group.first_hidden_column},
             group.what,
             group.first_hidden_order,
             prefix_ + group.file + ": ... and " + with_separators(hidden) + " more " +
                 (hidden == 1 ? "line" : "lines") + " like it: " +
                 (hidden == 1 ? "line " + std::to_string(group.first_hidden)
                              : "lines " + std::to_string(group.first_hidden) + "-" +
                                    std::to_string(group.last_hidden)) +
                 " (" + all_hint_ + ")"});
    }
    groups_.clear();
    // Marks every rank done so the last print_ready() empties all of them.
    std::fill(std::begin(done_), std::end(done_), true);
    print_ready();
}

std::string with_separators(std::uint64_t n)
{
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma before each group of three counted from the right: "1234567" gets one before
        // index 1 and one before index 4, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string quoted(std::string_view text)
{
    return '"' + std::string(text) + '"';
}

std::string plural(std::uint64_t n, std::string_view one, std::string_view many)
{
    // The singular is used only for exactly 1, so 0 reads "0 jobs".
    return with_separators(n) + ' ' + std::string(n == 1 ? one : many);
}
