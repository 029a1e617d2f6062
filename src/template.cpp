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

// Expansion moves whole 16-byte blocks, one load and one store each, so a
// short piece costs a few instructions and no call. A piece takes a fixed
// number of blocks, enough for most literals and most values; a longer one
// takes a loop of blocks, and one past long_piece a memcpy, which is faster
// there. The blocks may run past the piece: what they read there is padding,
// and what they write there the next piece overwrites.
constexpr std::size_t block = 16;
constexpr std::size_t literal_blocks = 3;
constexpr std::size_t value_blocks = 6;
constexpr std::size_t long_piece = 256;
// How far a copy may read or write past its piece.
constexpr std::size_t copy_slack = value_blocks * block;

template <std::size_t blocks>
char* copy_blocks(char* to, const char* from, std::size_t size)
{
    if (size <= blocks * block) [[likely]] {
        for (std::size_t done = 0; done < blocks * block; done += block)
            std::memcpy(to + done, from + done, block);
    } else if (size <= long_piece) {
        for (std::size_t done = 0; done < size; done += 2 * block) {
            std::memcpy(to + done, from + done, block);
            std::memcpy(to + done + block, from + done + block, block);
        }
    } else {
        std::memcpy(to, from, size);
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
    plan.literals.append(copy_slack, '\0');
    return plan;
}

namespace {

struct value_source {
    const char* data;
    std::size_t size;
};

// Writes the steps and the literal after them at `at`. Padded values are
// read in whole blocks, others by memcpy.
template <bool padded>
void expand_steps(const template_plan& plan, const value_source* values, char* at)
{
    const char* literal = plan.literals.data();
    for (const template_plan::step& step : plan.steps) {
        at = copy_blocks<literal_blocks>(at, literal, step.literal_size);
        literal += step.literal_size;
        const value_source& value = values[step.value];
        if constexpr (padded) {
            at = copy_blocks<value_blocks>(at, value.data, value.size);
        } else {
            std::memcpy(at, value.data, value.size);
            at += value.size;
        }
    }
    std::memcpy(at, literal, plan.pieces.back().literal.size());
}

// The three copies to padded slots are repaid from about eight uses, each
// read in blocks rather than by a memcpy call.
constexpr std::size_t pad_from_uses = 8;

} // namespace

std::size_t template_expand(const template_plan& plan, const list_entry& entry,
                            std::string& buffer)
{
    value_source values[] = {{entry.infile.data(), entry.infile.size()},
                             {entry.outfile.data(), entry.outfile.size()},
                             {entry.timetrim.data(), entry.timetrim.size()}};
    const std::size_t size = plan.literal_size + plan.uses[0] * values[0].size +
                             plan.uses[1] * values[1].size + plan.uses[2] * values[2].size;
    const bool padded = plan.steps.size() >= pad_from_uses;
    // Behind the output and its slack, a padded value is copied once to a
    // slot with slack of its own.
    std::size_t used = size + copy_slack;
    if (padded) {
        for (const value_source& value : values)
            used += value.size + copy_slack;
    }
    // The buffer keeps its high-water size, so a job costs no allocation and
    // no filling of bytes that are overwritten anyway.
    if (buffer.size() < used)
        buffer.resize(used);
    if (padded) {
        char* slot = buffer.data() + size + copy_slack;
        for (value_source& value : values) {
            std::memcpy(slot, value.data, value.size);
            value.data = slot;
            slot += value.size + copy_slack;
        }
        expand_steps<true>(plan, values, buffer.data());
    } else {
        expand_steps<false>(plan, values, buffer.data());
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
