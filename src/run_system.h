// What encprep-run asks of the system: the folder, its files, the encoder's
// process and the console. Names are UTF-8 (on Windows, bytes that are not
// UTF-8 are read in the ANSI code page, as the list's other programs would).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "run_job_rules.h"

/// Whether this system names files as Windows does.
#ifdef _WIN32
inline constexpr bool windows = true;
#else
inline constexpr bool windows = false;
#endif

/// Makes the folder that holds `batch_path` the current one; `name` gets the
/// batch file's name in it.
bool enter_folder_of(const std::string& batch_path, std::string& name);

/// Reads the regular file `path` whole, never through a link and never
/// waiting on a FIFO or device.
bool read_own_file(const std::string& path, std::string& bytes);

/// Up to `most` bytes of the regular file `path` from `offset` on, read as
/// read_own_file reads; fewer only at its end.
bool read_own_part(const std::string& path, std::uint64_t offset, std::size_t most,
                   std::string& bytes);

/// The last `most` bytes of the regular file `path` (all of a smaller
/// one), read as read_own_file reads.
bool read_own_tail(const std::string& path, std::size_t most, std::string& bytes);

/// What is at `path`, a link never followed; a lookup that fails for any
/// reason but "not there" is `other`, with the system's reason.
entry entry_at(const std::string& path);

/// What the folder `path` is, following links (a folder may be one).
entry folder_at(const std::string& path);

/// Removes the file (or link) `path`; true when it is gone.
bool remove_entry(const std::string& path);

enum class rename_result { done, missing, failed };

/// Gives `from` the name `to` unless something has that name.
rename_result rename_without_replacing(const std::string& from, const std::string& to);

/// `bytes` as the command interpreter reads a batch file's line: on
/// Windows in the console's (OEM) code page, here given back as UTF-8.
std::string as_console_reads(std::string_view bytes);

/// Whether `program` names a file that is there (a path), or may be found
/// on the PATH (a bare name).
bool program_found(const std::string& program);

/// How an encoder starts.
struct encoder_setup {
    bool below_normal = true; // below-normal priority (POSIX: nice 10)
    std::string output; // a file for its messages, made where nothing has the name;
                        // "": the console
};

/// An encoder's process and every process it starts, watched without
/// waiting for it. `words` is the program first (a .bat or .cmd runs
/// through the command interpreter); it gets no keyboard: a question it
/// asks reads the end of its input, so that no night waits for an answer.
class encoder {
public:
    encoder();
    ~encoder(); // ends whatever still runs of it
    encoder(const encoder&) = delete;
    encoder& operator=(const encoder&) = delete;

    /// Starts it; false, with `why`, when it could not be. Below normal
    /// priority on POSIX, the runner takes nice 10 first, which every
    /// process it starts inherits from the first moment.
    bool start(const std::vector<std::string>& words, const encoder_setup& setup,
               std::string& why);
    /// Whether it and every process it started have ended (a launcher's
    /// child may still write); a stop asked for goes on meanwhile.
    bool ended();
    /// How it ended, once ended() says so.
    const exit_info& end() const;
    /// The CPU seconds its processes used so far; negative where the
    /// system does not tell.
    double cpu_seconds();
    /// Asks its processes to stop, as Ctrl+C asks them, and ends them for
    /// good seconds later; `at_once`, for one that hangs, ends them now.
    void stop(bool at_once);

    struct state; // the system's handles

private:
    std::unique_ptr<state> state_;
};

/// Waits up to `ms` milliseconds, less when an encoder ends or a stop comes.
void wait_for_encoders(unsigned ms);

/// A file of the runner's own in the folder (enc.log, enc.partials),
/// appended to a whole line at a time; never opened through a link.
class log_file {
public:
    explicit log_file(const char* name = "enc.log");
    ~log_file();
    log_file(const log_file&) = delete;
    log_file& operator=(const log_file&) = delete;
    /// Appends "DATE TIME text" and a line end; false if it could not.
    bool line(std::string_view text);
    /// Appends `text` and a line end as they are.
    bool raw_line(std::string_view text);
    void close();

private:
    bool append(const std::string& bytes);
    std::intptr_t handle_;
};

/// Puts a file of the runner's own holding `bytes` at `name`, in place of
/// whatever had the name (a link is replaced itself); with no bytes, the
/// name is left free.
bool replace_own_file(const char* name, std::string_view bytes);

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
