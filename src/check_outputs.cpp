// encprep-check on the folder: inputs, outputs and what an earlier run left (check_outputs.h).
#include "check_outputs.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "batch.h"
#include "script_name.h"
#include "windows_names.h"

namespace {

// Another file that is most likely the one meant: "list.txt" where Notepad
// added an extension that Windows hides.
std::string look_alike(const check_folder& folder, std::string_view file)
{
    // Takes the first name in the folder's list that is longer than `file` and starts with `file`
    // and a dot, case ignored: for "list", "List.txt" matches (its first five bytes "List." equal
    // "list." without case), but "list" itself and "listing.txt" do not.
    for (const std::string& name : folder.files)
        if (name.size() > file.size() && equal_nocase(name.substr(0, file.size() + 1),
                                                      std::string(file) + "."))
            return name;
    return {};
}

// Scripts numbered past the list: named first to last in job order.
void stale_scripts(reporter& out, const check_folder& folder, std::uint64_t jobs)
{
    // Pairs of index and name, so that sorting orders them by number first, which puts the lowest
    // and highest at front and back.
    std::vector<std::pair<std::uint64_t, std::string>> stale;
    for (const std::string& name : folder.files) {
        std::uint64_t index = 0;
        // Indices below `jobs` are the scripts this run writes (as in `written` in check_outputs),
        // so only those at or past it are left over: with 3 jobs, script 3 and up.
        if (script_index(name, index) && index >= jobs)
            stale.emplace_back(index, name);
    }
    if (stale.empty())
        return;
    std::sort(stale.begin(), stale.end());
    // One finding for all of them, filed at the lowest: "(1 such script)" alone, or "(4 such
    // scripts, A to B)" with the first and last names.
    out.add(file_rank::folder, stale.front().second, {}, finding::stale_scripts,
            " (" + plural(stale.size(), "such script", "such scripts") +
                (stale.size() == 1 ? "" : ", " + stale.front().second + " to " + stale.back().second) +
                "): the new enc.bat will not call it");
}

} // namespace

bool check_readable(reporter& out, file_rank rank, std::string_view file,
                    const check_folder& folder, const check_file& input)
{
    if (input.readable)
        return true;
    // Only the "is missing" reason gets hints; any other reason is printed as it stands.
    std::string message = input.why;
    if (input.why == "is missing") {
        if (!folder.where.empty())
            message += " from " + folder.where;
        // The look-alike hint wins; the hint that all four inputs are absent is given only on the
        // list's check, so it prints once, not four times.
        if (const std::string other = look_alike(folder, file); !other.empty())
            message += "; there is a " + quoted(other) +
                       " (Windows may hide the extension an editor added): rename it to " +
                       quoted(file);
        else if (!folder.list.readable && !folder.video.readable && !folder.audio.readable &&
                 !folder.batch.readable && rank == file_rank::list)
            message += "; none of encprep's four input files is here: start encprep in the "
                       "folder that holds the list and the templates";
    }
    out.add(rank, file, {}, finding::unreadable, message);
    return false;
}

void check_outputs(reporter& out, const check_folder& folder, std::uint64_t jobs)
{
    // Only names the run would write matter: enc.bat and the scripts numbered below `jobs`; an
    // unusable file with any other name draws no finding.
    const auto written = [&](std::string_view name) {
        std::uint64_t index = 0;
        return name == "enc.bat" || (script_index(name, index) && index < jobs);
    };
    // References into the folder's lists, each with the finding its entries get, so one loop files
    // all four kinds.
    const std::pair<const std::vector<std::string>&, finding> unusable[] = {
        {folder.directories, finding::directory_output},
        {folder.non_files, finding::non_file_output},
        {folder.read_only, finding::read_only_output},
        {folder.links, finding::link_output},
    };
    for (const auto& [names, what] : unusable)
        for (const std::string& name : names)
            if (written(name))
                out.add(file_rank::folder, name, {}, what);
    // An empty `where` means the current folder, printed as ".".
    if (!folder.folder_writable)
        out.add(file_rank::folder, folder.where.empty() ? "." : folder.where, {},
                finding::folder_not_writable);
    if (folder.batch_running)
        out.add(file_rank::folder, folder.lock_name, {}, finding::batch_running);
    // A blocked entry named "." stands for the folder itself and is shown under its path when that
    // is known.
    for (const blocked_file& file : folder.blocked)
        out.add(file_rank::folder, file.name == "." && !folder.where.empty() ? folder.where : file.name,
                {}, finding::run_file_blocked, file.why);
    if (folder.old_batch.bytes == unfinished_batch)
        out.add(file_rank::folder, "enc.bat", {}, finding::unfinished_batch,
                folder.batch_running ? "encprep is writing them now; wait until it ends"
                                     : "the run that put it there ended before it finished; "
                                       "fix what the errors here say, then run encprep again");
    stale_scripts(out, folder, jobs);
}

void check_earlier_batch(reporter& out, const check_folder& folder, batch_comparison compared)
{
    const std::string_view old = folder.old_batch.bytes;
    if (!folder.old_batch.readable || old == unfinished_batch || compared == batch_comparison::same)
        return;
    const bool other = compared == batch_comparison::other;
    // Its jobs: the call lines, and the first and last output names on them.
    std::uint64_t jobs = 0;
    std::string_view first, last;
    // Splits on LF; the last line may lack one, and setting `at` past the end then ends the loop.
    for (std::size_t at = 0; at < old.size();) {
        std::size_t end = old.find('\n', at);
        end = end == std::string_view::npos ? old.size() : end;
        const std::string_view line = old.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with(batch_call_prefix))
            continue;
        // The output name is what lies between the first and last double quote; with fewer than
        // two quotes, `open` is not below `close` and the name stays empty.
        const std::size_t open = line.find('"'), close = line.rfind('"');
        const std::string_view name =
            open < close ? line.substr(open + 1, close - open - 1) : std::string_view{};
        // Only the first call line sets `first`; every call line moves `last`, so one job gives
        // the same name for both.
        first = jobs++ == 0 ? name : first;
        last = name;
    }
    // No parenthesis at all when the old batch holds no call line.
    std::string outputs;
    if (jobs == 1)
        outputs = " (output " + quoted(first) + ")";
    else if (jobs > 1)
        outputs = " (outputs " + quoted(first) + " to " + quoted(last) + ")";
    out.add(file_rank::folder, "enc.bat", {}, finding::earlier_batch,
            std::string(other ? "was written from another list or template.bat than these"
                                 : "is left from an earlier run, and the inputs here give no "
                                   "new one") +
                ": run now, it encodes the " + plural(jobs, "job", "jobs") + " of that run" +
                outputs + (other ? ", not what these give; run encprep first" : ""));
}
