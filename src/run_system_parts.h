// What the Windows and POSIX halves of run_system share with the part
// common to both.
#pragma once

#include <atomic>
#include <ctime>

namespace run_system_parts {

/// Set by Ctrl+C (or a signal to end) since the night began.
extern std::atomic<bool> interrupt_seen;

/// How the system ends a line of a file of the runner's own.
extern const char* const line_end;

std::tm local_time(std::time_t when);
unsigned long process_id();

} // namespace run_system_parts
