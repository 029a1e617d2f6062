// The text of the runner's records: whether enc.log's last night ended,
// and the names that enc.partials holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// Whether the last night that `log_tail` (the end of enc.log) tells of
/// ended with its summary or a refusal, rather than being cut short.
bool night_ended(std::string_view log_tail);

/// The partial outputs an earlier night's runner started, one a line as
/// enc.partials holds them; a line with a NUL byte names none.
std::vector<std::string> partials_of(std::string_view journal);
