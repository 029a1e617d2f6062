// encprep-run's slots for jobs and its watch on an encoder's progress (run_schedule.h).
#include "run_schedule.h"

#include <algorithm>
#include <cmath>

// A parallel of 0 would keep next() from ever giving a job, so it counts as 1.
job_slots::job_slots(std::uint64_t total, unsigned parallel)
    : total_(total), parallel_(std::max(parallel, 1u))
{
}

std::optional<std::uint64_t> job_slots::next()
{
    if (stopping_ || running_ >= parallel_ || taken_ == total_)
        return std::nullopt;
    ++running_;
    // Jobs are handed out as 0, 1, 2 and so on in order. With total 3 and parallel 2, two calls
    // give 0 and 1, and a third gives none until settled() frees a slot.
    return taken_++;
}

void job_slots::settled()
{
    // The guard keeps an extra settled() from wrapping running_ below zero.
    if (running_ > 0)
        --running_;
}

void job_slots::stop()
{
    stopping_ = true;
}

progress_watch::progress_watch(double limit, double now) : limit_(limit), last_progress_(now) {}

void progress_watch::look(double now, double cpu, std::uint64_t size)
{
    // Once a look reports the CPU time as unknown, it stays unknown, and stalled() never fires.
    if (cpu < 0)
        cpu_known_ = false;
    // Any change of the partial counts: an encoder may rewrite it from the
    // start, or write its header last.
    const bool moved = looked_ && ((cpu_known_ && cpu > cpu_) || size != size_);
    if (moved)
        last_progress_ = now;
    cpu_ = cpu;
    size_ = size;
    looked_ = true;
}

bool progress_watch::stalled(double now) const
{
    // A limit of 0 never stalls, and neither does a watch that has not looked yet.
    return limit_ > 0 && cpu_known_ && looked_ && now - last_progress_ >= limit_;
}

double progress_watch::interval(double limit)
{
    // A tenth of the limit, kept between 0.05 and 1 second: a 600-second limit is looked at every
    // second.
    return std::clamp(limit / 10, 0.05, 1.0);
}

std::string stall_span(double minutes)
{
    const double seconds = minutes * 60;
    const auto whole = static_cast<std::uint64_t>(std::llround(minutes));
    // Only a whole, nonzero number of minutes is given in minutes: 30 gives "30 minutes", 1.5
    // gives "90 seconds" and 0 gives "0 seconds".
    if (std::fabs(minutes - static_cast<double>(whole)) < 1e-9 && whole > 0)
        return std::to_string(whole) + (whole == 1 ? " minute" : " minutes");
    const auto secs = static_cast<std::uint64_t>(std::llround(seconds));
    return std::to_string(secs) + (secs == 1 ? " second" : " seconds");
}

std::string job_output_name(std::uint64_t index, std::string_view final_base)
{
    // The index is not padded: job 3 writing "movie.mkv" gives "enc.job-3.movie.mkv.txt".
    std::string name = "enc.job-";
    name += std::to_string(index);
    name += '.';
    name += final_base;
    name += ".txt";
    return name;
}

std::string slots_title(std::uint64_t running, std::uint64_t done, std::uint64_t failed,
                        std::uint64_t left)
{
    std::string title = "enc.bat: ";
    title += std::to_string(running);
    title += " running, ";
    title += std::to_string(done);
    title += " done, ";
    // The failed count appears only when at least one job failed.
    if (failed != 0) {
        title += std::to_string(failed);
        title += " failed, ";
    }
    title += std::to_string(left);
    title += " left";
    return title;
}
