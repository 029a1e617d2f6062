// The part of the runner's system interface that is the same everywhere;
// run_system_win32.cpp and run_system_posix.cpp hold the rest.
#include "run_system.h"

#include <chrono>
#include <string>
#include <thread>

#include "platform.h"
#include "run_system_parts.h"

namespace run_system_parts {

std::atomic<bool> interrupt_seen{false};

} // namespace run_system_parts

using run_system_parts::line_end;

namespace {

std::string stamped(std::string_view text)
{
    const std::tm local = run_system_parts::local_time(std::time(nullptr));
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S ", &local);
    std::string line = when;
    line += text;
    line += line_end;
    return line;
}

} // namespace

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

log_file::~log_file()
{
    close();
}

bool log_file::line(std::string_view text)
{
    return append(stamped(text));
}

bool log_file::raw_line(std::string_view text)
{
    std::string bytes(text);
    bytes += line_end;
    return append(bytes);
}

bool replace_own_file(const char* name, std::string_view bytes)
{
    // Written beside it and renamed over it: whatever had the name, a link
    // too, is replaced itself and nothing is written through it. A name no
    // file of the user's has.
    const std::string fresh = std::string(name) + ".encprep-run-" +
                              std::to_string(run_system_parts::process_id()) + ".tmp";
    if (!write_whole_file(fresh.c_str(), bytes) || !replace_file(fresh.c_str(), name)) {
        remove_file(fresh.c_str());
        return false;
    }
    if (bytes.empty())
        remove_file(name); // the run's own file now, not a link
    return true;
}
