#include "batch.h"

#include <cstdio>

#include "platform.h"
#include "template.h"

namespace {

constexpr std::string_view call_prefix = "call :ENCFUNC ";

// enc.bat goes out in pieces of about this size: its call lines alone can be
// far larger than the list they come from.
constexpr std::size_t chunk_size = std::size_t{1} << 20;

// Writes the expansion of `text` through `emit`, which receives the text in
// order and may empty `out` whenever it is called.
template <typename Emit>
void expand_batch(std::string_view text, const name_pattern& video, const name_pattern& audio,
                  std::span<const list_entry> entries, std::string& out, Emit&& emit)
{
    std::size_t at = 0;
    for (;;) {
        const std::size_t found = text.find(batch_marker, at);
        out += text.substr(at, found == std::string_view::npos ? found : found - at);
        if (found == std::string_view::npos)
            break;
        name_counter video_name = name_counter_at(video, 0);
        name_counter audio_name = name_counter_at(audio, 0);
        for (const list_entry& entry : entries) {
            batch_call_line(out, name_of(video_name), name_of(audio_name), entry.outfile);
            emit(out);
            name_counter_next(video_name);
            name_counter_next(audio_name);
        }
        // Behind the marker: an overlapping second marker is not one.
        at = found + batch_marker.size();
    }
    emit(out);
}

// A write that failed part-way would leave a batch cut anywhere, even inside
// an output name: the batch that encodes nothing goes back instead (the
// truncation frees the room it needs on a full disk).
[[noreturn]] void fail_unfinished(const char* batch_path)
{
    write_whole_file(batch_path, unfinished_batch);
    exit_failure();
}

} // namespace

void mark_batch_unfinished(const char* batch_path)
{
    if (!write_whole_file(batch_path, unfinished_batch))
        exit_failure();
}

void batch_call_line(std::string& out, std::string_view video_script,
                     std::string_view audio_script, std::string_view outfile)
{
    out += call_prefix;
    out += video_script;
    out += ' ';
    out += audio_script;
    out += " \"";
    out += outfile;
    out += "\"\r\n";
}

std::string batch_expand(std::string_view text, const name_pattern& video,
                         const name_pattern& audio, std::span<const list_entry> entries)
{
    std::string out;
    expand_batch(text, video, audio, entries, out, [](std::string&) {});
    return out;
}

void create_batch(const char* template_path, const char* batch_path,
                  const name_pattern& video, const name_pattern& audio,
                  std::span<const list_entry> entries)
{
    const std::string text = load_template(template_path);
    std::string out;
    out.reserve(chunk_size);
    std::FILE* file = open_output(batch_path);
    if (!file)
        exit_failure();
    expand_batch(text, video, audio, entries, out, [file, batch_path](std::string& pending) {
        if (pending.size() < chunk_size / 2)
            return;
        if (!write_output(file, pending)) {
            std::fclose(file);
            fail_unfinished(batch_path);
        }
        pending.clear();
    });
    const bool written = write_output(file, out);
    if (!close_output(file) || !written)
        fail_unfinished(batch_path);
}
