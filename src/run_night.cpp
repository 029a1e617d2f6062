// The night (run_night.h): the loop that keeps the jobs going, stop.txt and
// Ctrl+C, the summary, and the shutdown after it.
#include "run_night.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"
#include "run_batch.h"
#include "run_batch_check.h"
#include "run_console.h"
#include "run_display.h"
#include "run_files.h"
#include "run_job_runner.h"
#include "run_names.h"
#include "run_partial_journal.h"
#include "run_process.h"
#include "run_records.h"
#include "run_schedule.h"
#include "run_stop_file.h"

namespace {

class night_runner : public job_runner {
public:
    using job_runner::job_runner;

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
    // Looks at each running job: one whose encoder goes on is watched, one
    // whose encoder has ended is settled and frees its slot.
    void tend(std::vector<std::unique_ptr<running_job>>& running, job_slots& slots);

    void show_slots(const job_slots& slots)
    {
        set_title(slots_title(slots.running(), night_.done + night_.skipped, night_.failed,
                              slots.not_taken()));
    }

    std::uint64_t not_run_ = 0;
    bool stop_asked_ = false;
};

void night_runner::run_all(const night_jobs& jobs, const std::vector<std::uint64_t>& same)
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
            // One that has ended by now ended on its own, whatever its end.
            for (const auto& job : running)
                if (job->process.ended())
                    job->ended_before_stop = true;
                else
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
            wake = std::min({wake, job->next_look, job->next_rename});
        wait_for_encoders(static_cast<unsigned>(
            std::clamp((wake - seconds_now()) * 1000, 1.0, 250.0)));
        tend(running, slots);
    }
    not_run_ = slots.not_taken();
}

void night_runner::tend(std::vector<std::unique_ptr<running_job>>& running, job_slots& slots)
{
    for (auto job = running.begin(); job != running.end();) {
        if (!(*job)->process.ended()) {
            look_at(**job);
            ++job;
            continue;
        }
        // A rename to be tried again waits for its time.
        if (((*job)->renames != 0 && seconds_now() < (*job)->next_rename) || !settle(**job)) {
            ++job;
            continue;
        }
        slots.settled();
        job = running.erase(job);
        if (parallel())
            show_slots(slots);
    }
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

} // namespace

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
    night_runner run(options, log, names, partials);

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
