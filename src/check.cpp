// encprep-check's stages in order, from the folder's inputs to the verdict (check.h).
#include "check.h"

#include "batch.h"
#include "check_batch_rules.h"
#include "check_list.h"
#include "check_outputs.h"
#include "check_templates.h"
#include "expected_batch.h"
#include "lines.h"
#include "platform.h"
#include "script_name.h"

namespace {

std::string range(const name_pattern& pattern, std::uint64_t jobs)
{
    char first[script_name_max + 1], last[script_name_max + 1];
    script_name(first, pattern, 0);
    script_name(last, pattern, jobs - 1);
    return jobs == 1 ? std::string(first) : std::string(first) + " to " + last;
}

// What a run writes: its jobs, its files and its call lines.
void summarise(check_report& report, const check_folder& folder, std::uint64_t jobs,
               const encoding_guess& encoding, const batch_facts& batch)
{
    report.summary.push_back(folder.prefix + "list: " + plural(jobs, "job", "jobs") + ", " +
                             std::string(encoding_name(encoding)));
    std::string files = "a run writes " + plural(2 * jobs + 1, "file", "files") + ": ";
    if (jobs > 0)
        files += range(video_pattern, jobs) + ", " + range(audio_pattern, jobs) + ", ";
    report.summary.push_back(files + "enc.bat");
    if (batch.readable)
        report.summary.push_back("enc.bat gets " +
                                 plural(batch.markers * jobs, "call line", "call lines") + " (" +
                                 plural(batch.markers, "marker", "markers") + " times " +
                                 plural(jobs, "job", "jobs") + ")");
}

// Whether the list parses as encprep reads it, and how many jobs it holds.
// Its entries are not kept: the checks parse a line again where they need it.
bool list_parses(std::string_view text, std::uint64_t& jobs)
{
    jobs = 0;
    for (std::size_t at = 0; at < text.size(); ++jobs) {
        const std::string_view line = line_at(text, at);
        at += line.size() + 1;
        list_entry entry;
        list_failure failure;
        if (!parse_list_line(line, at > text.size(), entry, failure))
            return false;
    }
    return true;
}

// Only an enc.bat that is there is compared with the one a run writes.
batch_comparison compare_batch(const check_folder& folder, const batch_facts& batch)
{
    if (!batch.readable || !folder.old_batch.readable)
        return batch_comparison::none;
    return batch_matches(folder.old_batch.bytes, until_nul(folder.batch.bytes), folder.list.bytes)
               ? batch_comparison::same
               : batch_comparison::other;
}

// The last line: whether encprep would succeed, and, where the findings say
// so, what enc.bat would then do with the jobs.
std::string verdict(const check_report& report, const night_outlook& night)
{
    std::string out = plural(report.errors, "error", "errors") + ", " +
                      plural(report.warnings, "warning", "warnings") + ": ";
    if (report.errors != 0)
        return out + "a run would end with -1";
    std::string causes;
    const std::pair<std::uint64_t, std::string_view> counted[] = {
        {night.same_output, "output is an earlier line's|outputs are earlier lines'"},
        {night.partial_taken, "partial name is a file of the list|partial names are files of "
                              "the list"},
        {night.input_missing, "input file is not there|input files are not there"},
        {night.input_folder, "input file is a folder|input files are folders"},
        {night.output_folder_missing, "output folder is not there|output folders are not there"},
        {night.output_folder, "output file is a folder|output files are folders"},
        {night.output_empty, "output is an empty file|outputs are empty files"},
        {night.output_link, "output is a link|outputs are links"},
    };
    std::uint64_t failing = 0;
    for (const auto& [count, words] : counted) {
        if (count == 0)
            continue;
        failing += count;
        const std::size_t bar = words.find('|');
        causes += (causes.empty() ? "" : ", ") + with_separators(count) + " " +
                  std::string(count == 1 ? words.substr(0, bar) : words.substr(bar + 1));
    }
    // What enc.bat does to the outputs that are there: encprep-run skips
    // their jobs, a batch of its own encodes over them.
    const std::string skipped =
        night.skipped != 0
            ? "skip " + plural(night.skipped, "job", "jobs") + " whose output is there"
        : night.overwritten != 0
            ? "write over " + plural(night.overwritten, "output that is", "outputs that are") +
                  " there"
            : std::string();
    if (night.jobs != 0 && !night.every_job.empty())
        return out + "encprep would succeed, but enc.bat would " + night.every_job;
    if (failing != 0)
        return out + "encprep would succeed, but enc.bat would fail " +
               (failing == night.jobs ? "every job" : with_separators(failing) + " of " +
                                                           plural(night.jobs, "job", "jobs")) +
               " (" + causes + ")" + (skipped.empty() ? "" : " and " + skipped);
    if (!skipped.empty())
        return out + "a run would succeed; enc.bat would " + skipped;
    return out + "a run would succeed";
}

// The list's findings, and what a run writes; the folder's are made on the
// way, once the list is known to parse.
void check_list_file(reporter& out, check_report& report, check_folder& folder,
                     const batch_facts& batch, night_outlook& outlook, bool& earlier_checked)
{
    // The list is translated as text mode reads it in its own storage: one
    // copy of it, however large.
    std::string& bytes = folder.list.bytes;
    const encoding_guess encoding = guess_encoding(bytes);
    const std::size_t ctrl_z = bytes.find('\x1A');
    const std::size_t after_ctrl_z = ctrl_z == std::string::npos ? 0 : bytes.size() - ctrl_z - 1;
    bytes.resize(text_mode_translate(bytes.data(), bytes.size()));
    std::uint64_t jobs = 0;
    const bool parsed = list_parses(bytes, jobs);
    if (parsed) {
        // The folder first: the old enc.bat, as large as the list, is
        // compared and let go before the list's checks need room.
        check_outputs(out, folder, jobs);
        check_earlier_batch(out, folder, compare_batch(folder, batch));
        earlier_checked = true;
        std::string().swap(folder.old_batch.bytes); // assigning an empty one keeps the storage
    }
    const text_lines lines(bytes, encoding.encoding);
    const file_report to{out, file_rank::list, "list", &lines};
    check_list_bytes(to, after_ctrl_z, encoding);
    if (!parsed) {
        std::uint64_t count = 0;
        const std::uint64_t invalid = check_list_failures(to, count);
        report.summary.push_back(
            folder.prefix + "list: invalid (" + plural(invalid, "line", "lines") + " of " +
            with_separators(count) + "); warnings on its lines show once it is valid");
        return;
    }
    outlook.jobs = jobs;
    check_list(to, folder, jobs, encoding, batch, outlook);
    summarise(report, folder, jobs, encoding, batch);
}

} // namespace

check_report check_run(check_folder folder, bool every_line, finding_sink sink,
                       std::string_view all_hint)
{
    check_report report;
    reporter out(report, folder.prefix, every_line ? 0 : alike_shown, std::move(sink), all_hint);

    // The batch template first: what it does decides how the list's names
    // arrive. Its findings still print after the list's.
    batch_facts batch;
    if (check_readable(out, file_rank::batch, "template.bat", folder, folder.batch))
        batch = check_batch_template(out, folder);
    out.done(file_rank::batch);
    if (check_readable(out, file_rank::video, "template.v.avs", folder, folder.video)) {
        check_script_template(out, file_rank::video, "template.v.avs", folder.video.bytes, "video");
        batch.name_from_script = batch.runner_line != 0 || (batch.reads_output_line &&
                                                            writes_output_line(folder.video.bytes));
    }
    out.done(file_rank::video);
    if (check_readable(out, file_rank::audio, "template.a.avs", folder, folder.audio))
        check_script_template(out, file_rank::audio, "template.a.avs", folder.audio.bytes, "audio");
    out.done(file_rank::audio);

    night_outlook outlook;
    outlook.every_job = batch.tonight;
    bool earlier_checked = false;
    if (check_readable(out, file_rank::list, "list", folder, folder.list))
        check_list_file(out, report, folder, batch, outlook, earlier_checked);
    out.done(file_rank::list);
    if (!earlier_checked)
        check_earlier_batch(out, folder, batch_comparison::none);
    out.finish();
    report.summary.push_back(verdict(report, outlook));
    return report;
}
