// A job's life (run_job_runner.h): take, clear the way, launch, look,
// settle, finish.
#include "run_job_runner.h"

#include "run_command.h"
#include "run_job_rules.h"

std::unique_ptr<running_job> job_runner::take(const run_job& job, std::uint64_t index,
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
bool job_runner::clear_the_way(std::uint64_t index, const std::string& partial,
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
bool job_runner::clear_messages(std::uint64_t index, const std::string& final_name,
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
std::unique_ptr<running_job> job_runner::launch(const run_job& job, std::uint64_t index,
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

void job_runner::look_at(running_job& job)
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

bool job_runner::settle(running_job& job)
{
    if (job.renames != 0)
        return finish(job);
    const std::string kept = messages_kept(job);
    // An encode that ended before the stop came is settled as any other.
    if (interrupted() && !job.ended_before_stop) {
        // Ctrl+C (or a signal to end): the partial stays.
        const std::string why = "stopped by " + stop_cause() + "; " + quoted(job.partial) +
                                " stays and the job runs again next time";
        tell(job.index, job.final_name, why);
        log_.line("STOPPED during job " + std::to_string(job.index) + ": " + job.final_name +
                  ": " + why);
        night_.failures.emplace_back(job.index, "job " + std::to_string(job.index) + ": " +
                                                    job.final_name + ": " + why + kept);
        ++night_.stopped;
        return true;
    }
    const exit_info& end = job.process.end();
    if (job.stalled)
        return fail_said(job.index, job.final_name,
                         "stopped: no progress for " + stall_span(options_.stall_minutes) +
                             "; " + quoted(job.partial) + " stays for the next night" + kept);
    if (!end.started || end.signal != 0 || end.code != 0)
        return fail_said(job.index, job.final_name, describe_end(end, windows) + kept);
    night_.encoding_seconds += seconds_now() - job.started;
    ++night_.encoded;
    // An encode of 0 bytes is no output: it keeps its partial name, and
    // the next night encodes the job again.
    if (entry_at(job.partial).kind == entry_kind::empty_file)
        return fail_said(job.index, job.final_name,
                         "the encoder ended with 0 but " + quoted(job.partial) + " is empty" +
                             kept);
    return finish(job);
}

// The encoder ended with 0: the partial takes the output's name; false
// while that waits to be tried again. What a scanner or sync client holds
// for a moment is tried again a while later, the night going on meanwhile;
// an encode that ended with 0 is never removed.
bool job_runner::finish(running_job& job)
{
    const std::string kept = messages_kept(job);
    switch (rename_without_replacing(job.partial, job.final_name)) {
    case rename_result::done:
        tell(job.index, job.final_name, "done");
        log_.line("done: " + job.final_name);
        ++night_.done;
        // What it said is of no more use once its output is there.
        if (!job.messages.empty())
            remove_entry(job.messages);
        return true;
    case rename_result::missing:
        return fail_said(job.index, job.final_name,
                         "the encoder ended with 0 but wrote no " + quoted(job.partial) + kept);
    case rename_result::failed:
        break;
    }
    const unsigned delay = rename_delay_ms(++job.renames);
    if (delay == 0)
        return fail_said(job.index, job.final_name,
                         "encoded, but could not rename " + quoted(job.partial) +
                             ": rename it yourself" + kept);
    job.next_rename = seconds_now() + delay / 1000.0;
    return false;
}
