#include "check.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "batch.h"
#include "check_parts.h"
#include "platform.h"
#include "template.h"

void reporter::add(file_rank rank, bool error, std::string_view file, std::uint64_t line,
                   std::uint64_t column, const std::string& message)
{
    std::string where = prefix + std::string(file);
    if (line != 0)
        where += ':' + std::to_string(line);
    if (line != 0 && column != 0)
        where += ':' + std::to_string(column);
    found.push_back({rank, line, column, where + (error ? ": error: " : ": warning: ") + message});
    ++(error ? report.errors : report.warnings);
}

void reporter::finish()
{
    std::stable_sort(found.begin(), found.end(), [](const finding& a, const finding& b) {
        return std::tie(a.rank, a.line, a.column) < std::tie(b.rank, b.line, b.column);
    });
    for (finding& f : found)
        report.findings.push_back(std::move(f.text));
    found.clear();
}

std::pair<std::uint64_t, std::uint64_t> position(std::string_view text, std::size_t offset,
                                                 text_encoding encoding)
{
    const std::string_view before = text.substr(0, offset);
    const std::size_t lf = before.rfind('\n');
    const std::size_t line_start = lf == std::string_view::npos ? 0 : lf + 1;
    return {static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n')) + 1,
            text_length(before.substr(line_start), encoding) + 1};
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

namespace {

std::string range(const name_pattern& pattern, std::uint64_t jobs)
{
    char first[script_name_max + 1], last[script_name_max + 1];
    script_name(first, pattern, 0);
    script_name(last, pattern, jobs - 1);
    return jobs == 1 ? std::string(first) : std::string(first) + " to " + last;
}

// The parser counts bytes; in a UTF-8 list the column counts characters, and
// a line too long says both.
void list_failed(reporter& out, std::string_view text, const list_failure& failure,
                 text_encoding encoding)
{
    std::size_t start = 0;
    for (std::uint64_t line = 1; line < failure.line; ++line)
        start = text.find('\n', start) + 1;
    const std::string_view line = text.substr(start, text.find('\n', start) - start);
    std::uint64_t column = failure.column;
    if (column != 0)
        column = text_length(line.substr(0, column - 1), encoding) + 1;
    std::string reason = failure.reason;
    if (const std::size_t at = reason.find(", at most");
        encoding == text_encoding::utf8 && reason.starts_with("line too long"))
        reason.insert(at, " (" + std::to_string(text_length(line, encoding)) +
                              " characters in UTF-8)");
    out.add(reporter::list_rank, true, "list", failure.line, column, reason);
}

} // namespace

check_report check_run(const check_folder& folder)
{
    check_report report;
    reporter out{report, folder.prefix, {}};

    // The batch template first: what it does decides how the list's names
    // arrive. Its findings still print after the list's.
    const batch_facts batch = check_batch_template(out, folder);
    check_script_template(out, reporter::video_rank, "template.v.avs", folder, folder.video,
                          "video");
    check_script_template(out, reporter::audio_rank, "template.a.avs", folder, folder.audio,
                          "audio");

    job_list list;
    bool list_ok = false;
    encoding_guess encoding;
    if (check_readable(out, reporter::list_rank, "list", folder, folder.list)) {
        encoding = guess_encoding(folder.list.bytes);
        list_failure failure;
        list_ok = parse_list_bytes(copy_bytes(folder.list.bytes), list, failure);
        check_list_bytes(out, folder.list, list.text.view(), encoding);
        if (list_ok)
            check_list(out, folder, list, encoding, batch);
        else
            list_failed(out, list.text.view(), failure, encoding.encoding);
    }

    if (list_ok) {
        const std::uint64_t jobs = list.entries.size();
        check_outputs(out, folder, jobs);
        report.summary.push_back(folder.prefix + "list: " + plural(jobs, "job", "jobs") + ", " +
                                 std::string(encoding_name(encoding)));
        std::string files = "a run writes " + plural(2 * jobs + 1, "file", "files") + ": ";
        if (jobs > 0)
            files += range(video_pattern, jobs) + ", " + range(audio_pattern, jobs) + ", ";
        report.summary.push_back(files + "enc.bat");
        if (batch.readable)
            report.summary.push_back(
                "enc.bat gets " + plural(batch.markers * jobs, "call line", "call lines") + " (" +
                plural(batch.markers, "marker", "markers") + " times " +
                plural(jobs, "job", "jobs") + ")");
    }
    out.finish();
    report.summary.push_back(plural(report.errors, "error", "errors") + ", " +
                             plural(report.warnings, "warning", "warnings") + ": a run would " +
                             (report.errors == 0 ? "succeed" : "end with -1"));
    return report;
}
