// encprep-run's command line as it is taken (run_options.h).
#include "run_options.h"

#include <charconv>

#include "run_command.h"

namespace {

// Sets the night option `name` to `value`; the usage error, or "".
std::string night_option(run_options& o, std::string_view name, std::string_view value)
{
    const char* const end = value.data() + value.size();
    if (name == "--parallel") {
        unsigned n = 0;
        const auto [at, error] = std::from_chars(value.data(), end, n);
        // from_chars leaves `at` short of `end` on trailing text, and for an unsigned fails on a
        // sign, so "4x" and "-1" are refused, as are "0" and "33" by the range (max_parallel is
        // 32).
        if (error != std::errc() || at != end || n < 1 || n > max_parallel)
            return "--parallel needs a number of jobs from 1 to " + std::to_string(max_parallel) +
                   ", not \"" + std::string(value) + "\"";
        o.parallel = n;
    } else if (name == "--priority") {
        if (value != "normal" && value != "below-normal")
            return "--priority needs normal or below-normal, not \"" + std::string(value) + "\"";
        o.normal_priority = value == "normal";
    } else {
        // Only --parallel, --priority and --stall reach this function, so this branch is --stall;
        // the comparison written as a negation also refuses a NaN that from_chars may parse, since
        // both tests are false for it.
        double minutes = -1;
        const auto [at, error] = std::from_chars(value.data(), end, minutes);
        // A week at most: more is a typing error, and no night lasts that long.
        if (error != std::errc() || at != end || !(minutes >= 0 && minutes <= 10080))
            return "--stall needs minutes from 0 (never) to 10080, not \"" + std::string(value) +
                   "\"";
        o.stall_minutes = minutes;
    }
    return {};
}

} // namespace

run_options parse_run_options(const std::vector<std::string>& args)
{
    run_options o;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        // `i` stays on the "--", so the command taken below starts at the word after it.
        if (a == "--")
            break;
        if (a == "-h" || a == "--help" || a == "/?")
            o.help = true;
        else if (a == "-V" || a == "--version")
            o.version = true;
        else if (a == "--shutdown")
            o.shutdown = true;
        else if (a == "--job") {
            // Fewer than three words after --job: with four arguments and --job first, 4 - 0 is
            // not below 4, so they suffice.
            if (args.size() - i < 4) {
                o.error = "--job needs the video script, the audio script and the output";
                return o;
            }
            o.one_job = true;
            o.job = {args[i + 1], args[i + 2], clean_program(args[i + 3])};
            i += 3;
        } else if (a == "--parallel" || a == "--priority" || a == "--stall") {
            // The next word is the value even when it starts with "-": "--parallel --job" fails as
            // a number.
            o.error = i + 1 < args.size() ? night_option(o, a, args[i + 1])
                                          : a + " needs a value";
            ++i;
        } else if (a.starts_with("-") && a.size() > 1)
            o.error = "unknown option " + a;
        else if (o.batch.empty())
            o.batch = a;
        else
            o.error = "more than one batch file: " + a;
        // The first usage error ends the parse; later arguments are not looked at.
        if (!o.error.empty())
            return o;
    }
    // Help and version need no batch or command.
    if (o.help || o.version)
        return o;
    if (i < args.size())
        o.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    // The encoder's first word is cleaned in place before it is tested for being empty.
    if (o.batch.empty())
        o.error = "no batch file given";
    else if (o.command.empty())
        o.error = "no encoder given after --";
    else if (o.command[0] = clean_program(o.command[0]); o.command[0].empty())
        o.error = "the encoder's name is empty";
    else if (!names_output(o.command))
        o.error = "the encoder's command has no {output}: it would write nowhere the runner "
                  "knows of";
    return o;
}
