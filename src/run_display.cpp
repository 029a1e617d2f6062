// What the night shows (run_display.h).
#include "run_display.h"

std::string time_left(double seconds_encoding, std::uint64_t encoded, std::uint64_t remaining)
{
    // No estimate before any job has finished, and none once no jobs remain.
    if (encoded == 0 || remaining == 0)
        return {};
    // Average seconds per encoded job times the jobs still to do: 600 s over 2 jobs with 3
    // remaining gives 900 s.
    const double left = seconds_encoding / static_cast<double>(encoded) *
                        static_cast<double>(remaining);
    // Rounds to the nearest minute, so 900 s is 15 min and anything under 30 s becomes 0.
    const auto minutes = static_cast<std::uint64_t>(left / 60.0 + 0.5);
    if (minutes == 0)
        return "under a minute left";
    if (minutes < 60)
        return "about " + std::to_string(minutes) + " min left";
    // The minutes past the hour are padded to two digits, so 65 minutes reads "1 h 05 min".
    const std::uint64_t rest = minutes % 60;
    return "about " + std::to_string(minutes / 60) + " h " + (rest < 10 ? "0" : "") +
           std::to_string(rest) + " min left";
}

std::string job_title(std::uint64_t index, std::uint64_t total, std::string_view name,
                      double seconds_encoding, std::uint64_t encoded)
{
    // Index counts from 1 up to total, so job 3 of 5 estimates for 3 jobs.
    std::string title = "Job ";
    title += std::to_string(index);
    title += " of ";
    title += std::to_string(total);
    title += ": ";
    title += name;
    // The job that starts now is still to be done.
    if (const std::string left = time_left(seconds_encoding, encoded, total - index + 1);
        !left.empty())
        title += " - " + left;
    return title;
}
