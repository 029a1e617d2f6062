// Templates: loading, placeholder substitution and the numbered scripts (template.h).
#include "template.h"

#include <cstring>

#include "lines.h"
#include "platform.h"

template_plan template_compile(std::string_view text)
{
    template_plan plan;
    std::size_t literal_start = 0;
    std::size_t at = 0;
    // Every placeholder starts with "__": only those places need a closer look.
    while ((at = text.find("__", at)) != std::string_view::npos) {
        const placeholder* found = nullptr;
        // Placeholders are tried in their array order and the first match wins, so a placeholder
        // that is a prefix of another must come after it.
        for (const placeholder& p : placeholders) {
            if (text.compare(at, p.text.size(), p.text) == 0) {
                found = &p;
                break;
            }
        }
        if (!found) {
            // A "__" that starts no placeholder moves the search on by one, so a placeholder that
            // begins one character later, as in "___", is still found.
            ++at;
            continue;
        }
        const std::string_view literal = text.substr(literal_start, at - literal_start);
        // Each piece is the text before a placeholder plus the list_entry member that replaces it.
        // The pieces view `text`, so the text must outlive the plan.
        plan.pieces.push_back({literal, found->value});
        plan.literal_size += literal.size();
        // uses is indexed by the placeholder's position in placeholders, which lets
        // template_expand size its output.
        ++plan.uses[found - placeholders];
        at += found->text.size();
        literal_start = at;
    }
    // The text after the last placeholder becomes a final piece with no value.
    plan.pieces.push_back({text.substr(literal_start), nullptr});
    plan.literal_size += plan.pieces.back().literal.size();
    return plan;
}

std::size_t template_expand(const template_plan& plan, const list_entry& entry,
                            std::string& buffer)
{
    // The output size is known before any copying: the literal bytes, plus each placeholder's use
    // count times its value's length.
    std::size_t size = plan.literal_size;
    for (std::size_t i = 0; i < std::size(placeholders); ++i)
        size += plan.uses[i] * (entry.*placeholders[i].value).size();
    // The buffer keeps its high-water size, so a job costs no allocation and
    // no filling of bytes that are overwritten anyway.
    if (buffer.size() < size)
        buffer.resize(size);
    char* at = buffer.data();
    for (const template_plan::piece& piece : plan.pieces) {
        std::memcpy(at, piece.literal.data(), piece.literal.size());
        at += piece.literal.size();
        if (piece.value) {
            const std::string_view value = entry.*piece.value;
            std::memcpy(at, value.data(), value.size());
            at += value.size();
        }
    }
    // The expansion's length is the returned size, not buffer.size(): a buffer grown by a longer
    // earlier job still holds old bytes past it.
    return size;
}

std::string template_substitute(std::string_view text, const list_entry& entry)
{
    std::string out;
    // out is trimmed to the expansion's length after template_expand has grown it.
    out.resize(template_expand(template_compile(text), entry, out));
    return out;
}

std::string load_template(const char* path)
{
    byte_buffer bytes;
    if (!read_whole_file(path, bytes))
        exit_failure();
    return std::string(until_nul(bytes.view()));
}

void template_outfile(const template_plan& plan, const char* path, const list_entry& entry,
                      std::string& scratch)
{
    const std::size_t size = template_expand(plan, entry, scratch);
    // Only the expansion's bytes are written, never the stale tail of scratch.
    if (!write_whole_file(path, {scratch.data(), size}))
        exit_failure();
}

void template_aply(std::string_view text, const name_pattern& pattern,
                   std::span<const list_entry> entries)
{
    const template_plan plan = template_compile(text);
    std::string scratch;
    // Scripts are numbered from 0 in the entries' order, one per entry, and all of them reuse
    // scratch.
    name_counter name = name_counter_at(pattern, 0);
    for (const list_entry& entry : entries) {
        template_outfile(plan, name.text, entry, scratch);
        name_counter_next(name);
    }
}
