#include "template.h"

#include <cstring>

#include "platform.h"

namespace {

struct placeholder {
    std::string_view text;
    std::string_view list_entry::*value;
};

// Row order decides between placeholders starting at one position, although
// no two of these can.
constexpr placeholder placeholders[3] = {
    {"__INFILE__", &list_entry::infile},
    {"__OUTFILE__", &list_entry::outfile},
    {"__TIMETRIM__", &list_entry::timetrim},
};

} // namespace

std::size_t script_name(char* out, const name_pattern& pattern, std::uint64_t index)
{
    char digits[20];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + index % 10);
        index /= 10;
    } while (index != 0);
    std::size_t len = 0;
    for (std::size_t pad = n; pad < 6; ++pad)
        out[len++] = '0';
    while (n > 0)
        out[len++] = digits[--n];
    std::memcpy(out + len, pattern.suffix.data(), pattern.suffix.size());
    len += pattern.suffix.size();
    out[len] = '\0';
    return len;
}

name_counter name_counter_at(const name_pattern& pattern, std::uint64_t index)
{
    name_counter counter;
    counter.size = script_name(counter.text, pattern, index);
    counter.digits = counter.size - pattern.suffix.size();
    return counter;
}

void name_counter_next(name_counter& counter)
{
    std::size_t at = counter.digits;
    while (at > 0 && counter.text[at - 1] == '9')
        counter.text[--at] = '0';
    if (at > 0) {
        ++counter.text[at - 1];
        return;
    }
    // All nines: the number grows by a digit, and the suffix moves along.
    std::memmove(counter.text + 1, counter.text, counter.size + 1);
    counter.text[0] = '1';
    ++counter.digits;
    ++counter.size;
}

template_plan template_compile(std::string_view text)
{
    template_plan plan;
    std::size_t literal_start = 0;
    std::size_t at = 0;
    // Every placeholder starts with "__": only those places need a closer look.
    while ((at = text.find("__", at)) != std::string_view::npos) {
        const placeholder* found = nullptr;
        for (const placeholder& p : placeholders) {
            if (text.compare(at, p.text.size(), p.text) == 0) {
                found = &p;
                break;
            }
        }
        if (!found) {
            ++at;
            continue;
        }
        plan.pieces.push_back({text.substr(literal_start, at - literal_start), found->value});
        ++plan.uses[found - placeholders];
        at += found->text.size();
        literal_start = at;
    }
    plan.pieces.push_back({text.substr(literal_start), nullptr});
    for (const template_plan::piece& piece : plan.pieces)
        plan.literal_size += piece.literal.size();
    return plan;
}

std::size_t template_expand(const template_plan& plan, const list_entry& entry,
                            std::string& buffer)
{
    const std::size_t size = plan.literal_size + plan.uses[0] * entry.infile.size() +
                             plan.uses[1] * entry.outfile.size() +
                             plan.uses[2] * entry.timetrim.size();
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
    return size;
}

std::string template_substitute(std::string_view text, const list_entry& entry)
{
    std::string out;
    out.resize(template_expand(template_compile(text), entry, out));
    return out;
}

std::string_view template_text(std::string_view bytes)
{
    return bytes.substr(0, bytes.find('\0'));
}

std::string load_template(const char* path)
{
    byte_buffer bytes;
    if (!read_whole_file(path, bytes))
        exit_failure();
    return std::string(template_text(bytes.view()));
}

void template_outfile(const template_plan& plan, const char* path, const list_entry& entry,
                      std::string& scratch)
{
    const std::size_t size = template_expand(plan, entry, scratch);
    if (!write_whole_file(path, {scratch.data(), size}))
        exit_failure();
}

void template_aply_text(std::string_view text, const name_pattern& pattern,
                        std::span<const list_entry> entries)
{
    const template_plan plan = template_compile(text);
    std::string scratch;
    name_counter name = name_counter_at(pattern, 0);
    for (const list_entry& entry : entries) {
        template_outfile(plan, name.text, entry, scratch);
        name_counter_next(name);
    }
}

void template_aply(const char* path, const name_pattern& pattern,
                   std::span<const list_entry> entries)
{
    template_aply_text(load_template(path), pattern, entries);
}
