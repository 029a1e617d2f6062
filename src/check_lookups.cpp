// encprep-check on the list's names as this computer finds them (check_lookups.h).
#include "check_lookups.h"

#include <algorithm>

#include "windows_names.h"

namespace {

// The folder part of a path, or empty for a bare name.
std::string_view folder_of(std::string_view path)
{
    // The last separator of either kind splits the path, so "out\a.mkv" gives "out" and
    // "a/b\c.mkv" gives "a/b".
    const std::size_t slash = path.find_last_of("\\/");
    // A separator at position 0, as in "\name", gives no folder, so no folder is looked up for a
    // name under the current drive's root.
    if (slash == std::string_view::npos || slash == 0)
        return {};
    // "D:\name": the drive's root is the folder.
    return path.substr(0, slash == 2 && path[1] == ':' ? 3 : slash);
}

// Only a "\\" path or a drive letter with a separator counts as absolute; "D:name" is relative to
// that drive's current folder and gets the job-folder wording.
bool is_absolute(std::string_view path)
{
    return path.starts_with("\\\\") ||
           (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'));
}

// The wording says where a relative name is resolved, so a finding on "in.mkv" is not read as a
// path on this computer.
const char* seen_from(std::string_view path)
{
    return is_absolute(path) ? " (as seen from this computer)"
                             : " (looked up from the job folder, where the encoder runs)";
}

// The input is probed once; a missing input and a folder each give one finding and their own fate,
// and any other kind lets the job run.
job_fate input_lookup(const file_report& to, const list_line& line, const lookups& look)
{
    const std::string_view name = line.entry.infile;
    if (ends_in_separator(name))
        return job_fate::runs; // a folder by its name alone
    const path_kind kind = look.probe(name, look.utf8());
    if (kind == path_kind::missing)
        to.at(offset_of(to, name), finding::input_missing,
              quoted(name) + " is not there" + seen_from(name) +
                  ": the encoder will fail on this job" +
                  (name.starts_with("\xEF\xBB\xBF")
                       ? " (its name starts with the byte order mark's 3 bytes)"
                       : ""));
    if (kind == path_kind::folder)
        to.at(offset_of(to, name), finding::input_is_folder,
              quoted(name) + " is a folder" + seen_from(name));
    return kind == path_kind::missing  ? job_fate::input_missing
           : kind == path_kind::folder ? job_fate::input_folder
                                       : job_fate::runs;
}

// The output's parent folder is checked before the output itself, because a folder standing in the
// output's place decides the fate over a missing parent.
job_fate output_lookup(const file_report& to, const list_line& line, lookups& look)
{
    const std::string_view name = line.entry.outfile;
    if (ends_in_separator(name))
        return job_fate::runs; // a folder by its name alone
    job_fate fate = job_fate::runs;
    if (const std::string_view parent = folder_of(name); !parent.empty()) {
        // try_emplace probes a folder only the first time its Windows key is seen, so "Out\a" and
        // "out\b" share one probe and one finding; later lines reuse the stored flag.
        auto [folder, fresh] = look.folders.try_emplace(windows_key(parent, look.utf8()), false);
        if (fresh && look.probe(parent, look.utf8()) == path_kind::missing) {
            folder->second = true;
            to.at(offset_of(to, name), finding::output_folder_missing,
                  quoted(parent) + " of the output file is not there" + seen_from(parent) +
                      ": the encoder cannot create the file in it");
        }
        // Every line under a missing folder gets the missing-folder fate, not only the line that
        // produced the finding.
        fate = folder->second ? job_fate::output_folder_missing : fate;
    }
    const path_kind kind = look.probe(name, look.utf8());
    if (kind == path_kind::folder) {
        to.at(offset_of(to, name), finding::output_is_folder,
              quoted(name) + " is an existing folder" + seen_from(name) +
                  ": the encoder cannot write a file in its place; add the file's name");
        return job_fate::output_folder;
    }
    // A missing output, or any other kind not listed here, adds nothing and keeps the fate from
    // the folder check.
    if (kind != path_kind::file && kind != path_kind::empty_file && kind != path_kind::link)
        return fate;
    // The count covers every existing output, but the post-increment keeps only the first
    // alike_shown; with alike_shown at 3, the outputs counted as 0, 1 and 2 are kept.
    if (look.existing++ < alike_shown)
        look.first_existing.push_back({line.number, name, kind});
    // A batch of its own runs the encoder on it all the same.
    if (!look.runner)
        return fate;
    // Only empty files and links are refused; a file with content makes encprep-run skip the job.
    look.refused += kind == path_kind::file ? 0 : 1;
    return kind == path_kind::file         ? job_fate::skipped
           : kind == path_kind::empty_file ? job_fate::output_empty
                                           : job_fate::output_link;
}

// Paths past Windows' usual length.
void path_lengths(const file_report& to, const list_line& line, text_encoding encoding)
{
    // f indexes field_names, where 0 names the input field and 2 the output field.
    for (int f : {0, 2}) {
        const std::string_view path = f == 0 ? line.entry.infile : line.entry.outfile;
        const std::size_t length = text_length(path, encoding);
        // Only absolute paths are measured, in characters of the list's encoding, so 260 or more
        // characters gives the finding.
        if (is_absolute(path) && length > 259)
            to.at(offset_of(to, path), finding::path_too_long,
                  std::string(field_names[f]) + " is " + std::to_string(length) +
                      " characters long, past Windows' usual limit of 259: many programs "
                      "cannot open or create it");
    }
}

} // namespace

// The input is looked up before the output, so an input finding comes first; std::max keeps
// whichever fate is the later job_fate enumerator, and path lengths never change the fate.
job_fate windows_lookups(const file_report& to, const list_line& line, lookups& look)
{
    const job_fate input = input_lookup(to, line, look);
    const job_fate output = output_lookup(to, line, look);
    path_lengths(to, line, look.encoding);
    return std::max(input, output);
}

// encprep-run skips the job of a file with something in it, and fails that
// of an empty file (an encode that wrote nothing) or a link (never written
// through); a batch of its own runs the encoder, which writes over each or
// stops the night to ask.
void existing_outputs(const file_report& to, const lookups& look)
{
    if (look.existing == 0)
        return;
    std::string text = look.existing == 1
                           ? "1 output already exists ("
                           : with_separators(look.existing) + " outputs already exist (";
    for (const lookups::there& output : look.first_existing) {
        // Each kept entry comes from a different list line, so comparing with the first entry's
        // line puts a comma before every entry but the first.
        if (output.line != look.first_existing.front().line)
            text += ", ";
        text += "line " + std::to_string(output.line) + " " + quoted(output.name);
        if (look.runner && output.kind != path_kind::file)
            text += output.kind == path_kind::empty_file ? " (empty)" : " (a link)";
    }
    // With 5 existing outputs and 3 kept, this adds " and 2 more".
    if (look.existing > look.first_existing.size())
        text += " and " + with_separators(look.existing - look.first_existing.size()) + " more";
    text += ")";
    // When template.bat runs the encoder itself, existing outputs are overwritten, so this is a
    // different finding with no skip or fail wording.
    if (!look.runner) {
        to.out.add(file_rank::folder, to.name, {}, finding::outputs_overwritten, text);
        return;
    }
    text += ": encprep-run skips the job of an output that is there and keeps the file as it is";
    if (look.refused != 0)
        text += ", but fails the job where an empty file or a link has the output's name (" +
                plural(look.refused, "job", "jobs") + ")";
    to.out.add(file_rank::folder, to.name, {}, finding::outputs_exist, text);
}
