// The runner's system interface on Linux (POSIX): process groups, a child
// subreaper, signals.
#include "run_system.h"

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
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <unistd.h>

#include "platform.h"
#include "run_system_parts.h"

extern char** environ;

using run_system_parts::interrupt_seen;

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

} // namespace run_system_parts

namespace {

// The signal that stops the night, passed on to the encoder's group.
std::atomic<int> stop_signal{0};

void on_interrupt(int signal)
{
    stop_signal = signal;
    interrupt_seen = true;
}

void write_fd(int fd, std::string_view text)
{
    std::string line(text);
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = write(fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

bool enter_folder_of(const std::string& batch_path, std::string& name)
{
    const std::size_t slash = batch_path.rfind('/');
    name = batch_path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (slash == std::string::npos)
        return true;
    const std::string folder = slash == 0 ? "/" : batch_path.substr(0, slash);
    return chdir(folder.c_str()) == 0;
}

bool read_own_part(const std::string& path, std::uint64_t offset, std::size_t most,
                   std::string& bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bytes.assign(ok ? most : 0, '\0');
    std::size_t got = 0;
    while (ok && got < most) {
        const ssize_t n = pread(fd, bytes.data() + got, most - got,
                                static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n >= 0;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(ok ? got : 0);
    close(fd);
    return ok;
}

bool read_own_tail(const std::string& path, std::size_t most, std::string& bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const off_t size = ok ? st.st_size : 0;
    const off_t from = size > static_cast<off_t>(most) ? size - static_cast<off_t>(most) : 0;
    bytes.assign(static_cast<std::size_t>(size - from), '\0');
    std::size_t got = 0;
    while (ok && got < bytes.size()) {
        const ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got,
                                from + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    close(fd);
    return ok;
}

bool read_own_file(const std::string& path, std::string& bytes)
{
    // O_NOFOLLOW: never through a link; O_NONBLOCK: a FIFO is not waited on.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bytes.clear();
    // Read into room for its size: no growing copy of a large enc.bat.
    if (ok)
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    while (ok) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    return ok;
}

namespace {

// What a stat or lstat found, or why it found nothing.
entry entry_of(int result, const struct stat& st)
{
    if (result != 0) {
        // ENOTDIR: a folder of the path is a file, which the output
        // folder's lookup names.
        if (errno == ENOENT || errno == ENOTDIR)
            return {entry_kind::none, {}};
        return {entry_kind::other, std::strerror(errno)};
    }
    if (S_ISLNK(st.st_mode))
        return {entry_kind::link, {}};
    if (S_ISDIR(st.st_mode))
        return {entry_kind::folder, {}};
    if (!S_ISREG(st.st_mode))
        return {entry_kind::other, "it is neither a file nor a folder"};
    const auto size = static_cast<std::uint64_t>(st.st_size);
    return {size == 0 ? entry_kind::empty_file : entry_kind::file, {}, size};
}

} // namespace

entry entry_at(const std::string& path)
{
    struct stat st{};
    const int result = lstat(path.c_str(), &st);
    return entry_of(result, st);
}

entry folder_at(const std::string& path)
{
    struct stat st{};
    const int result = stat(path.c_str(), &st);
    return entry_of(result, st);
}

bool remove_entry(const std::string& path)
{
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

rename_result rename_without_replacing(const std::string& from, const std::string& to)
{
    // A second name first, so that nothing that took the final name since
    // is replaced; then the partial name goes.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return rename_result::done;
    }
    if (errno == ENOENT) {
        struct stat st{};
        if (lstat(from.c_str(), &st) != 0)
            return rename_result::missing;
        return rename_result::failed;
    }
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == EXDEV) {
        // A file system without hard links: rename, where nothing has the name.
        struct stat st{};
        if (lstat(to.c_str(), &st) == 0 || errno != ENOENT)
            return rename_result::failed;
        return rename(from.c_str(), to.c_str()) == 0 ? rename_result::done : rename_result::failed;
    }
    return rename_result::failed;
}

std::string as_console_reads(std::string_view bytes)
{
    return std::string(bytes);
}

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
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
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

log_file::log_file(const char* name)
{
    handle_ = open(name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat st{};
    // A hard link's other name would get the lines too: no log then.
    if (handle_ >= 0 && (fstat(static_cast<int>(handle_), &st) != 0 || !S_ISREG(st.st_mode) ||
                         st.st_nlink > 1)) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

void log_file::close()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
    handle_ = -1;
}

bool log_file::append(const std::string& bytes)
{
    if (handle_ < 0)
        return false;
    // One write a line: O_APPEND puts it whole at the end.
    const ssize_t written = write(static_cast<int>(handle_), bytes.data(), bytes.size());
    return written == static_cast<ssize_t>(bytes.size());
}

void say(std::string_view text)
{
    write_fd(1, text);
}

void complain(std::string_view text)
{
    write_fd(2, text);
}

void set_title(std::string_view text)
{
    if (!isatty(1))
        return;
    std::string sequence = "\033]0;";
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            sequence += c;
    sequence += '\a';
    [[maybe_unused]] const ssize_t written = write(1, sequence.data(), sequence.size());
}

night_console::night_console()
{
    struct sigaction action{};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait ends to pass it on. SIGHUP: the terminal closed.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
#ifdef __linux__
    // What an encoder leaves running becomes this process's child, so the
    // wait for its group sees it end.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
    // Held back, so that the wait for encoders takes it when it comes.
    sigset_t child, before;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    changed_ = sigprocmask(SIG_BLOCK, &child, &before) == 0;
    saved_ = changed_ && sigismember(&before, SIGCHLD) == 1;
}

night_console::~night_console()
{
    if (!changed_ || saved_ != 0)
        return;
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_UNBLOCK, &child, nullptr);
}

bool own_window()
{
    return false; // a terminal's programs share it
}

std::string stop_cause()
{
    const int signal = stop_signal.load();
    if (signal == SIGTERM)
        return "SIGTERM";
    return signal == SIGHUP ? "SIGHUP (its terminal closed)" : "Ctrl+C";
}

bool window_closes_after()
{
    return false; // a terminal outlives the programs in it
}

void wait_for_key() {}

bool start_shutdown()
{
    encoder shutdown;
    std::string why;
    encoder_setup setup;
    setup.below_normal = false;
    if (!shutdown.start({"shutdown", "-h", "+5"}, setup, why))
        return false;
    while (!shutdown.ended())
        wait_for_encoders(100);
    return shutdown.end().started && shutdown.end().signal == 0 && shutdown.end().code == 0;
}
