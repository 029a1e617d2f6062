// Fuzzes the job list: raw bytes through text mode and the parser, checked
// against a literal model of the two-pass reader the format is defined by (a
// line reader with a 1,024-byte buffer counts the jobs, a field matcher then
// demands that many).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "job_list.h"
#include "platform.h"

namespace {

struct model_entry {
    std::string infile, outfile, timetrim;
};

std::string up_to_nul(std::string_view field)
{
    return std::string(field.substr(0, field.find('\0')));
}

// Returns false where the reader would end the run.
bool model_read(std::string_view text, std::vector<model_entry>& entries)
{
    // Count pass: each read takes up to 1,023 characters, stopping after a LF.
    std::size_t jobs = 0;
    for (std::size_t at = 0; at < text.size(); ++jobs) {
        std::size_t take = 0;
        while (take < 1023 && at + take < text.size() && text[at + take++] != '\n') {
        }
        at += take;
    }
    // Parse pass: field, TABs, field, TABs, field; skip to the LF; skip LFs.
    std::size_t at = 0;
    const auto field = [&](std::string_view& out) {
        const std::size_t start = at;
        while (at < text.size() && text[at] != '\t' && text[at] != '\n')
            ++at;
        out = text.substr(start, at - start);
        return !out.empty() && out.size() < 1024;
    };
    const auto tabs = [&] {
        const std::size_t start = at;
        while (at < text.size() && text[at] == '\t')
            ++at;
        return at > start;
    };
    for (std::size_t i = 0; i < jobs; ++i) {
        std::string_view a, b, c;
        if (!field(a) || !tabs() || !field(b) || !tabs() || !field(c))
            return false;
        while (at < text.size() && text[at] != '\n')
            ++at;
        while (at < text.size() && text[at] == '\n')
            ++at;
        // A double quote in the stored output name would end its quotes in
        // enc.bat: such a line is no job.
        if (up_to_nul(c).find('"') != std::string::npos)
            return false;
        entries.push_back({up_to_nul(a), up_to_nul(c), up_to_nul(b)});
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    job_list list;
    list_failure failure;
    const bool accepted = parse_list_bytes(copy_bytes(raw), list, failure);

    // Text mode alone: Ctrl-Z ends the input, CR LF becomes LF.
    const std::string_view kept = raw.substr(0, raw.find('\x1A'));
    std::string text;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (!(kept[i] == '\r' && i + 1 < kept.size() && kept[i + 1] == '\n'))
            text += kept[i];
    if (list.text.view() != text)
        std::abort();

    std::vector<model_entry> expected;
    if (accepted != model_read(text, expected))
        std::abort();
    if (!accepted) {
        if (failure.line == 0 || failure.reason.empty())
            std::abort();
        return 0;
    }
    // One entry per line, no TAB or LF or NUL in any stored field, no '"' in
    // an output name.
    if (list.entries.size() != expected.size())
        std::abort();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const list_entry& e = list.entries[i];
        if (e.infile != expected[i].infile || e.outfile != expected[i].outfile ||
            e.timetrim != expected[i].timetrim)
            std::abort();
        for (std::string_view field : {e.infile, e.outfile, e.timetrim})
            if (field.find_first_of(std::string_view("\t\n\0", 3)) != std::string_view::npos)
                std::abort();
        if (e.outfile.find('"') != std::string_view::npos)
            std::abort();
    }
    return 0;
}
