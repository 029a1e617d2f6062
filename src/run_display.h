// What the night shows: the window's title, the time left, and names and
// counts as its lines give them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// "about 1 h 05 min left" from the time the encoded jobs took, or "" before
/// one finished.
std::string time_left(double seconds_encoding, std::uint64_t encoded, std::uint64_t remaining);

/// The window's title while job `index` of `total` runs: "Job 3 of 5: NAME",
/// and once a job was encoded, the time left for it and the jobs after it.
std::string job_title(std::uint64_t index, std::uint64_t total, std::string_view name,
                      double seconds_encoding, std::uint64_t encoded);

/// `text` in double quotes, as the night's lines show a name.
inline std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

/// "1 job", "2 jobs".
inline std::string plural(std::uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}
