// What the POSIX halves of the runner's system interface share.
#include "run_system_parts.h"

#include <unistd.h>

namespace run_system_parts {

const char* const line_end = "\n";

std::tm local_time(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

unsigned long process_id()
{
    return static_cast<unsigned long>(getpid());
}

std::atomic<int> stop_signal{0};
std::atomic<unsigned> ignored_at_start{0};

} // namespace run_system_parts
