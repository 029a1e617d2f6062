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

// Most pieces of a dense template are a few dozen bytes or less: those are
// copied by a few fixed-size moves, with no call and no loop; longer ones by
// memcpy.
constexpr std::size_t move_size = 16;
constexpr std::size_t short_literal = 3 * move_size;

// Copies a literal from the plan. The moves of a short one read past its
// end, into the next literal or the padding behind the last, and write past
// it, where the next piece or the buffer's slack will be.
char* copy_literal(char* to, const char* from, std::size_t size)
{
    if (size <= short_literal) {
        for (std::size_t done = 0; done < short_literal; done += move_size)
            std::memcpy(to + done, from + done, move_size);
    } else {
        std::memcpy(to, from, size);
    }
    return to + size;
}

// Copies a value exactly: its storage may end with it. From one to two moves
// long, it takes a move from each end, overlapping in the middle.
char* copy_value(char* to, std::string_view value)
{
    const std::size_t size = value.size();
    if (size >= move_size && size <= 2 * move_size) {
        std::memcpy(to, value.data(), move_size);
        std::memcpy(to + size - move_size, value.data() + size - move_size, move_size);
    } else {
        std::memcpy(to, value.data(), size);
    }
    return to + size;
}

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
        const std::string_view literal = text.substr(literal_start, at - literal_start);
        const std::size_t value = static_cast<std::size_t>(found - placeholders);
        plan.pieces.push_back({literal, found->value});
        plan.steps.push_back({literal.size(), value});
        plan.literals += literal;
        ++plan.uses[value];
        at += found->text.size();
        literal_start = at;
    }
    plan.pieces.push_back({text.substr(literal_start), nullptr});
    plan.literals += text.substr(literal_start);
    plan.literal_size = plan.literals.size();
    plan.literals.append(short_literal, '\0');
    return plan;
}

std::size_t template_expand(const template_plan& plan, const list_entry& entry,
                            std::string& buffer)
{
    const std::string_view values[] = {entry.infile, entry.outfile, entry.timetrim};
    const std::size_t size = plan.literal_size + plan.uses[0] * values[0].size() +
                             plan.uses[1] * values[1].size() + plan.uses[2] * values[2].size();
    // The buffer keeps its high-water size, so a job costs no allocation and
    // no filling of bytes that are overwritten anyway. A short literal at the
    // end is written a little past it.
    if (buffer.size() < size + short_literal)
        buffer.resize(size + short_literal);
    const char* literal = plan.literals.data();
    char* at = buffer.data();
    for (const template_plan::step& step : plan.steps) {
        at = copy_literal(at, literal, step.literal_size);
        literal += step.literal_size;
        at = copy_value(at, values[step.value]);
    }
    copy_literal(at, literal, plan.pieces.back().literal.size());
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
