// What the parts of the runner's system interface share (run_files,
// run_process, run_console), each system's halves and the common parts.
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

/// POSIX: the signal that stops the night, passed on to the encoder's group.
extern std::atomic<int> stop_signal;

/// POSIX: the signals found ignored as the night began (bit 1 << signal),
/// as nohup leaves SIGHUP: they stay ignored, for the encoders too.
extern std::atomic<unsigned> ignored_at_start;

} // namespace run_system_parts
