// encprep-run's decisions, apart from the system: bytes and names in,
// decisions and bytes out, the same on every system so that the Linux
// tests cover the Windows rules too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// One job as a call line of the batch names it.
struct run_job {
    std::string video, audio, output;
};

/// The jobs of a batch file: every line that starts with the call-line
/// prefix, in order. False, with `error` saying which line, when such a
/// line is not in the form encprep writes.
bool parse_call_lines(std::string_view batch, std::vector<run_job>& jobs, std::string& error);

/// The same, held small for a night of a million jobs: where each call
/// line starts in `batch`, 8 bytes a job; the job itself is read from its
/// line when it runs.
bool find_call_lines(std::string_view batch, std::vector<std::uint64_t>& starts,
                     std::string& error);

/// The job, and its output's name, of the call line at `start` (one that
/// find_call_lines found).
run_job call_line_job(std::string_view batch, std::uint64_t start);
std::string_view call_line_output(std::string_view batch, std::uint64_t start);

/// The name a video script's "# output: NAME" line gives, byte for byte;
/// empty when it has none.
std::string output_line_name(std::string_view script);

/// NAME.partial.EXT beside NAME.EXT (EXT from the last dot of the last path
/// component; "plain name" gets "plain name.partial"). `windows`: a
/// backslash separates path components too.
std::string partial_name(std::string_view final_name, bool windows);

/// The encoder's path without the blanks and double quotes pasted around it.
std::string clean_program(std::string_view program);

/// The value the last `set "NAME=VALUE"` (or `set NAME=VALUE`) line of
/// `batch` gives NAME, as its bytes stand; "" when none does. Case does not
/// matter, as in the command interpreter.
std::string batch_set_value(std::string_view batch, std::string_view name);

/// The names a command template's placeholders stand for.
struct job_names {
    std::string video, audio, output /* the partial */, final_name;
};

/// `words` with every {video}, {audio}, {output} and {final} replaced; any
/// other text stays as it is.
std::vector<std::string> expand_command(const std::vector<std::string>& words,
                                        const job_names& names);

/// Whether a command template writes somewhere the runner knows of.
bool names_output(const std::vector<std::string>& words);

/// One argument quoted so that the C runtime's command-line parser gives it
/// back unchanged.
std::string quote_for_crt(std::string_view arg);

/// The command line CreateProcess gets for `words` (the program first).
std::string crt_command_line(const std::vector<std::string>& words);

/// Whether `program` is run by the command interpreter (.bat or .cmd).
bool is_batch_program(std::string_view program);

/// Whether `program` is a Windows shortcut (.lnk), which is no program.
bool is_shortcut(std::string_view program);

/// Whether the last night that `log_tail` (the end of enc.log) tells of
/// ended with its summary or a refusal, rather than being cut short.
bool night_ended(std::string_view log_tail);

/// What the interpreter cannot pass on unchanged, or "" when `arg` is safe:
/// inside double quotes it still expands %, and a double quote, a line end
/// or a backslash before the closing quote changes where an argument ends
/// for the program the batch file hands it to.
std::string cmd_unsafe(std::string_view arg);

/// The arguments cmd.exe gets to run the batch program `words[0]` with
/// `words`: /d /v:off /s /c ""PROGRAM" "ARG" ...". The caller has checked
/// every word with cmd_unsafe.
std::string cmd_command_line(const std::vector<std::string>& words);

/// A Windows command line split into words as the C runtime splits it,
/// except the word after "--" (the encoder), where a run of double quotes
/// counts as one: a path pasted with its quotes into quotes stays whole.
std::vector<std::string> split_command_line(std::string_view line);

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

/// The names of a set, as the system compares them, kept as sorted hashes:
/// a few bytes each. A rare false "in" makes the runner refuse a job, never
/// touch a file.
struct name_set {
    bool windows = false;
    std::vector<std::uint64_t> hashes;
};

/// Adds a name; `seal` readies the set for may_hold once all are in.
void add_name(name_set& set, std::string_view name);
void seal(name_set& set);
name_set make_name_set(const std::vector<std::string_view>& names, bool windows);
bool may_hold(const name_set& set, std::string_view name);

/// The partial outputs an earlier night's runner started, one a line as
/// enc.partials holds them.
std::vector<std::string> partials_of(std::string_view journal);

/// For each job, 0, or the number (from 1) of the first earlier job that
/// writes the same output, names compared as the system compares them: on
/// Windows without regard to case, '/' as '\\', trailing dots and blanks
/// dropped.
std::vector<std::uint64_t> same_output_as(const std::vector<std::string_view>& outputs,
                                          bool windows);
std::vector<std::uint64_t>
same_output_as(std::uint64_t jobs, const std::function<std::string_view(std::uint64_t)>& output,
               bool windows);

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

/// "about 1 h 05 min left" from the time the encoded jobs took, or "" before
/// one finished.
std::string time_left(double seconds_encoding, std::uint64_t encoded, std::uint64_t remaining);

/// The window's title while job `index` of `total` runs: "Job 3 of 5: NAME",
/// and once a job was encoded, the time left for it and the jobs after it.
std::string job_title(std::uint64_t index, std::uint64_t total, std::string_view name,
                      double seconds_encoding, std::uint64_t encoded);

/// Whether a console's owning command interpreter, started with
/// `command_line`, closes the window when its batch ends (cmd /c, as a
/// double-click starts one) rather than staying open (cmd /k, a prompt).
bool closes_window(std::string_view command_line);

/// The most encodes a night runs at once.
constexpr unsigned max_parallel = 32;

/// The command line, as the runner takes it.
struct run_options {
    bool help = false, version = false, shutdown = false;
    bool one_job = false; // --job VIDEO AUDIO OUTPUT: that job alone
    run_job job;
    unsigned parallel = 1;        // --parallel N: encodes at once
    bool normal_priority = false; // --priority normal; else below normal
    double stall_minutes = 30;    // --stall MINUTES without progress; 0: never
    std::string batch;
    std::vector<std::string> command; // after "--"
    std::string error;                // a usage error, when not empty
};

run_options parse_run_options(const std::vector<std::string>& args);

/// The output's name without its folder, for the window title.
std::string base_name(std::string_view path, bool windows);
