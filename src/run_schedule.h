// How encprep-run keeps several encodes going at once and watches each:
// which job starts next, when a night stops taking jobs, and when an
// encoder that does nothing is to be stopped. Pure: times and amounts in,
// decisions out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The jobs of a night, started in list order into a fixed number of slots.
/// A job taken is settled once: skipped, failed before it started, or its
/// encoder ended. A failure or a skip frees its slot for the next job and
/// changes nothing else; a stop lets the running jobs end and starts none.
class job_slots {
public:
    job_slots(std::uint64_t total, unsigned parallel);

    /// The job (from 0) to start now, or none: every slot taken, the night
    /// stopping, or no job left. The job taken holds a slot until settled.
    std::optional<std::uint64_t> next();
    void settled();
    /// No job starts any more.
    void stop();

    bool stopping() const { return stopping_; }
    /// Nothing runs and nothing will start.
    bool finished() const { return running_ == 0 && (stopping_ || taken_ == total_); }
    std::uint64_t running() const { return running_; }
    std::uint64_t settled_count() const { return taken_ - running_; }
    /// The jobs never taken: those left, or those a stop kept from running.
    std::uint64_t not_taken() const { return total_ - taken_; }

private:
    std::uint64_t total_, taken_ = 0, running_ = 0;
    unsigned parallel_;
    bool stopping_ = false;
};

/// Whether an encoder still makes progress: the CPU time its processes
/// used, or the size of its partial, moved since the last look. Where the
/// system does not tell the CPU time, the encoder is never stopped (a first
/// pass writes no partial for an hour).
class progress_watch {
public:
    /// `limit`: seconds without progress before the encoder is stopped; 0:
    /// never. `now`: when the encoder started.
    progress_watch(double limit, double now);

    /// A look at `now`: `cpu` seconds used so far (negative: not known) and
    /// the partial's size.
    void look(double now, double cpu, std::uint64_t size);
    bool stalled(double now) const;

    /// Seconds between two looks for `limit`: often enough to stop it near
    /// its limit, rarely enough to cost nothing.
    static double interval(double limit);

private:
    double limit_, last_progress_;
    double cpu_ = 0;
    std::uint64_t size_ = 0;
    bool cpu_known_ = true, looked_ = false;
};

/// "30 minutes", "1 minute", "90 seconds": a limit given in minutes, for
/// "stopped: no progress for 30 minutes".
std::string stall_span(double minutes);

/// The file a job's encoder writes its messages to when several encode at
/// once: "enc.job-3.NAME.EXT.txt" in the runner's folder, after the job's
/// number and its output's name.
std::string job_output_name(std::uint64_t index, std::string_view final_base);

/// The window's title while several jobs encode: "enc.bat: 2 running, 5
/// done, 1 failed, 13 left".
std::string slots_title(std::uint64_t running, std::uint64_t done, std::uint64_t failed,
                        std::uint64_t left);
