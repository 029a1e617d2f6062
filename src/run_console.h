// The runner's console and computer: lines and the window's title, Ctrl+C,
// the clock, a key at the end, and the shutdown after the night.
// Names are UTF-8 (on Windows, bytes that are not UTF-8 are read in the
// ANSI code page, as the list's other programs would).
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The program's arguments after its name, as UTF-8 (on Windows its own
/// split of the UTF-16 command line: every name arrives whole, and quotes
/// pasted around the encoder's path do not split it).
std::vector<std::string> program_arguments(int argc, char** argv);

/// `bytes` as the command interpreter reads a batch file's line: on
/// Windows in the console's (OEM) code page, here given back as UTF-8.
std::string as_console_reads(std::string_view bytes);

/// Prints a line (UTF-8) on standard output, or on standard error.
void say(std::string_view text);
void complain(std::string_view text);

void set_title(std::string_view text);

/// Seconds on a clock that only goes forward.
double seconds_now();

void sleep_ms(unsigned ms);

/// The console for the night: the computer kept awake, QuickEdit off (a
/// click would freeze the encoder's output), Ctrl+C noted rather than
/// ending the runner. The destructor puts back what it changed.
class night_console {
public:
    night_console();
    ~night_console();
    night_console(const night_console&) = delete;
    night_console& operator=(const night_console&) = delete;

private:
    // What it changed, to be put back: Windows the console's input mode,
    // POSIX whether SIGCHLD was let through.
    unsigned long saved_ = 0;
    bool changed_ = false;
};

/// Whether Ctrl+C (or Ctrl+Break), or on POSIX SIGTERM or SIGHUP, came
/// since the night began, and which: "Ctrl+C", "SIGTERM", ...
bool interrupted();
std::string stop_cause();

/// Whether the runner has a console window of its own: started from
/// Explorer, as a double-click starts a program, not by enc.bat.
bool own_window();

/// Whether the console window closes when the runner ends (a double-click
/// started it) and nobody could read what it said: then it waits for a key.
bool window_closes_after();
void wait_for_key();

/// Asks the system to shut down in five minutes; false if it could not.
bool start_shutdown();
