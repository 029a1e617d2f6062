// encprep-run BATCH -- ENCODER ARGS...: runs the jobs of an enc.bat that
// encprep wrote, one encoder process per call line, with the folder locked
// for the whole night. Status 0: every job done or already there; 1: a job
// failed or did not run; 2: nothing ran (usage, the lock, a batch that is
// not what the list gives now).
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_batch_check.h"
#include "run_console.h"
#include "run_job_runner.h"
#include "run_night.h"
#include "run_options.h"

namespace {

// Help text: printed to stdout for -h, --help or /?, and to stderr after an option error. Its last
// part, ENCPREP_HELP_HOME, is a string literal joined on at compile time.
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

// Turns the parsed arguments into an exit status. The checks run in a fixed order: help, then
// version, then option errors, and only then the night.
int run(const std::vector<std::string>& args)
{
    const run_options options = parse_run_options(args);
    // Shown when there are no arguments and the process has a console window of its own. run then
    // goes on through the same checks.
    if (args.empty() && own_window())
        say("encprep-run runs the jobs of an enc.bat, which starts it: double-click enc.bat in "
            "the job folder instead.\n");
    // Help is checked before version and before option errors, so "--help" with a bad option still
    // prints help and returns 0.
    if (options.help) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (options.version) {
        std::puts("encprep-run " ENCPREP_VERSION);
        return 0;
    }
    // An option error runs no job. The message, any advice on splitting the encoder's command, and
    // the usage all go to stderr, and the status is 2.
    if (!options.error.empty()) {
        complain("encprep-run: " + options.error);
        if (const std::string advice = split_encoder_advice(options); !advice.empty())
            complain(advice);
        std::fputs(usage, stderr);
        return nothing_ran;
    }
    // Only these two exceptions are caught here. Any other exception leaves run uncaught.
    try {
        return run_night(options);
    } catch (const std::bad_alloc&) {
        complain("encprep-run: out of memory: the night stops");
    } catch (const std::length_error&) {
        complain("encprep-run: out of memory: the night stops");
    }
    // Running out of memory ends with status 1, the status of a failed job, not 2. Jobs may
    // already have run by the time it happens.
    return jobs_failed;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args = program_arguments(argc, argv);
    // Asked once, before run, whether the window closes on exit. That answer alone decides whether
    // main waits for a key.
    const bool wait = window_closes_after();
    const int status = run(args);
    // Flushes buffered output so every line of the night is on screen before the wait for a key
    // starts.
    std::fflush(stdout);
    if (wait)
        wait_for_key();
    // The status from run is returned unchanged: 0, 1 or 2.
    return status;
}
