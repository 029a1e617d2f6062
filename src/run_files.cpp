// The runner's files where every system is alike; run_files_posix.cpp and
// run_files_win32.cpp hold the rest.
#include "run_files.h"

#include <ctime>
#include <string>

#include "platform.h"
#include "run_system_parts.h"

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
