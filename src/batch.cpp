// The batch file: call lines in place of the batch template's markers (batch.h).
#include "batch.h"

#include "platform.h"

namespace {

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

// Where a new enc.bat is written before it takes the old one's place. A run
// that was killed may leave it; the next run puts a new file in its place.
std::string temporary_name(const char* batch_path)
{
    return std::string(batch_path) + ".tmp";
}

// Puts what `write` writes in the place of `batch_path`, whole or not at all.
template <typename Write>
void replace_batch(const char* batch_path, Write&& write)
{
    const std::string temporary = temporary_name(batch_path);
    output_file file;
    if (!create_output(temporary.c_str(), file))
        exit_failure();
    const bool written = write(file);
    if (!close_output(file) || !written || !replace_file(temporary.c_str(), batch_path)) {
        remove_file(temporary.c_str());
        exit_failure();
    }
}

} // namespace

void mark_batch_unfinished(const char* batch_path)
{
    replace_batch(batch_path,
                  [](output_file& file) { return write_output(file, unfinished_batch); });
}

void batch_call_line(std::string& out, std::string_view video_script,
                     std::string_view audio_script, std::string_view outfile)
{
    out += batch_call_prefix;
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

void create_batch(std::string_view text, const char* batch_path, const name_pattern& video,
                  const name_pattern& audio, std::span<const list_entry> entries)
{
    replace_batch(batch_path, [&](output_file& file) {
        std::string out;
        out.reserve(chunk_size);
        bool written = true;
        expand_batch(text, video, audio, entries, out, [&](std::string& pending) {
            if (pending.size() < chunk_size / 2)
                return;
            written = written && write_output(file, pending);
            pending.clear();
        });
        return write_output(file, out) && written;
    });
}
