#include "expected_batch.h"

#include "batch.h"
#include "lines.h"
#include "script_name.h"

std::string expected_batch(std::string_view batch_template, std::span<const list_entry> entries)
{
    return batch_expand(until_nul(batch_template), video_pattern, audio_pattern, entries);
}

bool expected_batch_of(std::string_view list_bytes, std::string_view batch_template,
                       std::string& out)
{
    job_list list;
    list_failure failure;
    if (!parse_list_bytes(copy_bytes(list_bytes), list, failure))
        return false;
    out = expected_batch(batch_template, list.entries);
    return true;
}
