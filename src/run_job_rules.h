// A job's life as decisions, apart from the system: what stands in the way
// of its start, how long a rename waits, and how its encoder's end reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// What is at a name, a link never followed.
enum class entry_kind {
    none,       // nothing: the system said the name is not there
    file,       // a file with something in it
    empty_file, // a file of 0 bytes
    folder,
    link,
    other, // something else, or a lookup that failed: `why` says which
};

/// What a lookup found.
struct entry {
    entry_kind kind = entry_kind::none;
    std::string why;        // for `other`: the system's answer
    std::uint64_t size = 0; // of a file
};

inline bool is_file(entry_kind kind)
{
    return kind == entry_kind::file || kind == entry_kind::empty_file;
}

/// What to do with a job before starting its encoder.
enum class job_start {
    encode,        // nothing in the way
    encode_afresh, // remove the partial an earlier night left, then encode
    skip,          // the output is there
    fail,          // something else has the output's or the partial's name
};

struct start_decision {
    job_start start;
    std::string why; // for `fail`
};

/// Only an output that is there as a file with something in it is skipped;
/// anything else at its name, or a lookup that failed, fails the job. A
/// file at the partial's name is removed only when the runner made it
/// (`partial_ours`).
start_decision decide_start(const entry& final_entry, const entry& partial_entry,
                            std::string_view partial, bool partial_ours);

/// The folder an output is written to, as its name gives it ("" for the
/// current folder; a root keeps its separator: "C:\", "/").
std::string output_folder(std::string_view final_name, bool windows);

/// Why an output cannot be written to the folder `folder`, as a lookup that
/// follows links found it, or "".
std::string folder_problem(const entry& found, std::string_view folder);

/// How long to wait before the rename try numbered `attempt` (from 1), in
/// milliseconds; 0 once it is time to give up.
unsigned rename_delay_ms(unsigned attempt);

/// How an encoder ended.
struct exit_info {
    bool started = true;
    std::uint32_t code = 0; // the exit status, or the system's error when not started
    int signal = 0;         // POSIX: the signal that ended it
};

/// "the encoder ended with 7", "... was ended by signal 11", ...
std::string describe_end(const exit_info& end, bool windows);
