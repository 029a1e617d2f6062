// The enc.bat a run would write now, and an enc.bat held against it (expected_batch.h).
#include "expected_batch.h"

#include "batch.h"
#include "lines.h"
#include "script_name.h"

// The template is cut at its first NUL before being expanded, and scripts are named after the
// video and audio patterns.
std::string expected_batch(std::string_view batch_template, std::span<const list_entry> entries)
{
    return batch_expand(until_nul(batch_template), video_pattern, audio_pattern, entries);
}

bool expected_batch_of(std::string_view list_bytes, std::string_view batch_template,
                       std::string& out)
{
    job_list list;
    list_failure failure;
    // The list is parsed from a copy of its bytes; a list that fails to parse leaves `out`
    // untouched.
    if (!parse_list_bytes(copy_bytes(list_bytes), list, failure))
        return false;
    out = expected_batch(batch_template, list.entries);
    return true;
}

namespace {

// The lines of a list held whole.
class text_lines final : public list_lines {
public:
    explicit text_lines(std::string_view text) : text_(text) {}
    void rewind() override { at_ = 0; }
    // Each call yields the line starting at at_ and steps past it and its '\n', so a last line
    // without a newline still comes out, and a text ending in '\n' yields no empty line after it.
    bool next(std::string_view& line) override
    {
        if (at_ >= text_.size())
            return false;
        line = line_at(text_, at_);
        at_ += line.size() + 1;
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace

bool batch_matches(std::string_view old, std::string_view text, std::string_view list)
{
    text_lines lines(list);
    return batch_matches(old, text, lines);
}

// Compared as batch_expand writes it, call line by call line, so that the
// whole of it is never held.
bool batch_matches(std::string_view old, std::string_view text, list_lines& list)
{
    // How many bytes of `old` have matched so far; next_is advances it only on a match.
    std::size_t compared = 0;
    const auto next_is = [&](std::string_view part) {
        if (old.substr(compared, part.size()) != part)
            return false;
        compared += part.size();
        return true;
    };
    std::string call;
    for (std::size_t at = 0;;) {
        const std::size_t found = text.find(batch_marker, at);
        // The literal text up to the marker, or all the rest when no marker is left, must come
        // next in `old`.
        if (!next_is(text.substr(at, found == std::string_view::npos ? found : found - at)))
            return false;
        if (found == std::string_view::npos)
            break;
        // Each marker starts the names from 0 again and rewinds the list, so every marker stands
        // for the whole list once more.
        name_counter video_name = name_counter_at(video_pattern, 0);
        name_counter audio_name = name_counter_at(audio_pattern, 0);
        list.rewind();
        for (std::string_view job; list.next(job);) {
            list_entry entry;
            list_failure failure;
            parse_list_line(job, true, entry, failure);
            call.clear();
            batch_call_line(call, name_of(video_name), name_of(audio_name), entry.outfile);
            if (!next_is(call))
                return false;
            name_counter_next(video_name);
            name_counter_next(audio_name);
        }
        at = found + batch_marker.size();
    }
    // `old` must end just here: for `old` "ab" against a marker-free `text` "a", compared stops at
    // 1, and the result is false.
    return compared == old.size();
}
