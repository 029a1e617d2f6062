// encprep-check on the folder: inputs that are not there, outputs a run
// cannot write, and what an earlier run left.
#include <algorithm>
#include <charconv>
#include <set>

#include "batch.h"
#include "check_parts.h"
#include "template.h"

namespace {

// The index a run gives a script of this name, if it is one.
bool script_index(std::string_view name, std::uint64_t& index)
{
    // A script name is six or more digits followed by the video or the audio suffix; the digits
    // are what stands before the suffix.
    if (!name.ends_with(video_pattern.suffix) && !name.ends_with(audio_pattern.suffix))
        return false;
    const std::string_view digits = name.substr(0, name.size() - video_pattern.suffix.size());
    // Six digits may start with zeros, but a longer run may not: "000123" gives index 123 and
    // "1234567" is accepted, while "0123456" is not a script name.
    if (digits.size() < 6 || (digits.size() > 6 && digits[0] == '0') ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // from_chars fails on a number too large for 64 bits, so such a name counts as no script.
    return std::from_chars(digits.data(), digits.data() + digits.size(), index).ec == std::errc{};
}

// Another file that is most likely the one meant: "list.txt" where Notepad
// added an extension that Windows hides.
std::string look_alike(const check_folder& folder, std::string_view file)
{
    // The first file, in the folder's listing order, whose name is `file` plus a dot and more,
    // with case ignored: for "list.txt" this finds "List.txt.txt".
    for (const std::string& name : folder.files)
        if (name.size() > file.size() && equal_nocase(name.substr(0, file.size() + 1),
                                                      std::string(file) + "."))
            return name;
    return {};
}

} // namespace

bool check_readable(reporter& out, reporter::file_rank rank, std::string_view file,
                    const check_folder& folder, const check_file& input)
{
    if (input.readable)
        return true;
    std::string message = "cannot be read: it " + input.why;
    // The hints below apply only to a missing file. Any other reason is reported as it stands.
    if (input.why == "is missing") {
        if (!folder.where.empty())
            message += " from " + folder.where;
        // A look-alike hint takes precedence. The "none of the four" hint is given only on the
        // list's finding, so it appears once and not for each of the four files.
        if (const std::string other = look_alike(folder, file); !other.empty())
            message += "; there is a " + quoted(other) +
                       " (Windows may hide the extension an editor added): rename it to " +
                       quoted(file);
        else if (!folder.list.readable && !folder.video.readable && !folder.audio.readable &&
                 !folder.batch.readable && rank == reporter::list_rank)
            message += "; none of encprep's four input files is here: start encprep in the "
                       "folder that holds the list and the templates";
    }
    out.add(rank, true, file, 0, 0, message);
    return false;
}

void check_outputs(reporter& out, const check_folder& folder, std::uint64_t jobs)
{
    constexpr auto rank = reporter::folder_rank;
    // The run writes enc.bat and the scripts whose index is below `jobs`. Only those names can
    // block it.
    const auto written = [&](std::string_view name) {
        std::uint64_t index = 0;
        return name == "enc.bat" || (script_index(name, index) && index < jobs);
    };
    for (const std::string& name : folder.directories)
        if (written(name))
            out.add(rank, true, name, 0, 0, "a directory has this name, so the run cannot write it");
    for (const std::string& name : folder.non_files)
        if (written(name))
            out.add(rank, true, name, 0, 0, "is not a regular file, so the run cannot store it there");
    for (const std::string& name : folder.read_only)
        if (written(name))
            out.add(rank, true, name, 0, 0,
                    "is read-only, so the run cannot replace it; clear its read-only attribute "
                    "or delete it");
    // In the run's order, the first missing name is enc.bat, then video scripts 0 to jobs-1, then
    // audio scripts. The loops stop adding once `first` is set, so only the earliest is reported.
    if (!folder.folder_writable) {
        // A file that is there is replaced in place; a new one needs the
        // folder. The first the run would have to make, in the run's order.
        const std::set<std::string_view> present(folder.files.begin(), folder.files.end());
        std::string first = present.count("enc.bat") ? "" : "enc.bat";
        for (const name_pattern& pattern : {video_pattern, audio_pattern}) {
            name_counter name = name_counter_at(pattern, 0);
            for (std::uint64_t i = 0; i < jobs && first.empty(); ++i, name_counter_next(name))
                if (!present.count(name_of(name)))
                    first = name_of(name);
        }
        if (!first.empty())
            out.add(rank, true, folder.where.empty() ? "." : folder.where, 0, 0,
                    "no new file can be made in this folder, so the run cannot write " + first);
    }

    if (folder.old_batch == unfinished_batch)
        out.add(rank, false, "enc.bat", 0, 0,
                "is the placeholder of a run that did not finish: it encodes nothing until a "
                "run completes");

    // Scripts with an index of `jobs` or more are left over from a larger earlier run. For
    // example, with 3 jobs, 000003 and 000005 are stale.
    std::vector<std::pair<std::uint64_t, std::string>> stale;
    for (const std::string& name : folder.files) {
        std::uint64_t index = 0;
        if (script_index(name, index) && index >= jobs)
            stale.emplace_back(index, name);
    }
    if (stale.empty())
        return;
    // Sorting the pairs orders by index as a number, not as text, so front and back are the lowest
    // and highest leftovers. Equal indexes are ordered by name.
    std::sort(stale.begin(), stale.end());
    out.add(rank, false, stale.front().second, 0, 0,
            "left from an earlier run (" + plural(stale.size(), "such script", "such scripts") +
                (stale.size() == 1 ? "" : ", " + stale.front().second + " to " + stale.back().second) +
                "): the new enc.bat will not call it");
}
