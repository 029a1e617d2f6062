// encprep-run BATCH -- ENCODER ARGS...: runs the jobs of an enc.bat that
// encprep wrote, one encoder process per call line, with the folder locked
// for the whole night. Status 0: every job done or already there; 1: a job
// failed or did not run; 2: nothing ran (usage, the lock, a batch that is
// not what the list gives now).
#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "expected_batch.h"
#include "job_list.h"
#include "lines.h"
#include "platform.h"
#include "run_batch.h"
#include "run_command.h"
#include "run_display.h"
#include "run_job_rules.h"
#include "run_names.h"
#include "run_options.h"
#include "run_records.h"
#include "run_schedule.h"
#include "run_system.h"

namespace {

#ifdef _WIN32
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif

constexpr const char* usage =
    "usage: encprep-run [OPTIONS] BATCH -- ENCODER [ARGUMENTS...]\n"
    "       encprep-run BATCH --job VIDEO AUDIO OUTPUT -- ENCODER [ARGUMENTS...]\n"
    "Runs the jobs of BATCH (the enc.bat that encprep wrote) in its folder, in\n"
    "list order: ENCODER with ARGUMENTS, where {video}, {audio}, {output} and\n"
    "{final} stand for the job's video script, audio script, the name to encode to\n"
    "(NAME.partial.EXT) and the output's name. A job encodes to NAME.partial.EXT,\n"
    "renamed to the output's name once the encoder ends with 0; a job whose output\n"
    "is there is skipped. BATCH is read once, at the start; the folder stays locked\n"
    "until the end, as encprep locks it. Nothing runs when BATCH is not what the\n"
    "list and templates give now, or a script it calls is missing.\n"
    "The example kit's template.bat starts it for you: double-click enc.bat.\n"
    "\n"
    "Options:\n"
    "  -h, --help, /?  print this help and exit\n"
    "  -V, --version   print the version and exit\n"
    "  --shutdown      shut the computer down 5 minutes after the last job (so does\n"
    "                  a file shutdown.txt in the folder when the last job ends)\n"
    "  --parallel N    encode up to N jobs at once (1 to 32; 1 by default); each\n"
    "                  encoder's messages then go to enc.job-K.NAME.txt, kept when\n"
    "                  its job fails\n"
    "  --priority P    the encoders' priority: below-normal (the default) or normal\n"
    "  --stall MINUTES stop an encoder that used no CPU and wrote nothing for\n"
    "                  MINUTES (30 by default, fractions allowed; 0: never); its\n"
    "                  job fails and the night goes on\n"
    "  --job V A O     run only the job of that call line (:ENCFUNC in enc.bat)\n"
    "  --              end of options: the encoder's command follows\n"
    "\n"
    "Ctrl+C stops the night after the encoder ends; the job it cut short runs\n"
    "again next time. A file stop.txt created in the folder during the night\n"
    "starts no more jobs and lets the running ones finish. Progress goes to the\n"
    "console and to enc.log in the folder.\n"
    "\n"
    "Exit status: 0 every job done or already there, 1 a job failed or did not\n"
    "run, 2 no job ran (usage error, the folder locked or not found, enc.bat not\n"
    "what the list and templates give now, a script or the encoder missing).\n"
    ENCPREP_HELP_HOME;

enum status { all_done = 0, jobs_failed = 1, nothing_ran = 2 };

// The partial outputs (and files of encoder messages) this runner and
// those of earlier nights started, as enc.partials records them: only
// those are ever removed. Each is recorded
// before its encoder starts, so a runner killed at any point leaves none
// unrecorded; at the end the record keeps only those still there.
class partial_journal {
public:
    partial_journal()
    {
        std::string bytes;
        if (read_own_file(name, bytes))
            for (std::string& partial : partials_of(bytes))
                ours_.insert(std::move(partial));
    }

    bool ours(const std::string& partial) const { return ours_.count(partial) != 0; }

    void starting(const std::string& partial)
    {
        if (!ours(partial))
            started_.push_back(partial);
        if (!file_)
            file_.emplace(name);
        file_->raw_line(partial);
    }

    // Rewrites the record with the partials still there; a night that
    // started no encoder leaves it as it was.
    void close()
    {
        if (!file_)
            return;
        file_.reset();
        std::string left;
        const auto keep = [&](const std::string& partial) {
            if (is_file(entry_at(partial).kind))
                left += partial + (windows ? "\r\n" : "\n");
        };
        for (const std::string& partial : ours_)
            keep(partial);
        for (const std::string& partial : started_)
            keep(partial);
        replace_own_file(name, left);
    }

private:
    static constexpr const char* name = "enc.partials";
    std::unordered_set<std::string> ours_;
    std::vector<std::string> started_; // tonight, new to the record
    std::optional<log_file> file_; // opened for the first encode
};

// The night: what happened to each job, for the summary.
struct night {
    std::uint64_t done = 0, skipped = 0, failed = 0, stopped = 0;
    std::vector<std::pair<std::uint64_t, std::string>> failures; // job K, "job K: NAME: why"
    double encoding_seconds = 0;                                 // of the jobs that encoded
    std::uint64_t encoded = 0;
};

// A job whose encoder runs.
struct running_job {
    running_job(std::uint64_t index, std::string partial, std::string final_name,
                std::string messages, double stall_limit)
        : index(index), partial(std::move(partial)), final_name(std::move(final_name)),
          messages(std::move(messages)), watch(stall_limit, seconds_now()), started(seconds_now()),
          next_look(stall_limit > 0 ? started + progress_watch::interval(stall_limit)
                                    : std::numeric_limits<double>::infinity())
    {
    }

    std::uint64_t index; // from 1
    std::string partial, final_name;
    std::string messages; // the file its encoder writes to, or "" (the console)
    encoder process;
    progress_watch watch;
    double started, next_look; // a look at its progress; with no limit, never
    bool stalled = false;
};

// stop.txt, created in the folder during the night: no job starts after it.
// One there from an earlier night is noted and stops nothing until it has
// gone and come again.
class stop_file {
public:
    stop_file() : old_(is_file(entry_at(name).kind)) {}
    bool old() const { return old_; }

    bool asked()
    {
        const double now = seconds_now();
        if (now < next_look_)
            return false;
        next_look_ = now + 0.5;
        const bool there = is_file(entry_at(name).kind);
        old_ = old_ && there;
        return there && !old_;
    }

    static constexpr const char* name = "stop.txt";

private:
    bool old_;
    double next_look_ = 0;
};

class runner {
public:
    runner(const run_options& options, log_file& log, const name_set& names,
           partial_journal& partials)
        : options_(options), log_(log), names_(names), partials_(partials)
    {
    }

    // Refuses with a message on the console and in enc.log.
    int refuse(const std::string& why)
    {
        complain("encprep-run: " + why);
        log_.line("no job ran: " + why);
        return nothing_ran;
    }

    // Runs the jobs, `parallel` at a time, until all are settled or a stop
    // lets the running ones end; `same[i]`: the earlier job with job i's
    // output (from 1), or 0.
    void run_all(const night_jobs& jobs, const std::vector<std::uint64_t>& same);

    int summary()
    {
        std::string line = "Jobs done: " + std::to_string(night_.done) +
                           ", skipped: " + std::to_string(night_.skipped) +
                           ", failed: " + std::to_string(night_.failed);
        if (night_.stopped != 0)
            line += ", stopped: " + std::to_string(night_.stopped);
        if (night_.stopped != 0 || not_run_ != 0)
            line += ", not run: " + std::to_string(not_run_);
        say("");
        // The count comes last, where a full window still shows it.
        std::sort(night_.failures.begin(), night_.failures.end());
        if (!night_.failures.empty())
            say("Not done:");
        for (const auto& failure : night_.failures)
            say("  " + failure.second);
        const char* const cause = stop_asked_ ? "stopped by stop.txt" : "";
        say(line + " (" + cause + (stop_asked_ ? "; " : "") + "details in enc.log)");
        log_.line("the night ends: " + line + (stop_asked_ ? ", " : "") + cause);
        set_title("enc.bat: done " + std::to_string(night_.done) + ", skipped " +
                  std::to_string(night_.skipped) + ", failed " + std::to_string(night_.failed));
        return night_.failures.empty() && not_run_ == 0 ? all_done : jobs_failed;
    }

    // Whether the night was cut short: Ctrl+C, a signal, or stop.txt.
    bool stopped() const { return night_.stopped != 0 || stop_asked_ || interrupted(); }

private:
    bool parallel() const { return options_.parallel > 1; }

    std::string k_of_n(std::uint64_t index) const
    {
        return std::to_string(index) + " of " + std::to_string(total_);
    }

    // What happened to job `index`: under its first line when jobs run one
    // at a time, on a line of its own when several do.
    void tell(std::uint64_t index, const std::string& name, const std::string& text)
    {
        say(parallel() ? "Job " + k_of_n(index) + ": " + name + ": " + text : "  " + text);
    }

    void show_slots(const job_slots& slots)
    {
        set_title(slots_title(slots.running(), night_.done + night_.skipped, night_.failed,
                              slots.not_taken()));
    }

    std::unique_ptr<running_job> take(const run_job& job, std::uint64_t index,
                                      std::uint64_t same_as);
    bool clear_the_way(std::uint64_t index, const std::string& partial,
                       const std::string& final_name);
    bool clear_messages(std::uint64_t index, const std::string& final_name,
                        const std::string& messages);
    std::unique_ptr<running_job> launch(const run_job& job, std::uint64_t index,
                                        const std::string& partial, const std::string& final_name);
    void look_at(running_job& job);
    void settle(running_job& job);
    void finish(running_job& job);

    // The output's name: the video script's "# output:" line, else the call
    // line's.
    static std::string final_name_of(const run_job& job)
    {
        std::string script;
        std::string final_name;
        if (read_own_file(job.video, script))
            final_name = output_line_name(script);
        return final_name.empty() ? job.output : final_name;
    }

    // Where a job that did not end done left its encoder's messages.
    static std::string messages_kept(const running_job& job)
    {
        return job.messages.empty() ? std::string()
                                    : "; its encoder's messages are in " + quoted(job.messages);
    }

    void fail(std::uint64_t index, const std::string& name, const std::string& why)
    {
        log_.line("FAILED, " + why + ": " + name);
        night_.failures.emplace_back(index,
                                     "job " + std::to_string(index) + ": " + name + ": " + why);
        ++night_.failed;
    }

    bool fail_said(std::uint64_t index, const std::string& name, const std::string& why)
    {
        tell(index, name, "FAILED: " + why);
        fail(index, name, why);
        return true;
    }

    const run_options& options_;
    log_file& log_;
    const name_set& names_;
    partial_journal& partials_;
    night night_;
    std::uint64_t total_ = 0, not_run_ = 0;
    bool stop_asked_ = false;
};

// Job `index`, whose output is that of job `same_as` (0: of no earlier
// job): its encoder started, or null when it was skipped or has failed.
std::unique_ptr<running_job> runner::take(const run_job& job, std::uint64_t index,
                                          std::uint64_t same_as)
{
    const std::string final_name = final_name_of(job);
    if (final_name.empty()) {
        say("Job " + k_of_n(index) + ": FAILED: the list gives it no output name");
        fail(index, "(no name)", "the list gives it no output name");
        return nullptr;
    }
    const std::string partial = partial_name(final_name, windows);
    if (!parallel()) {
        set_title(job_title(index, total_, base_name(final_name, windows),
                            night_.encoding_seconds, night_.encoded));
        say("Job " + k_of_n(index) + ": " + final_name);
    }
    // Encoded by the earlier job tonight, or to be: never a reason to
    // skip this one, nor to overwrite that one's.
    if (same_as != 0) {
        fail_said(index, final_name,
                  "the same output as job " + std::to_string(same_as) +
                      ": give each line of the list an output of its own");
        return nullptr;
    }
    // A partial is removed and renamed: never one of the list's files.
    if (may_hold(names_, partial)) {
        fail_said(index, final_name,
                  "its partial output " + quoted(partial) +
                      " has the name of a file in the list: rename that file or this output");
        return nullptr;
    }
    if (!clear_the_way(index, partial, final_name))
        return nullptr;
    return launch(job, index, partial, final_name);
}

// Whether job `index` is to be encoded; when not, it is skipped or has
// failed, and said so.
bool runner::clear_the_way(std::uint64_t index, const std::string& partial,
                           const std::string& final_name)
{
    const start_decision decision =
        decide_start(entry_at(final_name), entry_at(partial), partial, partials_.ours(partial));
    switch (decision.start) {
    case job_start::skip:
        tell(index, final_name, "already there: skipped");
        log_.line("skipped, already there: " + final_name);
        ++night_.skipped;
        return false;
    case job_start::fail:
        fail_said(index, final_name, decision.why);
        return false;
    case job_start::encode_afresh:
        // What a crash or a closed window left: encoded again from the start.
        if (!remove_entry(partial)) {
            fail_said(index, final_name,
                      "the partial output " + quoted(partial) +
                          " of an earlier night cannot be removed");
            return false;
        }
        log_.line("removed the partial output of an earlier night: " + partial);
        break;
    case job_start::encode:
        break;
    }
    // Said in words before the encoder would fail on it: an unplugged
    // disk, a folder not made yet, a share that does not answer.
    if (const std::string folder = output_folder(final_name, windows); !folder.empty())
        if (const std::string why = folder_problem(folder_at(folder), folder); !why.empty()) {
            fail_said(index, final_name, why);
            return false;
        }
    return true;
}

// Whether the name of job `index`'s message file is free, or holds one an
// earlier night's runner made (which goes); when not, the job has failed.
bool runner::clear_messages(std::uint64_t index, const std::string& final_name,
                            const std::string& messages)
{
    const entry found = entry_at(messages);
    std::string why;
    if (may_hold(names_, messages))
        why = "the file for its encoder's messages, " + quoted(messages) +
              ", has the name of a file in the list: rename that file";
    else if (found.kind == entry_kind::none)
        return true;
    else if (!is_file(found.kind) || !partials_.ours(messages))
        why = quoted(messages) + " is in the way of its encoder's messages and was not made by "
                                 "encprep-run: move or rename it";
    else if (remove_entry(messages))
        return true;
    else
        why = "the messages of an earlier night, " + quoted(messages) + ", cannot be removed";
    fail_said(index, final_name, why);
    return false;
}

// Starts the encoder of job `index`, or says why it could not.
std::unique_ptr<running_job> runner::launch(const run_job& job, std::uint64_t index,
                                            const std::string& partial,
                                            const std::string& final_name)
{
    const std::vector<std::string> words =
        expand_command(options_.command, {job.video, job.audio, partial, final_name});
    if (windows && is_batch_program(words[0]))
        for (const std::string& word : words)
            if (const std::string unsafe = cmd_unsafe(word); !unsafe.empty()) {
                fail_said(index, final_name,
                          quoted(word) + " holds " + unsafe +
                              ": a .bat or .cmd encoder cannot be given it safely; rename it, "
                              "or set ENCODER to the encoder's .exe");
                return nullptr;
            }
    encoder_setup setup;
    setup.below_normal = !options_.normal_priority;
    if (parallel()) {
        setup.output = job_output_name(index, base_name(final_name, windows));
        if (!clear_messages(index, final_name, setup.output))
            return nullptr;
    }
    auto run = std::make_unique<running_job>(index, partial, final_name, setup.output,
                                             options_.stall_minutes * 60);
    // Recorded before they exist: a runner killed at any point leaves none
    // unrecorded.
    partials_.starting(partial);
    if (parallel())
        partials_.starting(setup.output);
    std::string why;
    if (!run->process.start(words, setup, why)) {
        fail_said(index, final_name, why);
        return nullptr;
    }
    if (parallel())
        tell(index, final_name, "started");
    return run;
}

// Looks at whether the encoder of `job` still makes progress, and stops
// one that has made none for the limit.
void runner::look_at(running_job& job)
{
    const double now = seconds_now();
    if (job.stalled || now < job.next_look)
        return;
    job.next_look = now + progress_watch::interval(options_.stall_minutes * 60);
    job.watch.look(now, job.process.cpu_seconds(), entry_at(job.partial).size);
    if (!job.watch.stalled(now))
        return;
    job.stalled = true;
    log_.line("no progress for " + stall_span(options_.stall_minutes) + ", stopping job " +
              std::to_string(job.index) + ": " + job.final_name);
    job.process.stop(true);
}

// Job `job`'s encoder and all it started have ended: done, failed, or
// stopped with the night.
void runner::settle(running_job& job)
{
    const std::string kept = messages_kept(job);
    if (interrupted()) {
        // Ctrl+C (or a signal to end): the partial stays.
        const std::string why = "stopped by " + stop_cause() + "; " + quoted(job.partial) +
                                " stays and the job runs again next time";
        tell(job.index, job.final_name, why);
        log_.line("STOPPED during job " + std::to_string(job.index) + ": " + job.final_name +
                  ": " + why);
        night_.failures.emplace_back(job.index, "job " + std::to_string(job.index) + ": " +
                                                    job.final_name + ": " + why + kept);
        ++night_.stopped;
        return;
    }
    const exit_info& end = job.process.end();
    if (job.stalled) {
        fail_said(job.index, job.final_name,
                  "stopped: no progress for " + stall_span(options_.stall_minutes) + "; " +
                      quoted(job.partial) + " stays for the next night" + kept);
        return;
    }
    if (!end.started || end.signal != 0 || end.code != 0) {
        fail_said(job.index, job.final_name, describe_end(end, windows) + kept);
        return;
    }
    night_.encoding_seconds += seconds_now() - job.started;
    ++night_.encoded;
    // An encode of 0 bytes is no output: it keeps its partial name, and
    // the next night encodes the job again.
    if (entry_at(job.partial).kind == entry_kind::empty_file) {
        fail_said(job.index, job.final_name,
                  "the encoder ended with 0 but " + quoted(job.partial) + " is empty" + kept);
        return;
    }
    finish(job);
}

// The encoder ended with 0: the partial takes the output's name. What a
// scanner or sync client holds for a moment is tried again; an encode that
// ended with 0 is never removed.
void runner::finish(running_job& job)
{
    const std::string kept = messages_kept(job);
    for (unsigned attempt = 1;; ++attempt) {
        switch (rename_without_replacing(job.partial, job.final_name)) {
        case rename_result::done:
            tell(job.index, job.final_name, "done");
            log_.line("done: " + job.final_name);
            ++night_.done;
            // What it said is of no more use once its output is there.
            if (!job.messages.empty())
                remove_entry(job.messages);
            return;
        case rename_result::missing:
            fail_said(job.index, job.final_name,
                      "the encoder ended with 0 but wrote no " + quoted(job.partial) + kept);
            return;
        case rename_result::failed:
            break;
        }
        const unsigned delay = rename_delay_ms(attempt);
        if (delay == 0) {
            fail_said(job.index, job.final_name,
                      "encoded, but could not rename " + quoted(job.partial) +
                          ": rename it yourself" + kept);
            return;
        }
        sleep_ms(delay);
    }
}

void runner::run_all(const night_jobs& jobs, const std::vector<std::uint64_t>& same)
{
    total_ = jobs.size();
    job_slots slots(total_, options_.parallel);
    stop_file stop;
    if (stop.old() && !options_.one_job)
        say(std::string("Note: ") + stop_file::name +
            " is there from before: delete it, then create it again to stop this night once "
            "its running jobs end.");
    std::vector<std::unique_ptr<running_job>> running;
    bool stopping_all = false;
    for (;;) {
        if (interrupted() && !stopping_all) {
            stopping_all = true;
            slots.stop();
            for (const auto& job : running)
                job->process.stop(false);
        } else if (!slots.stopping() && !options_.one_job && stop.asked()) {
            stop_asked_ = true;
            slots.stop();
            const std::string note = std::string(stop_file::name) +
                                     ": no job starts any more; the running ones end first";
            say(note);
            log_.line(note);
        }
        // A Ctrl+C during a run of skipped jobs starts no encoder after it.
        for (std::optional<std::uint64_t> i; !interrupted() && (i = slots.next());) {
            if (auto job = take(jobs.at(*i), *i + 1, same[*i]))
                running.push_back(std::move(job));
            else
                slots.settled();
            if (parallel())
                show_slots(slots);
        }
        if (slots.finished())
            break;
        double wake = seconds_now() + 0.25;
        for (const auto& job : running)
            wake = std::min(wake, job->next_look);
        wait_for_encoders(static_cast<unsigned>(
            std::clamp((wake - seconds_now()) * 1000, 1.0, 250.0)));
        for (auto job = running.begin(); job != running.end();) {
            if (!(*job)->process.ended()) {
                look_at(**job);
                ++job;
                continue;
            }
            settle(**job);
            slots.settled();
            job = running.erase(job);
            if (parallel())
                show_slots(slots);
        }
    }
    not_run_ = slots.not_taken();
}

// Enters the folder of the batch and locks it; false, said on the console,
// when it cannot.
bool enter_and_lock(const run_options& options, std::string& batch_name)
{
    // Scripts are named without a folder: in any other folder the night
    // would run other jobs or none.
    if (!enter_folder_of(options.batch, batch_name)) {
        complain("encprep-run: cannot enter the folder of " + quoted(options.batch) +
                 ": no job ran");
        return false;
    }
    // Before anything is read: encprep and encprep-check see the night from
    // its first moment.
    if (!lock_folder()) {
        complain("encprep-run: this folder is locked (enc.lock): another encprep-run is "
                 "running its jobs or encprep is writing them; no job ran. Wait until it "
                 "ends, or close the other window.");
        return false;
    }
    return true;
}

// The list read a piece at a time as text mode reads it, so that a night
// of a million jobs never holds it whole beside enc.bat.
class list_file final : public list_lines {
public:
    void rewind() override { *this = list_file(); }

    bool next(std::string_view& line) override
    {
        for (;;) {
            const std::size_t end = buffer_.find('\n', at_);
            if (end != std::string::npos || ended_) {
                if (end == std::string::npos && at_ >= buffer_.size())
                    return false;
                unterminated_ = end == std::string::npos;
                const std::size_t stop = unterminated_ ? buffer_.size() : end;
                line = std::string_view(buffer_).substr(at_, stop - at_);
                at_ = unterminated_ ? stop : stop + 1;
                return true;
            }
            refill();
        }
    }

    bool unterminated() const { return unterminated_; } // the last line, without its LF
    bool failed() const { return failed_; }

private:
    static constexpr std::size_t piece_size = 1 << 20;

    void refill()
    {
        buffer_.erase(0, at_);
        at_ = 0;
        std::string piece(cr_held_ ? 1 : 0, '\r');
        cr_held_ = false;
        std::string more;
        if (!read_own_part("list", offset_, piece_size, more)) {
            failed_ = ended_ = true;
            return;
        }
        offset_ += more.size();
        ended_ = more.size() < piece_size;
        piece += more;
        // A CR at a piece's end waits for the next, which may start with its LF.
        if (!ended_ && piece.ends_with('\r')) {
            cr_held_ = true;
            piece.pop_back();
        }
        const bool ctrl_z = piece.find('\x1A') != std::string::npos;
        piece.resize(text_mode_translate(piece.data(), piece.size()));
        ended_ = ended_ || ctrl_z; // Ctrl-Z ends the list
        buffer_ += piece;
    }

    std::string buffer_;
    std::size_t at_ = 0;
    std::uint64_t offset_ = 0;
    bool ended_ = false, failed_ = false, unterminated_ = false, cr_held_ = false;
};

// Whether the list could be read and is valid; each input and output it
// names goes into `names`.
struct list_state {
    bool read = false, valid = false;
};

list_state read_list_names(list_file& list, name_set& names)
{
    bool valid = true;
    for (std::string_view line; valid && list.next(line);) {
        list_entry entry;
        list_failure failure;
        valid = parse_list_line(line, list.unterminated(), entry, failure);
        add_name(names, entry.infile);
        add_name(names, entry.outfile);
    }
    return {!list.failed(), valid && !list.failed()};
}

// Why `batch`, with `jobs` on its call lines, is not what encprep would
// write now from `list`, or "": the night runs what encprep would write, or
// nothing. Compared call line by call line, the list read a piece at a time.
std::string not_current(const std::string& batch_name, const night_jobs& jobs,
                        list_file& list, list_state state)
{
    std::string bat_template;
    if (!state.read || !read_own_file("template.bat", bat_template))
        return "the list or template.bat is missing: run encprep-check";
    if (!state.valid)
        return "the list is not valid: run encprep-check to see why, then encprep";
    if (batch_matches(jobs.batch, until_nul(bat_template), list))
        return {};
    // Which: the list whole only here, where no night runs.
    std::string text;
    read_own_file("list", text);
    text.resize(text_mode_translate(text.data(), text.size()));
    std::vector<list_entry> entries;
    list_failure ignored;
    parse_list(text, entries, ignored);
    const std::string expected = expected_batch(bat_template, entries);
    std::vector<std::uint64_t> listed;
    std::string error;
    find_call_lines(expected, listed, error);
    bool same_jobs = listed.size() == jobs.size();
    for (std::uint64_t i = 0; same_jobs && i < listed.size(); ++i) {
        const run_job a = call_line_job(expected, listed[i]), b = jobs.at(i);
        same_jobs = a.video == b.video && a.audio == b.audio && a.output == b.output;
    }
    return same_jobs ? batch_name + " is not what template.bat gives now (edited by hand?): "
                                    "edit template.bat and run encprep"
                     : "the list changed since encprep wrote " + batch_name +
                           ": run encprep first";
}

// What the jobs need that is not there, a script or the encoder, or "".
std::string missing_piece(run_options& options, const night_jobs& jobs)
{
    if (is_shortcut(options.command[0]))
        return "the encoder " + quoted(options.command[0]) +
               " is a shortcut, not the program: set ENCODER in template.bat to the shortcut's "
               "target (its Properties, Target), then run encprep again";
    for (std::uint64_t i = 0; i < jobs.size(); ++i) {
        const run_job job = jobs.at(i);
        for (const std::string* script : {&job.video, &job.audio})
            if (!is_file(entry_at(*script).kind))
                return "the script " + quoted(*script) + " is missing: run encprep first";
    }
    // The interpreter read ENCODER's line in the console's code page, which
    // garbles a name outside ASCII (C:\Users\Jürgen): taken from enc.bat's
    // own bytes instead, where they read as the name the runner was given.
    const std::string set = clean_program(batch_set_value(jobs.batch, "ENCODER"));
    if (!program_found(options.command[0]) && !set.empty() && set != options.command[0] &&
        as_console_reads(set) == options.command[0] && program_found(set))
        options.command[0] = set;
    if (!program_found(options.command[0])) {
        say("The encoder " + quoted(options.command[0]) + " is not there.");
        return "the encoder " + quoted(options.command[0]) +
               " is not there: set ENCODER in template.bat to your encoder's program, then "
               "run encprep again";
    }
    return {};
}

// Reads the batch's jobs and the list's names, and says why the night
// cannot run them, or "".
std::string read_night(run_options& options, const std::string& batch_name,
                       night_jobs& jobs, name_set& names)
{
    std::string bad_line;
    if (options.one_job)
        jobs.one = options.job;
    else if (!find_call_lines(jobs.batch, jobs.starts, bad_line))
        return batch_name + ": " + bad_line;
    jobs.starts.shrink_to_fit();
    list_file list;
    const list_state state = read_list_names(list, names);
    if (!options.one_job) {
        if (std::string why = not_current(batch_name, jobs, list, state); !why.empty())
            return why;
    } else {
        // The list may be newer than a call line run by hand: its lines too.
        std::vector<std::uint64_t> starts;
        find_call_lines(jobs.batch, starts, bad_line);
        for (const std::uint64_t start : starts)
            add_name(names, call_line_output(jobs.batch, start));
        add_name(names, options.job.output);
    }
    seal(names);
    return missing_piece(options, jobs);
}

// After a night that was not stopped: the shutdown, when --shutdown or a
// shutdown.txt in the folder asks for it.
void shut_down_if_asked(const run_options& options, log_file& log)
{
    if (!options.shutdown && !is_file(entry_at("shutdown.txt").kind))
        return;
    const bool started = start_shutdown();
    say(started ? "The computer shuts down in 5 minutes (shutdown /a, or shutdown -c, "
                  "cancels it)."
                : "The shutdown asked for could not be started.");
    log.line(started ? "shutdown in 5 minutes" : "the shutdown could not be started");
}

// The night in the folder of the batch, with the lock held.
int run_night(run_options options)
{
    std::string batch_name;
    if (!enter_and_lock(options, batch_name))
        return nothing_ran;
    night_console console;
    // Before this night's first line: whether the last one ended.
    std::string tail;
    const bool cut_short = read_own_tail("enc.log", 4096, tail) && !night_ended(tail);
    log_file log;
    if (cut_short) {
        const std::string note = "the last night in this folder ended without its summary (its "
                                 "window closed, or the computer stopped): what it did not finish "
                                 "runs again now";
        say("Note: " + note + ".");
        log.line(note);
    }
    partial_journal partials;
    name_set names{windows, {}};
    runner run(options, log, names, partials);

    std::string batch;
    if (!read_own_file(batch_name, batch))
        return run.refuse("cannot read " + quoted(batch_name));
    night_jobs jobs{batch, {}, {}};
    if (const std::string why = read_night(options, batch_name, jobs, names); !why.empty())
        return run.refuse(why);

    log.line("encprep-run starts " + plural(jobs.size(), "job", "jobs") + " of " + batch_name +
             (options.parallel > 1 ? ", " + std::to_string(options.parallel) + " at once" : ""));
    const std::vector<std::uint64_t> same =
        same_output_as(jobs.size(), [&](std::uint64_t i) { return jobs.output(i); }, windows);
    run.run_all(jobs, same);
    const int status = run.summary();
    partials.close();
    if (!options.one_job && !run.stopped())
        shut_down_if_asked(options, log);
    return status;
}

// Why the command after "--" came cut short, where enc.bat tells: a path
// pasted with its quotes into ENCODER's quotes that holds a character the
// command interpreter splits a line at, outside quotes then.
std::string split_encoder_advice(const run_options& options)
{
    std::string batch;
    if (options.batch.empty() || !read_own_file(options.batch, batch))
        return {};
    const std::string value = batch_set_value(batch, "ENCODER");
    if (!value.starts_with('"') || value.find_first_of("&|<>^") == std::string::npos)
        return {};
    return "ENCODER in template.bat is set to a path in quotes of its own that holds \"" +
           std::string(1, value[value.find_first_of("&|<>^")]) +
           "\", where the command interpreter cuts the line: write it without those quotes, "
           "set \"ENCODER=" + clean_program(value) + "\", then run encprep again";
}

int run(const std::vector<std::string>& args)
{
    const run_options options = parse_run_options(args);
    if (args.empty() && own_window())
        say("encprep-run runs the jobs of an enc.bat, which starts it: double-click enc.bat in "
            "the job folder instead.\n");
    if (options.help) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (options.version) {
        std::puts("encprep-run " ENCPREP_VERSION);
        return 0;
    }
    if (!options.error.empty()) {
        complain("encprep-run: " + options.error);
        if (const std::string advice = split_encoder_advice(options); !advice.empty())
            complain(advice);
        std::fputs(usage, stderr);
        return nothing_ran;
    }
    try {
        return run_night(options);
    } catch (const std::bad_alloc&) {
        complain("encprep-run: out of memory: the night stops");
    } catch (const std::length_error&) {
        complain("encprep-run: out of memory: the night stops");
    }
    return jobs_failed;
}

} // namespace

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv)
{
#ifdef _WIN32
    // Its own split of the UTF-16 command line: every name arrives whole,
    // and quotes pasted around the encoder's path do not split it.
    const wchar_t* line = GetCommandLineW();
    const int size = static_cast<int>(wcslen(line));
    const int length = WideCharToMultiByte(CP_UTF8, 0, line, size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line, size, bytes.data(), length, nullptr, nullptr);
    std::vector<std::string> args = split_command_line(bytes);
    if (!args.empty())
        args.erase(args.begin());
#else
    const std::vector<std::string> args(argv + 1, argv + argc);
#endif
    const bool wait = window_closes_after();
    const int status = run(args);
    std::fflush(stdout);
    if (wait)
        wait_for_key();
    return status;
}
