#include "check_report.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "lines.h"

namespace {

constexpr bool table_in_order()
{
    for (std::size_t i = 0; i < std::size(finding_table); ++i)
        if (static_cast<std::size_t>(finding_table[i].name) != i)
            return false;
    return std::size(finding_table) == static_cast<std::size_t>(finding::stale_scripts) + 1;
}
static_assert(table_in_order(), "finding_table has a row for each finding, in order");

} // namespace

text_lines::text_lines(std::string_view text, text_encoding encoding)
    : text_(text), encoding_(encoding)
{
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

reporter::reporter(check_report& report, std::string prefix, std::size_t shown)
    : report_(report), prefix_(std::move(prefix)), shown_(shown)
{
}

void reporter::add(file_rank rank, std::string_view file, place where, finding what,
                   std::string_view rest)
{
    const finding_row& row = finding_table[static_cast<std::size_t>(what)];
    std::string text = prefix_ + std::string(file);
    if (where.line != 0)
        text += ':' + std::to_string(where.line);
    if (where.line != 0 && where.column != 0)
        text += ':' + std::to_string(where.column);
    text += row.severity == severity::error ? ": error: " : ": warning: ";
    text += row.head;
    text += rest;
    found_.push_back({rank, where, what, std::move(text), std::string(file),
                      row.alike_by_message ? std::string(rest) : std::string()});
    ++(row.severity == severity::error ? report_.errors : report_.warnings);
}

void reporter::finish()
{
    std::stable_sort(found_.begin(), found_.end(), [](const entry& a, const entry& b) {
        return std::tie(a.rank, a.where.line, a.where.column, a.what) <
               std::tie(b.rank, b.where.line, b.where.column, b.what);
    });
    // Findings alike: one file, one kind, on lines. Past the first `shown_`
    // of them the rest are counted, and said in one line after the last shown.
    struct alike_group {
        std::uint64_t lines = 0, hidden = 0, first_hidden = 0, last_hidden = 0;
        std::uint64_t last_line = 0, printed_lines = 0, printed_last = 0;
    };
    using alike_key = std::tuple<file_rank, std::string_view, finding, std::string_view>;
    const auto key_of = [](const entry& e) { return alike_key(e.rank, e.file, e.what, e.alike); };
    std::map<alike_key, alike_group> groups;
    for (const entry& e : found_) {
        if (shown_ == 0 || e.where.line == 0)
            continue;
        alike_group& group = groups[key_of(e)];
        if (e.where.line == group.last_line)
            continue;
        group.last_line = e.where.line;
        if (++group.lines > shown_) {
            group.first_hidden = group.first_hidden ? group.first_hidden : e.where.line;
            group.last_hidden = e.where.line;
            ++group.hidden;
        }
    }
    for (entry& e : found_) {
        if (shown_ == 0 || e.where.line == 0) {
            report_.findings.push_back(std::move(e.text));
            continue;
        }
        alike_group& group = groups[key_of(e)];
        if (e.where.line != group.printed_last) {
            group.printed_last = e.where.line;
            if (++group.printed_lines == shown_ + 1 && group.hidden > 0) {
                // The first hidden line: say the rest here, after the last shown.
                const std::uint64_t hidden = group.hidden;
                report_.findings.push_back(
                    prefix_ + e.file + ": ... and " + with_separators(hidden) + " more " +
                    (hidden == 1 ? "line" : "lines") + " like it: " +
                    (hidden == 1 ? "line " + std::to_string(group.first_hidden)
                                 : "lines " + std::to_string(group.first_hidden) + "-" +
                                       std::to_string(group.last_hidden)) +
                    " (--all shows every one)");
            }
        }
        if (group.printed_lines <= shown_)
            report_.findings.push_back(std::move(e.text));
    }
    found_.clear();
}

std::string with_separators(std::uint64_t n)
{
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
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
    return with_separators(n) + ' ' + std::string(n == 1 ? one : many);
}
