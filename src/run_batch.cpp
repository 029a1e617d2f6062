// enc.bat as the runner reads it (run_batch.h).
#include "run_batch.h"

#include <algorithm>

#include "batch.h"
#include "lines.h"

namespace {

// A space or TAB; any other byte, a CR included, ends a run of blanks.
bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

namespace {

// VIDEO AUDIO "OUTPUT" after the prefix of a call line, as batch_call_line
// writes it (an output name never holds a double quote); false for any
// other line that starts like one.
bool split_call_line(std::string_view line, std::string_view& video, std::string_view& audio,
                     std::string_view& output)
{
    // line_at cuts only at LF, so a CR LF line still ends in its CR here.
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    // Callers pass only lines that start with batch_call_prefix.
    const std::string_view rest = line.substr(batch_call_prefix.size());
    const std::size_t space1 = rest.find(' ');
    const std::size_t space2 =
        space1 == std::string_view::npos ? space1 : rest.find(' ', space1 + 1);
    // Both leading fields must be non-empty, then a space and a quote, with only one more quote,
    // at the very end. For rest `a.avs b.wav "x.mp4"`: space1 = 5, space2 = 11, rest[12] is the
    // quote, and the output is substr(13, 19 − 14), which is x.mp4. `""` passes with an empty
    // output.
    const bool well_formed = space1 != std::string_view::npos && space1 > 0 &&
                             space2 != std::string_view::npos && space2 > space1 + 1 &&
                             rest.size() >= space2 + 3 && rest[space2 + 1] == '"' &&
                             rest.back() == '"' && rest.find('"', space2 + 2) == rest.size() - 1;
    if (!well_formed)
        return false;
    video = rest.substr(0, space1);
    audio = rest.substr(space1 + 1, space2 - space1 - 1);
    output = rest.substr(space2 + 2, rest.size() - space2 - 3);
    return true;
}

} // namespace

bool find_call_lines(std::string_view batch, std::vector<std::uint64_t>& starts,
                     std::string& error)
{
    // Line numbers count from 1 for the error text; `starts` gets byte offsets and is appended to,
    // never cleared.
    std::uint64_t number = 1;
    std::string_view video, audio, output;
    for (std::size_t at = 0; at < batch.size(); ++number) {
        const std::string_view line = line_at(batch, at);
        if (line.starts_with(batch_call_prefix)) {
            if (!split_call_line(line, video, audio, output)) {
                error = "line " + std::to_string(number) +
                        " starts like a call line but is not one encprep writes";
                return false;
            }
            starts.push_back(at);
        }
        // Skips the LF; past a last line without LF this overshoots the end, which ends the loop.
        at += line.size() + 1;
    }
    return true;
}

// `start` must be an offset from find_call_lines: the split's result is not checked, so another
// line would yield empty fields.
run_job call_line_job(std::string_view batch, std::uint64_t start)
{
    std::string_view video, audio, output;
    split_call_line(line_at(batch, start), video, audio, output);
    return {std::string(video), std::string(audio), std::string(output)};
}

std::string_view call_line_output(std::string_view batch, std::uint64_t start)
{
    std::string_view video, audio, output;
    split_call_line(line_at(batch, start), video, audio, output);
    return output;
}

bool parse_call_lines(std::string_view batch, std::vector<run_job>& jobs, std::string& error)
{
    std::vector<std::uint64_t> starts;
    if (!find_call_lines(batch, starts, error))
        return false;
    for (const std::uint64_t start : starts)
        jobs.push_back(call_line_job(batch, start));
    return true;
}

std::string output_line_name(std::string_view script)
{
    constexpr std::string_view head = "# output: ";
    // A script ends at its first NUL; a missing head line and an empty name both give "".
    const std::string_view text = until_nul(script);
    for (std::size_t at = 0; at < text.size();) {
        std::string_view line = line_at(text, at);
        at += line.size() + 1;
        if (!line.starts_with(head))
            continue;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        return std::string(line.substr(head.size()));
    }
    return {};
}

namespace {

bool equal_letters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lower(x) == lower(y);
           });
}

std::string_view without_blanks_before(std::string_view line, std::string_view also = {})
{
    while (!line.empty() && (is_blank(line.front()) || also.find(line.front()) != also.npos))
        line.remove_prefix(1);
    return line;
}

} // namespace

// Every matching set line is read and the last one wins. `name` is compared without regard to
// letter case.
std::string batch_set_value(std::string_view batch, std::string_view name)
{
    std::string value;
    for (std::size_t at = 0; at < batch.size();) {
        std::string_view line = line_at(batch, at);
        at += line.size() + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // `@` and blanks before the command are skipped, so `@ SET X=1` counts.
        line = without_blanks_before(line, "@");
        // The blank after "set" keeps words such as setlocal out.
        if (line.size() < 4 || !equal_letters(line.substr(0, 3), "set") || !is_blank(line[3]))
            continue;
        line = without_blanks_before(line.substr(4));
        // set "NAME=VALUE": the quotes go, and what follows the last one.
        if (line.starts_with('"')) {
            line.remove_prefix(1);
            // For `"Out=a.mp4" rem` this leaves Out=a.mp4. With no closing quote, rfind gives npos
            // and the whole rest stays.
            line = line.substr(0, line.rfind('"'));
        }
        const std::size_t equals = line.find('=');
        // A line with no `=` sets nothing.
        if (equals != std::string_view::npos && equal_letters(line.substr(0, equals), name))
            value = std::string(line.substr(equals + 1));
    }
    return value;
}
