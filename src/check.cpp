#include "check.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <string_view>
#include <unordered_map>

#include "batch.h"
#include "job_list.h"
#include "platform.h"
#include "template.h"

namespace {

constexpr std::string_view placeholder_words[] = {"INFILE", "OUTFILE", "TIMETRIM"};
constexpr std::string_view field_names[] = {"input file", "trim value", "output file"};

struct reporter {
    check_report& report;
    std::string prefix;

    void add(bool error, std::string_view file, std::uint64_t line, std::uint64_t column,
             const std::string& message)
    {
        std::string where = prefix + std::string(file);
        if (line != 0)
            where += ':' + std::to_string(line);
        if (line != 0 && column != 0)
            where += ':' + std::to_string(column);
        report.findings.push_back(where + (error ? ": error: " : ": warning: ") + message);
        ++(error ? report.errors : report.warnings);
    }
};

// Line and column (from 1) of byte `offset` in `text`.
std::pair<std::uint64_t, std::uint64_t> position(std::string_view text, std::size_t offset)
{
    const std::string_view before = text.substr(0, offset);
    const std::size_t lf = before.rfind('\n');
    return {static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n')) + 1,
            offset - (lf == std::string_view::npos ? 0 : lf + 1) + 1};
}

std::string quoted(std::string_view text)
{
    return '"' + std::string(text) + '"';
}

std::string plural(std::uint64_t n, std::string_view one, std::string_view many)
{
    return std::to_string(n) + ' ' + std::string(n == 1 ? one : many);
}

bool equal_nocase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

bool is_word_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Words in `literal` (text copied as it stands) that look like one of
// `words` with underscores around it: a placeholder or marker mistyped.
void near_misses(reporter& out, std::string_view file, std::string_view text,
                 std::string_view literal, std::span<const std::string_view> words,
                 std::string_view what)
{
    const std::size_t base = static_cast<std::size_t>(literal.data() - text.data());
    for (std::size_t at = 0; at < literal.size(); ++at) {
        for (std::string_view word : words) {
            if (!equal_nocase(literal.substr(at, word.size()), word))
                continue;
            const std::size_t end = at + word.size();
            const bool underscored = (at > 0 && literal[at - 1] == '_') ||
                                     (end < literal.size() && literal[end] == '_');
            if (!underscored)
                continue;
            // The whole word, as far as the copied text reaches.
            std::size_t first = base + at, last = base + end;
            while (first > base && is_word_char(text[first - 1]))
                --first;
            while (last < base + literal.size() && is_word_char(text[last]))
                ++last;
            const auto [line, column] = position(text, first);
            out.add(false, file, line, column,
                    quoted(text.substr(first, last - first)) + " looks like " +
                        std::string(what) + " but is copied unchanged");
            at = last - base;
            break;
        }
    }
}

// A NUL byte ends a template: say how much it hides.
void template_nul(reporter& out, std::string_view file, std::string_view bytes)
{
    const std::size_t nul = bytes.find('\0');
    if (nul == std::string_view::npos)
        return;
    const auto [line, column] = position(bytes, nul);
    out.add(false, file, line, column,
            "a NUL byte ends the template here; the " +
                plural(bytes.size() - nul - 1, "byte", "bytes") + " after it are never written");
}

bool readable(reporter& out, std::string_view file, const check_file& input)
{
    if (!input.readable)
        out.add(true, file, 0, 0, "cannot be read: it " + input.why);
    return input.readable;
}

void check_script_template(reporter& out, std::string_view file, const check_file& input,
                           std::string_view kind)
{
    if (!readable(out, file, input))
        return;
    template_nul(out, file, input.bytes);
    const std::string_view text = template_text(input.bytes);
    const template_plan plan = template_compile(text);
    if (plan.pieces.size() == 1)
        out.add(false, file, 0, 0,
                "holds none of __INFILE__, __OUTFILE__, __TIMETRIM__: every " + std::string(kind) +
                    " script will be the same");
    for (const template_plan::piece& piece : plan.pieces)
        near_misses(out, file, text, piece.literal, placeholder_words, "a placeholder");
}

// Labels are matched without regard to case by the command interpreter.
bool has_encfunc_label(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        if (line.size() >= 8 && line[0] == ':' && equal_nocase(line.substr(1, 7), "ENCFUNC") &&
            (line.size() == 8 || !is_word_char(line[8])))
            return true;
        at = end + 1;
    }
    return false;
}

// The index a run gives a script of this name, if it is one.
bool script_index(std::string_view name, std::uint64_t& index)
{
    if (!name.ends_with(video_pattern.suffix) && !name.ends_with(audio_pattern.suffix))
        return false;
    const std::string_view digits = name.substr(0, name.size() - video_pattern.suffix.size());
    if (digits.size() < 6 || (digits.size() > 6 && digits[0] == '0') ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return std::from_chars(digits.data(), digits.data() + digits.size(), index).ec == std::errc{};
}

void check_list(reporter& out, const check_file& input, const job_list& list)
{
    const std::string_view text = list.text.view();
    std::unordered_map<std::string_view, std::uint64_t> first_use;
    std::size_t line_start = 0;
    for (std::uint64_t i = 0; i < list.entries.size(); ++i) {
        const list_entry& entry = list.entries[i];
        const std::uint64_t line = i + 1;
        const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
        const std::string_view line_text = text.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        const auto column = [&](std::string_view field) {
            return static_cast<std::uint64_t>(field.data() - line_text.data()) + 1;
        };

        if (const std::size_t nul = line_text.find('\0'); nul != std::string_view::npos)
            out.add(false, "list", line, nul + 1, "a NUL byte cuts this field short");
        const std::string_view fields[] = {entry.infile, entry.timetrim, entry.outfile};
        for (int f = 0; f < 3; ++f) {
            const std::string_view field = fields[f];
            if (field.starts_with(' '))
                out.add(false, "list", line, column(field),
                        std::string(field_names[f]) + " starts with a space, which stays part of it");
            if (field.ends_with(' '))
                out.add(false, "list", line, column(field) + field.size() - 1,
                        std::string(field_names[f]) + " ends with a space, which stays part of it");
        }
        const std::string_view name = entry.outfile;
        if (const std::size_t pct = name.find('%'); pct != std::string_view::npos)
            out.add(false, "list", line, column(name) + pct,
                    "output file holds '%', which the command interpreter expands in enc.bat");
        if (const std::size_t quote = name.find('"'); quote != std::string_view::npos)
            out.add(false, "list", line, column(name) + quote,
                    "output file holds '\"', which ends its quoted name in enc.bat early");
        const auto [used, fresh] = first_use.emplace(name, line);
        if (!fresh)
            out.add(false, "list", line, column(name),
                    "output file " + quoted(name) + " is also the output of line " +
                        std::to_string(used->second) + ": the later encoding overwrites the earlier");
    }

    const std::string_view raw = input.bytes;
    const std::size_t ctrl_z = raw.find('\x1A');
    if (ctrl_z != std::string_view::npos && ctrl_z + 1 < raw.size()) {
        const auto [line, column] = position(text, text.size());
        out.add(false, "list", line, column,
                "Ctrl-Z ends the list here; the " +
                    plural(raw.size() - ctrl_z - 1, "byte", "bytes") + " after it are ignored");
    }
}

void check_outputs(reporter& out, const check_folder& folder, std::uint64_t jobs)
{
    const auto written = [&](std::string_view name) {
        std::uint64_t index = 0;
        return name == "enc.bat" || (script_index(name, index) && index < jobs);
    };
    for (const std::string& name : folder.directories)
        if (written(name))
            out.add(true, name, 0, 0, "a directory has this name, so the run cannot write it");
    for (const std::string& name : folder.non_files)
        if (written(name))
            out.add(true, name, 0, 0, "is not a regular file, so the run cannot store it there");

    std::vector<std::pair<std::uint64_t, std::string>> stale;
    for (const std::string& name : folder.files) {
        std::uint64_t index = 0;
        if (script_index(name, index) && index >= jobs)
            stale.emplace_back(index, name);
    }
    if (stale.empty())
        return;
    std::sort(stale.begin(), stale.end());
    out.add(false, stale.front().second, 0, 0,
            "left from an earlier run (" + plural(stale.size(), "such script", "such scripts") +
                ", " + stale.front().second + " to " + stale.back().second +
                "): the new enc.bat will not call it");
}

std::string range(const name_pattern& pattern, std::uint64_t jobs)
{
    char first[script_name_max + 1], last[script_name_max + 1];
    script_name(first, pattern, 0);
    script_name(last, pattern, jobs - 1);
    return jobs == 1 ? std::string(first) : std::string(first) + " to " + last;
}

} // namespace

check_report check_run(const check_folder& folder)
{
    check_report report;
    reporter out{report, folder.prefix};

    job_list list;
    bool list_ok = false;
    if (readable(out, "list", folder.list)) {
        list_failure failure;
        list_ok = parse_list_bytes(copy_bytes(folder.list.bytes), list, failure);
        if (list_ok)
            check_list(out, folder.list, list);
        else
            out.add(true, "list", failure.line, failure.column, failure.reason);
    }
    check_script_template(out, "template.v.avs", folder.video, "video");
    check_script_template(out, "template.a.avs", folder.audio, "audio");

    std::uint64_t markers = 0;
    if (readable(out, "template.bat", folder.batch)) {
        template_nul(out, "template.bat", folder.batch.bytes);
        const std::string_view text = template_text(folder.batch.bytes);
        for (std::size_t at = 0; (at = text.find("__ENCFUNC__", at)) != std::string_view::npos;
             at += 11)
            ++markers;
        if (markers == 0)
            out.add(false, "template.bat", 0, 0, "holds no __ENCFUNC__ marker: enc.bat will call no job");
        if (!has_encfunc_label(text))
            out.add(false, "template.bat", 0, 0,
                    "defines no :ENCFUNC label: every call line in enc.bat will fail");
        // Text between markers is copied; mistyped markers are too.
        std::size_t at = 0;
        for (std::size_t marker; at <= text.size(); at = marker + 11) {
            marker = text.find("__ENCFUNC__", at);
            const std::size_t end = marker == std::string_view::npos ? text.size() : marker;
            static constexpr std::string_view marker_word[] = {"ENCFUNC"};
            near_misses(out, "template.bat", text, text.substr(at, end - at), marker_word,
                        "the __ENCFUNC__ marker");
            if (marker == std::string_view::npos)
                break;
        }
    }

    if (list_ok) {
        const std::uint64_t jobs = list.entries.size();
        check_outputs(out, folder, jobs);
        report.summary.push_back(folder.prefix + "list: " + plural(jobs, "job", "jobs"));
        std::string files = "a run writes " + plural(2 * jobs + 1, "file", "files") + ": ";
        if (jobs > 0)
            files += range(video_pattern, jobs) + ", " + range(audio_pattern, jobs) + ", ";
        report.summary.push_back(files + "enc.bat");
        if (folder.batch.readable)
            report.summary.push_back("enc.bat gets " + plural(markers * jobs, "call line", "call lines") +
                                     " (" + plural(markers, "marker", "markers") + " times " +
                                     plural(jobs, "job", "jobs") + ")");
    }
    report.summary.push_back(plural(report.errors, "error", "errors") + ", " +
                             plural(report.warnings, "warning", "warnings") + ": a run would " +
                             (report.errors == 0 ? "succeed" : "end with -1"));
    return report;
}
