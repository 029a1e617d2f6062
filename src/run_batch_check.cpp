// Holding enc.bat against the list and templates (run_batch_check.h).
#include "run_batch_check.h"

#include <string_view>
#include <vector>

#include "expected_batch.h"
#include "job_list.h"
#include "lines.h"
#include "platform.h"
#include "run_command.h"
#include "run_console.h"
#include "run_display.h"
#include "run_files.h"
#include "run_process.h"

namespace {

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

} // namespace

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
