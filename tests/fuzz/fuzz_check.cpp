// Fuzzes encprep-check's core over any list, batch template, video template
// and earlier enc.bat, with made-up Windows lookups: it must not crash, and
// with every input readable, the folder writable and nothing running, it
// must report an error exactly when the tool's parser refuses the list.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "job_list.h"
#include "platform.h"

namespace {

std::uint8_t lookup_seed = 0;

// Each path is, by its bytes and the seed, missing, a file, a folder or unknown.
path_kind made_up_lookup(std::string_view path, bool)
{
    std::uint32_t hash = lookup_seed;
    for (char c : path)
        hash = hash * 31 + static_cast<unsigned char>(c);
    return static_cast<path_kind>(hash % 4);
}

bool list_parses(std::string bytes)
{
    bytes.resize(text_mode_translate(bytes.data(), bytes.size()));
    std::vector<list_entry> entries;
    list_failure failure;
    return parse_list(bytes, entries, failure);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool on_share = input.ConsumeBool();
    const bool every_line = input.ConsumeBool();
    const bool lookups = input.ConsumeBool();
    lookup_seed = input.ConsumeIntegral<std::uint8_t>();
    const std::string batch = input.ConsumeRandomLengthString(4000);
    const std::string video = input.ConsumeRandomLengthString(400);
    const std::string old_batch = input.ConsumeRandomLengthString(1000);
    const std::string list = input.ConsumeRemainingBytesAsString();

    check_folder folder;
    folder.where = on_share ? "\\\\server\\share\\jobs" : "D:\\jobs";
    folder.list = {true, "", list};
    folder.video = {true, "", video};
    folder.audio = {true, "", "a __INFILE__\n"};
    folder.batch = {true, "", batch};
    folder.old_batch = {!old_batch.empty(), "", old_batch};
    folder.files = {"000000.v.avs", "000001.a.avs", "000100.v.avs", "enc.bat", "list.txt"};
    if (lookups)
        folder.probe = made_up_lookup;
    const check_report report = check_run(folder, every_line);
    if ((report.errors != 0) == list_parses(list))
        std::abort();
    return 0;
}
