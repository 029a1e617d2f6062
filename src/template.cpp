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
constexpr placeholder placeholders[] = {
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
        at += found->text.size();
        literal_start = at;
    }
    plan.pieces.push_back({text.substr(literal_start), nullptr});
    for (const template_plan::piece& piece : plan.pieces)
        plan.literal_size += piece.literal.size();
    return plan;
}

void template_expand(const template_plan& plan, const list_entry& entry, std::string& out)
{
    std::size_t size = out.size() + plan.literal_size;
    for (const template_plan::piece& piece : plan.pieces)
        if (piece.value)
            size += (entry.*piece.value).size();
    out.reserve(size);
    for (const template_plan::piece& piece : plan.pieces) {
        out += piece.literal;
        if (piece.value)
            out += entry.*piece.value;
    }
}

std::string template_substitute(std::string_view text, const list_entry& entry)
{
    std::string out;
    template_expand(template_compile(text), entry, out);
    return out;
}

std::string load_template(const char* path)
{
    std::vector<char> bytes;
    if (!read_whole_file(path, bytes))
        exit_failure();
    const std::string_view text(bytes.data(), bytes.size());
    return std::string(text.substr(0, text.find('\0')));
}

void template_outfile(const template_plan& plan, const char* path, const list_entry& entry,
                      std::string& scratch)
{
    scratch.clear();
    template_expand(plan, entry, scratch);
    if (!write_whole_file(path, scratch))
        exit_failure();
}

void template_aply(const char* path, const name_pattern& pattern,
                   std::span<const list_entry> entries)
{
    const std::string text = load_template(path);
    const template_plan plan = template_compile(text);
    std::string scratch;
    char name[script_name_max + 1];
    for (std::size_t i = 0; i < entries.size(); ++i) {
        script_name(name, pattern, i);
        template_outfile(plan, name, entries[i], scratch);
    }
}
