// The runner's scheduling decisions: which job starts next, what a stop, a
// failure or a skip does to the others, and when an encoder counts as hung.
#include <gtest/gtest.h>

#include <string>

#include "run_options.h"
#include "run_schedule.h"

namespace {

// A night played as steps: 'n' asks for the next job (the answer is noted:
// its number, or '-' for none), 's' settles one running job (done, failed
// or skipped alike), 'x' stops the night, 'f' notes whether it is finished
// ('F') or not ('r').
std::string play(std::uint64_t total, unsigned parallel, const std::string& steps)
{
    job_slots slots(total, parallel);
    std::string noted;
    for (const char step : steps) {
        if (step == 'n') {
            const std::optional<std::uint64_t> next = slots.next();
            noted += next ? std::to_string(*next) : "-";
        } else if (step == 's')
            slots.settled();
        else if (step == 'x')
            slots.stop();
        else if (step == 'f')
            noted += slots.finished() ? 'F' : 'r';
    }
    return noted;
}

// In the first case, with one slot, the second 'n' gets none because job 0 still runs, and 'f'
// says not finished. After 's', job 1 starts, then job 2. After the last 's', nothing is left and
// 'f' says finished, giving "0-r12r-F".
TEST(RunSlots, WhichJobStartsNext)
{
    const struct {
        const char* name;
        std::uint64_t total;
        unsigned parallel;
        const char* steps;
        const char* noted;
    } cases[] = {
        {"one at a time, in list order", 3, 1, "nnfsnsnfsnf", "0-r12r-F"},
        {"two at once: the third waits for a slot", 4, 2, "nnnfsnn", "01-r2-"},
        // A job skipped or failed before its encoder starts frees its slot
        // at once; the others go on as before.
        {"a skip or failure frees its slot for the next", 3, 2, "nsnsnn", "012-"},
        {"a stop starts no job, the running ones end", 5, 2, "nnxnfsfsf", "01-rrF"},
        {"a stop with nothing running ends the night", 3, 2, "xnf", "-F"},
        {"more slots than jobs", 2, 8, "nnnfssf", "01-rF"},
        {"no jobs", 0, 2, "nf", "-F"},
        {"zero slots count as one", 2, 0, "nnsn", "0-1"},
    };
    // The case name is printed with any mismatch, so a failure shows which case broke.
    for (const auto& c : cases)
        EXPECT_EQ(play(c.total, c.parallel, c.steps), c.noted) << c.name;
}

TEST(RunSlots, CountsWhatRanAndWhatAStopKeptFromRunning)
{
    // Five jobs, two slots. Two jobs start and one settles before the stop. So one is still
    // running, one has settled, and the remaining three are never taken (5 minus the 2 started).
    job_slots slots(5, 2);
    slots.next();
    slots.next();
    slots.settled();
    slots.stop();
    EXPECT_EQ(slots.running(), 1u);
    EXPECT_EQ(slots.settled_count(), 1u);
    EXPECT_EQ(slots.not_taken(), 3u);
}

// Looks every 5 s for 40 s at an encoder started at 0, with a limit of
// 10 s: `cpu` and `size` give the look at 5*i; stalled at 40?
bool stalled_after(double limit, const std::vector<double>& cpu,
                   const std::vector<std::uint64_t>& size)
{
    // The watch starts at time 0. Look i happens at 5*(i+1) s, so eight looks end at 40 s, the
    // moment stalled() is asked about.
    progress_watch watch(limit, 0);
    for (std::size_t i = 0; i < cpu.size(); ++i)
        watch.look(5.0 * static_cast<double>(i + 1), cpu[i], size[i]);
    return watch.stalled(40);
}

TEST(RunProgress, OnlyAnEncoderThatDoesNothingForTheLimitStalls)
{
    // Eight entries, one per look, so each vector covers 5 s through 40 s.
    const std::vector<std::uint64_t> same_size(8, 1000);
    const std::vector<double> same_cpu(8, 2.0);
    const struct {
        const char* name;
        double limit;
        std::vector<double> cpu;
        std::vector<std::uint64_t> size;
        bool stalled;
    } cases[] = {
        {"neither CPU nor partial moves", 10, same_cpu, same_size, true},
        {"CPU time grows, nothing written (a first pass)", 10,
         {1, 2, 3, 4, 5, 6, 7, 8}, same_size, false},
        {"the partial grows, CPU time does not", 10, same_cpu,
         {1, 2, 3, 4, 5, 6, 7, 8}, false},
        {"the partial is rewritten smaller", 10, same_cpu,
         {9, 9, 9, 9, 9, 9, 9, 1}, false},
        {"worked until 25 s, then 15 s of nothing", 10,
         {1, 2, 3, 4, 5, 5, 5, 5}, same_size, true},
        {"worked until 35 s: 5 s of nothing is under the limit", 10,
         {1, 2, 3, 4, 5, 6, 7, 7}, same_size, false},
        {"the system does not tell CPU time: never stopped", 10,
         std::vector<double>(8, -1.0), same_size, false},
        {"no limit", 0, same_cpu, same_size, false},
    };
    // In "worked until 25 s", CPU time last moves at the 25 s look, and 40 - 25 = 15 s reaches the
    // 10 s limit. In "worked until 35 s", the gap is only 5 s.
    for (const auto& c : cases)
        EXPECT_EQ(stalled_after(c.limit, c.cpu, c.size), c.stalled) << c.name;
}

TEST(RunProgress, TheLimitCountsFromTheStartUntilTheFirstProgress)
{
    // The limit is 10 and the start is 100. The look at 101 shows no progress, so the limit still
    // counts from 100: 109.9 is under it and 110 reaches it.
    progress_watch watch(10, 100);
    watch.look(101, 0, 0);
    EXPECT_FALSE(watch.stalled(109.9));
    EXPECT_TRUE(watch.stalled(110));
    // The pause between looks follows the limit: a 30-minute limit is looked at every second, a
    // 3-second one every 0.3 s.
    EXPECT_DOUBLE_EQ(progress_watch::interval(30 * 60), 1.0);
    EXPECT_DOUBLE_EQ(progress_watch::interval(3), 0.3);
}

TEST(RunProgress, TheLimitInWords)
{
    const struct {
        double minutes;
        const char* said;
    } cases[] = {
        {30, "30 minutes"}, {1, "1 minute"}, {0.05, "3 seconds"},
        {1.5, "90 seconds"}, {1.0 / 60, "1 second"},
    };
    // Whole minutes are said in minutes. Anything else is said in seconds (0.05 min is 3 s, 1.5
    // min is 90 s), with the singular for one.
    for (const auto& c : cases)
        EXPECT_EQ(stall_span(c.minutes), c.said) << c.minutes;
}

TEST(RunSlotsNames, MessagesFileAndTitle)
{
    // The messages file carries the job number and the source name as given, spaces and '&'
    // included.
    EXPECT_EQ(job_output_name(12, "Tom & Jerry.mkv"), "enc.job-12.Tom & Jerry.mkv.txt");
    // The failed count appears only when it is not zero, as the second title shows.
    EXPECT_EQ(slots_title(2, 5, 0, 13), "enc.bat: 2 running, 5 done, 13 left");
    EXPECT_EQ(slots_title(1, 5, 2, 0), "enc.bat: 1 running, 5 done, 2 failed, 0 left");
}

TEST(RunOptions, TheNightsPaceAndPatience)
{
    using words = std::vector<std::string>;
    const auto with = [](const words& options) {
        words args{"enc.bat"};
        args.insert(args.end(), options.begin(), options.end());
        // Each call ends with "--" and a command, so only the options under test change from call
        // to call.
        args.insert(args.end(), {"--", "x", "{output}"});
        return parse_run_options(args);
    };
    // With no options, jobs run one at a time, below normal priority, with a 30-minute stall
    // limit.
    const run_options defaults = with({});
    EXPECT_EQ(defaults.parallel, 1u);
    EXPECT_FALSE(defaults.normal_priority);
    EXPECT_EQ(defaults.stall_minutes, 30);

    const run_options set = with({"--parallel", "4", "--priority", "normal", "--stall", "0.5"});
    EXPECT_EQ(set.error, "");
    EXPECT_EQ(set.parallel, 4u);
    EXPECT_TRUE(set.normal_priority);
    EXPECT_EQ(set.stall_minutes, 0.5);
    // Zero is accepted and means the stall check is never made.
    EXPECT_EQ(with({"--stall", "0"}).stall_minutes, 0);
    EXPECT_FALSE(with({"--priority", "below-normal"}).normal_priority);

    const struct {
        words options;
        const char* error;
    } errors[] = {
        {{"--parallel", "0"}, "--parallel needs a number of jobs from 1 to 32, not \"0\""},
        {{"--parallel", "33"}, "--parallel needs a number of jobs from 1 to 32, not \"33\""},
        {{"--parallel", "2x"}, "--parallel needs a number of jobs from 1 to 32, not \"2x\""},
        // The kit's line with PARALLEL set to nothing.
        {{"--parallel", "--"}, "--parallel needs a number of jobs from 1 to 32, not \"--\""},
        {{"--priority", "high"}, "--priority needs normal or below-normal, not \"high\""},
        {{"--stall", "-1"}, "--stall needs minutes from 0 (never) to 10080, not \"-1\""},
        {{"--stall", "0,5"}, "--stall needs minutes from 0 (never) to 10080, not \"0,5\""},
        {{"--stall", "inf"}, "--stall needs minutes from 0 (never) to 10080, not \"inf\""},
        {{"--stall", "nan"}, "--stall needs minutes from 0 (never) to 10080, not \"nan\""},
    };
    // Each rejected value is quoted back exactly as given, after the option's name and the range
    // it takes.
    for (const auto& c : errors)
        EXPECT_EQ(with(c.options).error, c.error) << c.options[0] << " " << c.options[1];
    // A trailing --stall with nothing after it has its own message. By contrast, "--parallel --"
    // takes "--" as the value and rejects it as a number.
    EXPECT_EQ(parse_run_options({"enc.bat", "--stall"}).error, "--stall needs a value");
}

} // namespace
