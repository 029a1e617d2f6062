// Fuzzes the batch expansion against the rule written out literally: every
// "__ENCFUNC__", searched for behind the previous one, becomes the call lines
// of all entries, formatted with printf from the two name patterns.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "batch.h"
#include "lines.h"

namespace {

// The call lines are built once and then pasted in at each marker. For example, outfiles {"x"} and
// text "a__ENCFUNC__b" give "a", then `call :ENCFUNC 000000.v.avs 000000.a.avs "x"` with CR LF,
// then "b".
std::string model_batch(std::string_view text, const std::vector<std::string>& outfiles)
{
    std::string lines;
    char line[4096];
    for (std::size_t i = 0; i < outfiles.size(); ++i) {
        // %06zu pads the index to six digits, so index 7 gives 000007.v.avs and 000007.a.avs; n is
        // the count of characters written.
        const int n = std::snprintf(line, sizeof line, "call :ENCFUNC %06zu.v.avs %06zu.a.avs \"", i, i);
        lines.append(line, static_cast<std::size_t>(n));
        // The output name is appended outside snprintf, so any '%' or NUL byte in it is kept as it
        // stands.
        lines += outfiles[i] + "\"\r\n";
    }
    std::string out;
    std::size_t cursor = 0;
    // The search resumes 11 characters on, the marker's length, so "__ENCFUNC__ENCFUNC__" holds
    // one marker, not two sharing underscores.
    for (std::size_t marker; (marker = text.find("__ENCFUNC__", cursor)) != std::string_view::npos;
         cursor = marker + 11)
        out += std::string(text.substr(cursor, marker - cursor)) + lines;
    return out + std::string(text.substr(cursor));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // Zero entries are allowed, and then every marker is simply removed.
    std::vector<std::string> outfiles(input.ConsumeIntegralInRange<std::size_t>(0, 12));
    for (std::string& outfile : outfiles)
        outfile = input.ConsumeRandomLengthString(40);
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    std::vector<list_entry> entries;
    for (const std::string& outfile : outfiles)
        entries.push_back({"in", outfile, "trim"});

    const std::string_view text = until_nul(bytes);
    const std::string out = batch_expand(text, video_pattern, audio_pattern, entries);
    if (out != model_batch(text, outfiles))
        std::abort();
    // Text without a marker must come back unchanged.
    if (text.find("__ENCFUNC__") == std::string_view::npos && out != text)
        std::abort();
    return 0;
}
