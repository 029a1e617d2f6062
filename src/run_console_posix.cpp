// run_console.h on POSIX systems: signals, a terminal's title, shutdown -h.
#include "run_console.h"

#include <cerrno>
#include <csignal>

#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <unistd.h>

#include "run_process.h"
#include "run_system_parts.h"

using run_system_parts::ignored_at_start;
using run_system_parts::interrupt_seen;
using run_system_parts::stop_signal;

namespace {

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

std::vector<std::string> program_arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::string as_console_reads(std::string_view bytes)
{
    return std::string(bytes);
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
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction found{};
        if (sigaction(signal, nullptr, &found) == 0 && found.sa_handler == SIG_IGN)
            ignored_at_start |= 1u << signal;
    }
    struct sigaction action{};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait ends to pass it on. SIGHUP: the terminal closed;
    // one ignored as the night began (nohup) stays ignored.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        if ((ignored_at_start & (1u << signal)) == 0)
            sigaction(signal, &action, nullptr);
    // A window that nobody reads any more (a pager closed, "| head") fails
    // a line; the night goes on, and enc.log has it all.
    std::signal(SIGPIPE, SIG_IGN);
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
