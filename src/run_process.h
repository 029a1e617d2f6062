// The encoder's process and every process it starts: started with no
// keyboard, watched without waiting, stopped as Ctrl+C stops it.
// Names are UTF-8 (on Windows, bytes that are not UTF-8 are read in the
// ANSI code page, as the list's other programs would).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "run_job_rules.h"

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
