// A job's life: taken, its way cleared, its encoder launched and watched,
// then settled and finished, each step said on the console and in enc.log.
// A night runs many such lives; one job alone runs one.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "run_batch.h"
#include "run_console.h"
#include "run_display.h"
#include "run_files.h"
#include "run_names.h"
#include "run_options.h"
#include "run_partial_journal.h"
#include "run_process.h"
#include "run_schedule.h"

/// encprep-run's exit status.
enum run_status { all_done = 0, jobs_failed = 1, nothing_ran = 2 };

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
    bool ended_before_stop = false; // ended on its own before Ctrl+C came
    unsigned renames = 0;           // tries of its rename so far
    double next_rename = std::numeric_limits<double>::infinity();
};

/// Takes jobs through their lives, one at a time or several side by side,
/// and keeps the tally of what became of each.
class job_runner {
public:
    job_runner(const run_options& options, log_file& log, const name_set& names,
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

    // Job `index`, whose output is that of job `same_as` (0: of no earlier
    // job): its encoder started, or null when it was skipped or has failed.
    std::unique_ptr<running_job> take(const run_job& job, std::uint64_t index,
                                      std::uint64_t same_as);
    // Looks at whether the encoder of `job` still makes progress, and stops
    // one that has made none for the limit.
    void look_at(running_job& job);
    // Job `job`'s encoder and all it started have ended: done, failed, or
    // stopped with the night; false while its rename waits to be tried
    // again (at `job.next_rename`), which the night goes on meanwhile.
    bool settle(running_job& job);

protected:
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

    bool clear_the_way(std::uint64_t index, const std::string& partial,
                       const std::string& final_name);
    bool clear_messages(std::uint64_t index, const std::string& final_name,
                        const std::string& messages);
    std::unique_ptr<running_job> launch(const run_job& job, std::uint64_t index,
                                        const std::string& partial, const std::string& final_name);
    bool finish(running_job& job);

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
    std::uint64_t total_ = 0;
};
