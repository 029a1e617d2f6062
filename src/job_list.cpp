// The job list: its lines parsed into jobs (job_list.h).
#include "job_list.h"

#include <cstring>

#include "lines.h"
#include "platform.h"

namespace {

// A field: one or more bytes other than TAB and LF (the line holds no LF).
std::size_t field_end(std::string_view line, std::size_t at)
{
    const void* tab = std::memchr(line.data() + at, '\t', line.size() - at);
    return tab ? static_cast<std::size_t>(static_cast<const char*>(tab) - line.data()) : line.size();
}

std::size_t tabs_end(std::string_view line, std::size_t at)
{
    while (at < line.size() && line[at] == '\t')
        ++at;
    return at;
}

std::size_t count_lines(std::string_view text)
{
    std::size_t lines = 0;
    for (const char* at = text.data(), *end = at + text.size();
         (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))));
         ++at)
        ++lines;
    return lines;
}

// Matches field, TABs, field, TABs, field at the start of `line` (which holds
// no LF); what follows the third field is ignored. Returns the reason it does
// not match, and where (column from 1), or null.
const char* parse_line(std::string_view line, list_entry& entry, std::size_t& column)
{
    if (line.empty())
        return "empty line";
    column = 1;
    if (line[0] == '\t')
        return "line starts with a TAB";

    std::string_view fields[3];
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            const std::size_t next = tabs_end(line, at);
            column = next + 1;
            if (next == at || next == line.size())
                return "fewer than three fields";
            at = next;
        }
        const std::size_t end = field_end(line, at);
        fields[i] = line.substr(at, end - at);
        at = end;
    }
    // NULs are rare: one search of the line spares one of each field.
    if (std::memchr(line.data(), '\0', at) != nullptr) {
        for (std::string_view& field : fields)
            field = until_nul(field);
    }
    // The output name stands in double quotes on its call line: one of its
    // own would end them, and the rest would run as commands. No Windows
    // file name holds one.
    if (const std::size_t quote = fields[2].find('"'); quote != std::string_view::npos) {
        column = static_cast<std::size_t>(fields[2].data() - line.data()) + quote + 1;
        return "output file holds '\"', which ends its quotes in enc.bat (and no Windows file "
               "name holds one)";
    }
    entry = {fields[0], fields[2], fields[1]};
    return nullptr;
}

} // namespace

bool parse_list(std::string_view text, std::vector<list_entry>& entries,
                list_failure& failure)
{
    entries.clear();
    // One entry per line: reserve once instead of regrowing a large table.
    entries.reserve(count_lines(text) + 1);
    std::uint64_t line_no = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        ++line_no;
        const std::string_view line = line_at(text, at);
        const std::size_t end = at + line.size();
        list_entry entry;
        if (!parse_list_line(line, end == text.size(), entry, failure)) {
            failure.line = line_no;
            return false;
        }
        entries.push_back(entry);
        at = end + 1;
    }
    return true;
}

bool parse_list_line(std::string_view line, bool last, list_entry& entry, list_failure& failure)
{
    // A line reader with a 1,024-byte buffer takes the LF into the same read
    // only up to 1,022 characters; a last line without LF has 1,023.
    const std::size_t limit = last ? list_line_max + 1 : list_line_max;
    if (line.size() > limit) {
        failure = {0, limit + 1,
                   "line too long: " + std::to_string(line.size()) + " bytes, at most " +
                       std::to_string(limit)};
        return false;
    }
    std::size_t column = 0;
    if (const char* reason = parse_line(line, entry, column)) {
        failure = {0, column, reason};
        return false;
    }
    return true;
}

bool parse_list_bytes(byte_buffer bytes, job_list& list, list_failure& failure)
{
    bytes.size = text_mode_translate(bytes.data.get(), bytes.size);
    list.text = std::move(bytes);
    return parse_list(list.text.view(), list.entries, failure);
}

job_list read_list(const char* path)
{
    byte_buffer bytes;
    if (!read_whole_file(path, bytes))
        exit_failure();
    job_list list;
    list_failure failure;
    if (!parse_list_bytes(std::move(bytes), list, failure))
        exit_failure();
    return list;
}
