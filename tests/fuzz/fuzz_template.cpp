// Fuzzes placeholder substitution for one entry against the rule written
// out literally: each pass searches the rest of the text for all three
// placeholders and replaces the leftmost.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lines.h"
#include "template.h"

namespace {

// Each pass takes the earliest of the three names at or after cursor; the names differ by their
// third character, so two never start at the same place.
std::string model_substitute(std::string_view text, const list_entry& entry)
{
    const std::string_view names[] = {"__INFILE__", "__OUTFILE__", "__TIMETRIM__"};
    const std::string_view values[] = {entry.infile, entry.outfile, entry.timetrim};
    std::string out;
    std::size_t cursor = 0;
    while (cursor < text.size()) {
        // best starts at the text's end, so when nothing is found the whole tail is copied and the
        // loop stops.
        std::size_t best = text.size();
        int row = -1;
        for (int r = 0; r < 3; ++r) {
            const std::size_t found = text.find(names[r], cursor);
            if (found != std::string_view::npos && found < best) {
                best = found;
                row = r;
            }
        }
        out += text.substr(cursor, best - cursor);
        if (row < 0)
            break;
        out += values[row];
        // Scanning resumes behind the placeholder, so an inserted value is never rescanned: an
        // infile of "__OUTFILE__" stays as written.
        cursor = best + names[row].size();
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string infile = input.ConsumeRandomLengthString(300);
    const std::string outfile = input.ConsumeRandomLengthString(300);
    const std::string timetrim = input.ConsumeRandomLengthString(300);
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    const list_entry entry{infile, outfile, timetrim};

    const std::string_view text = until_nul(bytes);
    // until_nul must yield a NUL-free prefix of the bytes.
    if (text.find('\0') != std::string_view::npos || text != bytes.substr(0, text.size()))
        std::abort();
    const template_plan plan = template_compile(text);
    // The buffer starts with unrelated content, so only its first length characters are compared.
    std::string buffer = "stale bytes from an earlier, longer expansion of another entry";
    const std::size_t length = template_expand(plan, entry, buffer);
    const std::string out = buffer.substr(0, length);

    if (out != model_substitute(text, entry))
        std::abort();
    // Length: the text less the placeholders replaced plus the values written.
    std::size_t replaced = 0;
    // Each piece with a value member is a placeholder; 10, 11 and 12 are the lengths of its name.
    // For example, "a__INFILE__b" with infile "xy" gives 12 - 10 + 1 * 2 = 4, the length of
    // "axyb".
    for (const template_plan::piece& piece : plan.pieces)
        if (piece.value)
            replaced += piece.value == &list_entry::infile    ? 10
                        : piece.value == &list_entry::outfile ? 11
                                                              : 12;
    // uses[0], uses[1] and uses[2] count the infile, outfile and timetrim placeholders.
    if (length != text.size() - replaced + plan.uses[0] * infile.size() +
                      plan.uses[1] * outfile.size() + plan.uses[2] * timetrim.size())
        std::abort();
    if (plan.pieces.size() == 1 && out != text)
        std::abort();
    return 0;
}
