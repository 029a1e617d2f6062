// The text of the runner's records (run_records.h).
#include "run_records.h"

#include <algorithm>

bool night_ended(std::string_view log_tail)
{
    // Line ends after the last line are dropped first, so a log that ends in "\r\n" is judged by
    // its last written line rather than by an empty one.
    while (!log_tail.empty() && (log_tail.back() == '\n' || log_tail.back() == '\r'))
        log_tail.remove_suffix(1);
    if (log_tail.empty())
        return true; // no night yet
    // With no newline left, the whole tail is that one line.
    const std::size_t start = log_tail.rfind('\n');
    std::string_view last = log_tail.substr(start == std::string_view::npos ? 0 : start + 1);
    // Each log line starts with a 20-character "DATE TIME " stamp, as log_file::line writes it; a
    // shorter line is emptied and matches no ending.
    last.remove_prefix(std::min<std::size_t>(last.size(), 20)); // "2026-12-13 09:00:00 "
    // Only these four openings count as the end of a night; any other last line means the night
    // was cut short.
    for (const std::string_view end : {"the night ends: ", "no job ran: ", "shutdown in ",
                                       "the shutdown could not be started"})
        if (last.starts_with(end))
            return true;
    return false;
}

std::vector<std::string> partials_of(std::string_view journal)
{
    std::vector<std::string> names;
    while (!journal.empty()) {
        std::size_t end = journal.find('\n');
        std::string_view line = journal.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A line that a power cut filled with NUL bytes names nothing.
        if (!line.empty() && line.find('\0') == std::string_view::npos)
            names.emplace_back(line);
        // The last line needs no newline: npos takes the rest of the journal and ends the loop.
        journal.remove_prefix(end == std::string_view::npos ? journal.size() : end + 1);
    }
    return names;
}
