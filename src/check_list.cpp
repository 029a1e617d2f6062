// encprep-check on the job list: its bytes and encoding, its fields, and the
// output names as Windows and the command interpreter will take them.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "check_parts.h"

namespace {

constexpr std::string_view field_names[] = {"input file", "trim value", "output file"};

// Windows compares file names without regard to case, and takes '/' for '\'.
std::string windows_key(std::string_view name)
{
    std::string key(name);
    for (char& c : key)
        c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

bool has_path_chars(std::string_view field)
{
    return field.find_first_of(".\\/:") != std::string_view::npos;
}

bool is_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// The cells of a line as a spreadsheet wrote them: every TAB separates.
std::vector<std::string_view> cells(std::string_view line)
{
    std::vector<std::string_view> out;
    for (std::size_t at = 0;;) {
        const std::size_t tab = line.find('\t', at);
        out.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
        if (tab == std::string_view::npos)
            return out;
        at = tab + 1;
    }
}

bool empty_among_first_three(const std::vector<std::string_view>& row)
{
    return std::any_of(row.begin(), row.begin() + std::min<std::size_t>(3, row.size()),
                       [](std::string_view cell) { return cell.empty(); });
}

// The folder part of a path, or empty for a bare name.
std::string_view folder_of(std::string_view path)
{
    const std::size_t slash = path.find_last_of("\\/");
    if (slash == std::string_view::npos || slash == 0)
        return {};
    // "D:\name": the drive's root is the folder.
    return path.substr(0, slash == 2 && path[1] == ':' ? 3 : slash);
}

bool is_absolute(std::string_view path)
{
    return path.starts_with("\\\\") ||
           (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'));
}

} // namespace

void check_list_bytes(reporter& out, const check_file& input, std::string_view text,
                      const encoding_guess& encoding)
{
    constexpr auto rank = reporter::list_rank;
    if (encoding.encoding == text_encoding::utf16) {
        out.add(rank, false, "list", 1, 1,
                "is UTF-16 (Notepad's \"Unicode\", a spreadsheet's \"Unicode Text\"): encprep "
                "reads bytes, and the NUL byte in every character cuts every field short; "
                "save the list as UTF-8");
        return; // every other finding would only repeat this one
    }
    if (encoding.bom)
        out.add(rank, false, "list", 1, 1,
                "starts with a UTF-8 byte order mark (Notepad's \"UTF-8 with BOM\"): its 3 bytes "
                "become the start of line 1's input file name; save the list as \"UTF-8\"");

    // Text mode ends a line only at LF: a CR alone is an ordinary byte.
    std::size_t first = std::string_view::npos, count = 0;
    for (std::size_t at = 0; (at = text.find('\r', at)) != std::string_view::npos; ++at) {
        if (at + 1 < text.size() && text[at + 1] == '\n')
            continue;
        if (first == std::string_view::npos)
            first = at;
        ++count;
    }
    if (count > 0) {
        const auto [line, column] = position(text, first, encoding.encoding);
        out.add(rank, false, "list", line, column,
                "a CR without a LF does not end a line (" + plural(count, "such CR", "such CRs") +
                    "): what follows it stays on the same line, so jobs run together; save the "
                    "list with Windows (CR LF) or Unix (LF) line ends");
    }

    const std::string_view raw = input.bytes;
    const std::size_t ctrl_z = raw.find('\x1A');
    if (ctrl_z != std::string_view::npos && ctrl_z + 1 < raw.size()) {
        const auto [line, column] = position(text, text.size(), encoding.encoding);
        out.add(rank, false, "list", line, column,
                "Ctrl-Z ends the list here; the " +
                    plural(raw.size() - ctrl_z - 1, "byte", "bytes") + " after it are ignored");
    }
}

void check_list(reporter& out, const check_folder& folder, const job_list& list,
                const encoding_guess& encoding, const batch_facts& batch)
{
    constexpr auto rank = reporter::list_rank;
    if (encoding.encoding == text_encoding::utf16)
        return;
    const std::string_view text = list.text.view();
    const text_encoding enc = encoding.encoding;

    // Lines as the tool split them, and their cells as a spreadsheet wrote
    // them: a shape (cell count) that some line fills completely shows an
    // export, where an empty cell shifts the columns after it.
    std::vector<std::string_view> lines;
    lines.reserve(list.entries.size());
    std::set<std::size_t> full_shapes;
    for (std::size_t at = 0; lines.size() < list.entries.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        const std::vector<std::string_view> row = cells(lines.back());
        if (!empty_among_first_three(row))
            full_shapes.insert(row.size());
        at = end + 1;
    }

    std::unordered_map<std::string, std::uint64_t> outputs, inputs;
    std::set<std::string> looked_up; // output folders, each looked up once
    bool told_encoding = false;
    for (std::uint64_t i = 0; i < list.entries.size(); ++i) {
        const list_entry& entry = list.entries[i];
        const std::uint64_t line = i + 1;
        const std::string_view line_text = lines[i];
        const auto column = [&](std::string_view field, std::size_t offset = 0) {
            const std::size_t at = static_cast<std::size_t>(field.data() - line_text.data()) + offset;
            return static_cast<std::uint64_t>(text_length(line_text.substr(0, at), enc)) + 1;
        };
        const auto warn = [&](std::uint64_t col, const std::string& message) {
            out.add(rank, false, "list", line, col, message);
        };

        if (const std::size_t nul = line_text.find('\0'); nul != std::string_view::npos)
            warn(column(line_text, nul), "a NUL byte cuts this field short");

        if (line == 1 && list.entries.size() >= 2 && !has_path_chars(entry.outfile) &&
            !has_path_chars(entry.infile) && has_path_chars(list.entries[1].outfile))
            warn(0, "looks like a column header (" + quoted(entry.infile) + ", " +
                        quoted(entry.outfile) + "), but every line is a job: this one becomes "
                        "job 1 with output file " + quoted(entry.outfile) + "; delete the line");

        if (const std::vector<std::string_view> row = cells(line_text);
            empty_among_first_three(row) && row.size() >= 4 && full_shapes.count(row.size()))
            warn(0, "has an empty cell: a run of TABs separates like one, so the cells after "
                    "it move left and the output file is " + quoted(entry.outfile) +
                    "; fill the cell (or delete the column)");

        const std::string_view fields[] = {entry.infile, entry.timetrim, entry.outfile};
        for (int f = 0; f < 3; ++f) {
            const std::string_view field = fields[f];
            const std::string name(field_names[f]);
            if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
                warn(column(field),
                     name + " stands in double quotes, as a spreadsheet writes a cell: encprep "
                            "takes no quoting, so they stay part of it; save without quotes");
            if (field.starts_with(' '))
                warn(column(field), name + " starts with a space, which stays part of it");
            if (field.ends_with(' ') && f != 2)
                warn(column(field, field.size() - 1),
                     name + " ends with a space, which stays part of it");
        }

        const std::string_view name = entry.outfile;
        std::size_t offset = 0;
        if (const std::string problem = windows_name_problem(name, offset); !problem.empty())
            warn(column(name, offset), "output file " + problem);
        if (const std::size_t at = name.find('%'); at != std::string_view::npos)
            warn(column(name, at),
                 "output file holds '%', which the command interpreter expands in enc.bat: the "
                 "name arrives changed; keep '%' out of output names");
        if (const std::size_t at = name.find('"'); at != std::string_view::npos)
            warn(column(name, at),
                 "output file holds '\"', which ends the call line's quotes early in enc.bat: "
                 "the rest of the name is split off, and an & or | in it runs as a command");
        if (const std::size_t at = name.find('^'); at != std::string_view::npos)
            warn(column(name, at),
                 "output file holds '^': call doubles every caret inside quotes, so :ENCFUNC "
                 "gets the name with \"^^\"; keep '^' out of output names");
        if (const std::size_t at = name.find('!');
            at != std::string_view::npos && batch.delayed_line != 0)
            warn(column(name, at),
                 "output file holds '!', and template.bat enables delayed expansion (on its line " +
                     std::to_string(batch.delayed_line) +
                     "): the interpreter takes !...! for a variable and drops a lone '!', so "
                     "the name arrives changed");
        if (const std::size_t at = name.find_first_of("&|<>");
            at != std::string_view::npos && batch.unquoted_arg_line != 0)
            warn(column(name, at),
                 "output file holds '" + std::string(1, name[at]) + "', and template.bat uses " +
                     batch.unquoted_arg + " outside double quotes (on its line " +
                     std::to_string(batch.unquoted_arg_line) +
                     "): there the text after it runs as a command; write \"" +
                     batch.unquoted_arg + "\" in quotes");

        if (!told_encoding && !is_ascii(name) && batch.readable) {
            if (enc == text_encoding::utf8 && batch.chcp_utf8_line == 0) {
                told_encoding = true;
                warn(column(name),
                     "output names are UTF-8, but template.bat does not switch the console to "
                     "UTF-8: the command interpreter reads enc.bat in the console's code page "
                     "and the names reach the encoder garbled; put \"chcp 65001 >nul\" near the "
                     "top of template.bat");
            } else if (enc == text_encoding::eight_bit && batch.chcp_utf8_line != 0) {
                told_encoding = true;
                warn(column(name),
                     "output names are in an 8-bit code page (such as Windows-1252 or "
                     "Shift-JIS), not UTF-8, but template.bat switches the console to UTF-8 "
                     "(chcp 65001 on its line " + std::to_string(batch.chcp_utf8_line) +
                         "): the names reach the encoder garbled; save the list as UTF-8, or "
                         "remove that chcp");
            }
        }

        const std::string key = windows_key(name);
        const auto [used, fresh] = outputs.emplace(key, line);
        if (!fresh) {
            const std::string_view first = list.entries[used->second - 1].outfile;
            warn(column(name),
                 first == name
                     ? "output file " + quoted(name) + " is also the output of line " +
                           std::to_string(used->second) +
                           ": the later encoding overwrites the earlier"
                     : "output file " + quoted(name) + " differs only in case from the output "
                           "of line " + std::to_string(used->second) + " (" + quoted(first) +
                           "): Windows takes both for one file, so the later encoding "
                           "overwrites the earlier");
        }
        inputs.emplace(windows_key(entry.infile), line);

        // Relative paths depend on where the encoder runs: only absolute
        // ones are looked up.
        if (folder.probe) {
            const bool utf8 = enc == text_encoding::utf8;
            if (is_absolute(entry.infile) && folder.probe(entry.infile, utf8) == path_kind::missing)
                warn(column(entry.infile), "input file " + quoted(entry.infile) +
                                               " is not there (as seen from this computer): "
                                               "the encoder will fail on this job");
            const std::string_view parent = folder_of(name);
            if (is_absolute(name) && !parent.empty() &&
                looked_up.insert(windows_key(parent)).second &&
                folder.probe(parent, utf8) == path_kind::missing)
                warn(column(name), "the folder " + quoted(parent) +
                                       " of the output file is not there (as seen from this "
                                       "computer): the encoder cannot create the file in it");
            for (int f : {0, 2}) {
                const std::string_view path = fields[f];
                const std::size_t length = text_length(path, enc);
                if (is_absolute(path) && length > 259)
                    warn(column(path), std::string(field_names[f]) + " is " +
                                           std::to_string(length) +
                                           " characters long, past Windows' usual limit of "
                                           "259: many programs cannot open or create it");
            }
        }
    }

    // An output that is some job's input: the encoding overwrites a source.
    for (std::uint64_t i = 0; i < list.entries.size(); ++i) {
        const std::string_view name = list.entries[i].outfile;
        const auto source = inputs.find(windows_key(name));
        if (source == inputs.end())
            continue;
        const std::uint64_t line = i + 1;
        const std::size_t at = static_cast<std::size_t>(name.data() - lines[i].data());
        out.add(rank, false, "list", line, text_length(lines[i].substr(0, at), enc) + 1,
                "output file " + quoted(name) + " is the input file of line " +
                    std::to_string(source->second) +
                    ": the encoding overwrites a source it may still need");
    }
}
