// The runner's console where every system is alike; run_console_posix.cpp
// and run_console_win32.cpp hold the rest.
#include "run_console.h"

#include <chrono>
#include <thread>

#include "run_system_parts.h"

namespace run_system_parts {

std::atomic<bool> interrupt_seen{false};

} // namespace run_system_parts

bool interrupted()
{
    return run_system_parts::interrupt_seen.load();
}

double seconds_now()
{
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

void sleep_ms(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
