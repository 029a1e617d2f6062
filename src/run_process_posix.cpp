// run_process.h on POSIX systems: process groups, a child subreaper's
// wait, nice 10.
#include "run_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run_console.h"
#include "run_files.h"
#include "run_system_parts.h"

extern char** environ;

using run_system_parts::ignored_at_start;
using run_system_parts::stop_signal;

bool program_found(const std::string& program)
{
    if (program.find('/') == std::string::npos)
        return true;
    struct stat st{};
    return stat(program.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace {

// Below normal priority: nice 10, taken by the runner itself so that the
// encoder and all it starts have it from their first moment; a runner
// started nicer keeps its own.
void lower_priority()
{
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && now < 10)
        setpriority(PRIO_PROCESS, 0, 10);
}

// Starts `words` with no keyboard, its signals and mask at their defaults,
// in a process group of its own, so that a stop reaches every process it
// starts; its output to `output` when that is a descriptor. The system's
// error, or 0.
int spawn_encoder(const std::vector<std::string>& words, int output, pid_t& pid)
{
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigemptyset(&none);
    // What the runner ignores for itself goes back to its default; what was
    // ignored before it started stays so.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        if ((ignored_at_start & (1u << signal)) == 0)
            sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none); // the runner holds SIGCHLD back
    posix_spawnattr_setpgroup(&attributes, 0);
    const short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setflags(&attributes, flags);
    // A question reads the end of /dev/null rather than wait until morning.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&files, output, 1);
        posix_spawn_file_actions_adddup2(&files, output, 2);
    }
    const int error = posix_spawnp(&pid, argv[0], &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return error;
}

double seconds_of(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The CPU seconds that the processes of group `group` still in /proc used,
// with what their ended children used; negative without /proc.
double group_cpu_seconds(pid_t group)
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return -1;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    unsigned long long ticks = 0;
    while (const dirent* item = readdir(proc)) {
        if (item->d_name[0] < '1' || item->d_name[0] > '9')
            continue;
        std::string stat;
        if (!read_own_file(std::string("/proc/") + item->d_name + "/stat", stat))
            continue;
        // After the name in parentheses, which may hold anything: state,
        // parent, group, ..., then user, system and children's times.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long parent = 0, in_group = 0;
        unsigned long long user = 0, system = 0, c_user = 0, c_system = 0;
        if (std::sscanf(stat.c_str() + close + 1,
                        " %c %ld %ld %*s %*s %*s %*s %*s %*s %*s %*s %llu %llu %llu %llu", &state,
                        &parent, &in_group, &user, &system, &c_user, &c_system) == 7 &&
            in_group == group)
            ticks += user + system + c_user + c_system;
    }
    closedir(proc);
    return static_cast<double>(ticks) / tick;
}

} // namespace

struct encoder::state {
    pid_t pid = 0;
    bool leader_ended = false, gone = false;
    exit_info end;
    double reaped_cpu = 0; // of the processes of the group reaped here
    int sent = 0;          // 1: the stop signal, 2: SIGTERM, 3: SIGKILL
    double stopping = 0;

    // A stop asked for: SIGTERM 3 s after the stop signal, SIGKILL 6 s after.
    void escalate()
    {
        const double waited = sent == 0 ? 0 : seconds_now() - stopping;
        if ((sent == 1 && waited >= 3) || (sent == 2 && waited >= 6))
            kill(-pid, ++sent == 2 ? SIGTERM : SIGKILL);
    }
};

encoder::encoder() : state_(std::make_unique<state>()) {}

encoder::~encoder()
{
    if (state_->pid != 0 && !state_->gone) {
        kill(-state_->pid, SIGKILL);
        while (!ended())
            sleep_ms(10);
    }
}

bool encoder::start(const std::vector<std::string>& words, const encoder_setup& setup,
                    std::string& why)
{
    int output = -1;
    if (!setup.output.empty()) {
        output = open(setup.output.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (output < 0) {
            why = "cannot make \"" + setup.output + "\" for the encoder's messages: " +
                  std::strerror(errno);
            return false;
        }
    }
    if (setup.below_normal)
        lower_priority();
    const int error = spawn_encoder(words, output, state_->pid);
    if (output >= 0)
        close(output);
    if (error != 0) {
        state_->pid = 0;
        state_->end.started = false;
        state_->end.code = static_cast<std::uint32_t>(error);
        why = describe_end(state_->end, false);
        return false;
    }
    return true;
}

bool encoder::ended()
{
    state& s = *state_;
    if (s.gone || s.pid == 0)
        return true;
    s.escalate();
    // Children it leaves are this process's to reap (a subreaper), so the
    // group's end is seen when nothing of it is left.
    for (;;) {
        int status = 0;
        rusage use{};
        const pid_t got = wait4(-s.pid, &status, WNOHANG, &use);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            return false;
        if (got < 0) { // ECHILD: nothing of the group is left
            s.gone = true;
            if (!s.leader_ended) {
                s.end.started = false;
                s.end.code = static_cast<std::uint32_t>(ECHILD);
            }
            return true;
        }
        s.reaped_cpu += seconds_of(use.ru_utime) + seconds_of(use.ru_stime);
        if (got == s.pid) {
            s.leader_ended = true;
            if (WIFSIGNALED(status))
                s.end.signal = WTERMSIG(status);
            else
                s.end.code = static_cast<std::uint32_t>(WEXITSTATUS(status));
        }
    }
}

const exit_info& encoder::end() const
{
    return state_->end;
}

double encoder::cpu_seconds()
{
    const double running = group_cpu_seconds(state_->pid);
    return running < 0 ? running : running + state_->reaped_cpu;
}

void encoder::stop(bool at_once)
{
    state& s = *state_;
    if (s.pid == 0 || s.gone || (s.sent != 0 && !at_once) || s.sent >= 2)
        return;
    if (at_once) {
        // Hung: told to end, and ended 3 s later if it does not.
        kill(-s.pid, SIGTERM);
        s.sent = 2;
        s.stopping = seconds_now() - 3;
        return;
    }
    kill(-s.pid, stop_signal.load() != 0 ? stop_signal.load() : SIGINT);
    s.sent = 1;
    s.stopping = seconds_now();
}

void wait_for_encoders(unsigned ms)
{
    // SIGCHLD is held back for the night: it waits here, and a stop
    // signal's handler ends the wait.
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    const timespec most{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    sigtimedwait(&child, nullptr, &most);
}
