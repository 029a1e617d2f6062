// encprep-check on each line's names: its output's and input's (check_list_names.h).
#include "check_list_names.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "check_list.h"
#include "script_name.h"
#include "windows_names.h"

namespace {

bool is_letter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || (c & 0x80) != 0;
}

// A '?' between letters, or two together: where an editor put one for a
// letter it could not save.
std::size_t lost_letter(std::string_view name)
{
    const std::size_t first = name.starts_with("\\\\?\\") ? 4 : 0;
    for (std::size_t at = name.find('?', first); at != std::string_view::npos;
         at = name.find('?', at + 1)) {
        const char before = at > first ? name[at - 1] : ' ';
        const char after = at + 1 < name.size() ? name[at + 1] : ' ';
        if ((is_letter(before) || before == '?') && (is_letter(after) || after == '?')) {
            while (at > first && name[at - 1] == '?')
                --at; // from the first of a run
            return at;
        }
    }
    return std::string_view::npos;
}

// The chcp line that reads an ANSI list as it was saved.
std::string ansi_chcp(unsigned code_page)
{
    return code_page == 0 ? "\"chcp 1252 >nul\" (the ANSI code page of Western systems; yours "
                            "may differ)"
                          : "\"chcp " + std::to_string(code_page) +
                                " >nul\" (this computer's ANSI code page)";
}

std::string differences_text(unsigned kinds)
{
    std::string out;
    const std::pair<unsigned, std::string_view> names[] = {
        {differs_in_case, "case"},
        {differs_in_slashes, "'/' against '\\'"},
        {differs_in_segments, "\".\\\" or \"..\\\" parts or doubled separators"},
        {differs_in_trailing, "trailing dots or blanks"},
        {differs_in_form, "a \"\\\\?\\\" prefix or a \"::$DATA\" suffix"},
    };
    for (const auto& [kind, name] : names)
        if (kinds & kind)
            out += (out.empty() ? "" : " and ") + std::string(name);
    return out.empty() ? "spelling" : out;
}

// What becomes of a job whose output an earlier line's is, on Windows or
// (`same_here`) where encprep-run runs.
std::string repeat_fate(const list_names& names, std::uint64_t earlier, bool same_here)
{
    const std::string refusal = "(\"the same output as job " + std::to_string(earlier) + "\")";
    if (!names.runner)
        return "the later encoding overwrites the earlier";
    if (same_here)
        return "encprep-run fails this job " + refusal +
               "; give each line of the list an output of its own";
    return "encprep-run there fails this job " + refusal +
           ", and here, where it compares names byte for byte, encodes both";
}

} // namespace

// An output that is one of the job folder's own files (encprep's inputs and
// outputs, enc.bat's lock, and with the runner its log and its record of
// partial outputs) in any spelling Windows takes for it: the encoder would
// write over it. `prefix` is the folder's own key, with a separator at its
// end.
void own_file(const file_report& to, const list_line& line, const check_folder& folder,
              std::string_view prefix, bool utf8, bool runner)
{
    const std::string_view name = line.entry.outfile;
    std::string key = windows_key_from(folder.where, name, utf8);
    // A short name ("TEMPLA~1.BAT") only the system that made it can tell.
    if (folder.long_name && name.find('~') != std::string_view::npos)
        if (const std::string long_name = folder.long_name(name, utf8); !long_name.empty())
            key = windows_key_from(folder.where, long_name, utf8);
    if (!prefix.empty() && key.starts_with(prefix))
        key.erase(0, prefix.size());
    constexpr std::string_view own[] = {"list",         "template.v.avs", "template.a.avs",
                                        "template.bat", "enc.bat",        "enc.lock"};
    constexpr std::string_view runners[] = {"enc.log", "enc.partials"};
    std::uint64_t index = 0;
    const bool runners_own =
        runner && std::find(std::begin(runners), std::end(runners), key) != std::end(runners);
    if (std::find(std::begin(own), std::end(own), key) == std::end(own) && !runners_own &&
        !script_index(key, index))
        return;
    to.at(offset_of(to, name), finding::output_is_own_file,
          quoted(name) +
              (runners_own ? " is a file of the job folder that encprep-run writes (its log, or "
                             "its record of partial outputs)"
                           : " is a file of the job folder that encprep reads or writes (or "
                             "enc.bat's lock)") +
              ": the encoder writes over it; give the output another name or folder");
}

// What the command interpreter does to a name on its way to :ENCFUNC.
void interpreter_characters(const file_report& to, const list_line& line, const batch_facts& batch)
{
    const std::string_view name = line.entry.outfile;
    std::size_t offset = 0;
    const std::size_t lost = lost_letter(name);
    if (lost != std::string_view::npos)
        to.at(offset_of(to, name, lost), finding::lost_letters,
              ": Notepad saved the list as ANSI and wrote '?' for every letter its code page "
              "lacks, so those letters are lost (and Windows allows no '?' in a file name); "
              "type them again and save the list as UTF-8");
    if (const std::string problem = windows_name_problem(name, offset);
        !problem.empty() && offset != lost)
        to.at(offset_of(to, name, offset), finding::windows_name, problem);
    // A batch that reads the name from the video script gets it whole.
    if (const std::size_t at = name.find('%');
        at != std::string_view::npos && !batch.name_from_script)
        to.at(offset_of(to, name, at), finding::percent_in_output);
    if (const std::size_t at = name.find('^');
        at != std::string_view::npos && !batch.name_from_script)
        to.at(offset_of(to, name, at), finding::caret_in_output);
    if (const std::size_t at = name.find('!');
        at != std::string_view::npos && batch.delayed_line != 0)
        to.at(offset_of(to, name, at), finding::bang_in_output,
              " (on its line " + std::to_string(batch.delayed_line) +
                  "): the interpreter takes !...! for a variable and drops a lone '!', so the "
                  "name arrives changed");
    if (const std::size_t at = name.find_first_of("&|<>");
        at != std::string_view::npos && batch.unquoted_arg_line != 0)
        to.at(offset_of(to, name, at), finding::operator_in_output,
              std::string(1, name[at]) + "', and template.bat uses " + batch.unquoted_arg +
                  " outside double quotes (on its line " + std::to_string(batch.unquoted_arg_line) +
                  "): there the text after it runs as a command; write \"" + batch.unquoted_arg +
                  "\" in quotes");
}

// The first non-ASCII output name (on `line`) against the code page
// template.bat sets: said once, for every name after it is read the same way.
void code_page(const file_report& to, const list_line& line, text_encoding encoding,
               const batch_facts& batch, unsigned ansi_code_page)
{
    // encprep-run passes names as UTF-16 (an ANSI list read in the ANSI code
    // page): no console code page comes between.
    if (!batch.readable || batch.runner_line != 0)
        return;
    const bool utf8_unswitched = encoding == text_encoding::utf8 && batch.chcp_utf8_line == 0;
    const bool eight_bit_switched =
        encoding == text_encoding::eight_bit && batch.chcp_utf8_line != 0;
    const bool eight_bit_unset = encoding == text_encoding::eight_bit && batch.chcp_line == 0;
    const std::string_view name = line.entry.outfile;
    if (utf8_unswitched)
        to.at(offset_of(to, name), finding::utf8_without_chcp);
    else if (eight_bit_unset)
        to.at(offset_of(to, name), finding::eight_bit_without_chcp, ansi_chcp(ansi_code_page));
    else if (eight_bit_switched)
        to.at(offset_of(to, name), finding::eight_bit_with_chcp,
              " (chcp 65001 on its line " + std::to_string(batch.chcp_utf8_line) +
                  "): the names reach the encoder garbled; save the list as UTF-8, or keep it "
                  "ANSI and write " + ansi_chcp(ansi_code_page));
}

// An output that is one file on Windows with an earlier line's (a line
// marked `repeated`), or that is some job's input (marked `is_input`).
job_fate output_collides(const file_report& to, const list_line& line, const list_names& names,
                         bool repeated, bool is_input)
{
    if (!repeated && !is_input)
        return job_fate::runs;
    const std::string_view name = line.entry.outfile;
    const std::string key = names.outputs.key_of(name);
    const std::uint64_t hash = windows_key_hash(key);
    const std::uint64_t earlier = repeated ? names.outputs.first_named(key, hash) : line.number;
    const list_entry first_entry = list_entry_on(*to.lines, earlier);
    const std::string_view first = first_entry.outfile;
    // encprep-run fails the job of an output an earlier job has, as it compares names.
    const bool same_here = repeated && names.runner &&
                           (names.windows || names.run_outputs.first_with(name) != line.number);
    if (earlier != line.number && first == name)
        to.at(offset_of(to, name), finding::same_output,
              quoted(name) + " is also the output of line " + std::to_string(earlier) + ": " +
                  repeat_fate(names, earlier, true));
    else if (earlier != line.number)
        to.at(offset_of(to, name), finding::same_file,
              quoted(name) + " differs only in " +
                  differences_text(name_differences(name, first, names.utf8)) +
                  " from the output of line " + std::to_string(earlier) + " (" + quoted(first) +
                  "): Windows takes both for one file, so " +
                  repeat_fate(names, earlier, same_here));
    if (const std::uint64_t source = is_input ? names.inputs.first_named(key, hash) : 0)
        to.at(offset_of(to, name), finding::output_is_input,
              quoted(name) + " is the input file of line " + std::to_string(source) +
                  ": the encoding overwrites a source it may still need");
    return same_here ? job_fate::same_output : job_fate::runs;
}

// encprep-run encodes into NAME.partial.EXT, and fails a job whose partial
// name is a name of the list, which it would remove or rename: said with
// the line that has it.
job_fate partial_taken(const file_report& to, const list_line& line, const list_names& names)
{
    const std::string_view name = line.entry.outfile;
    if (!names.runner || name.empty() || ends_in_separator(name))
        return job_fate::runs;
    const std::string partial = partial_output_name(name, names.windows);
    const std::uint64_t output = names.run_outputs.first_with(partial);
    const std::uint64_t input = names.run_inputs.first_with(partial);
    if (output == 0 && input == 0)
        return job_fate::runs;
    const bool is_output = output != 0 && (input == 0 || output <= input);
    const std::uint64_t other = is_output ? output : input;
    to.at(offset_of(to, name), finding::partial_taken,
          quoted(partial) + " that encprep-run encodes this output under is " +
              (other == line.number ? "this line's input file"
                                    : std::string(is_output ? "the output" : "the input") +
                                          " file of line " + std::to_string(other)));
    return job_fate::partial_taken;
}

// A name that ends in a separator names a folder, whatever is there.
job_fate folder_names(const file_report& to, const list_line& line)
{
    job_fate fate = job_fate::runs;
    const std::pair<std::string_view, finding> names[] = {
        {line.entry.infile, finding::input_names_folder},
        {line.entry.outfile, finding::output_names_folder}};
    for (const auto& [name, what] : names)
        if (ends_in_separator(name)) {
            to.at(offset_of(to, name), what,
                  quoted(name) + " ends in '" + std::string(1, name.back()) + "'");
            fate = std::max(fate, what == finding::input_names_folder ? job_fate::input_folder
                                                                      : job_fate::output_folder);
        }
    return fate;
}
