// Script names: the job's zero-padded index and the suffix (script_name.h).
#include "script_name.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

constexpr std::size_t min_digits = 6;

} // namespace

std::size_t script_name(char* out, const name_pattern& pattern, std::uint64_t index)
{
    char digits[20];
    std::size_t n = 0;
    // Digits come out least significant first and are copied back reversed; the do loop gives
    // index 0 its single "0".
    do {
        digits[n++] = static_cast<char>('0' + index % 10);
        index /= 10;
    } while (index != 0);
    std::size_t len = 0;
    // Zeros pad the number to six digits, so 41 becomes "000041", while a seven-digit index gets
    // no padding.
    for (std::size_t pad = n; pad < min_digits; ++pad)
        out[len++] = '0';
    while (n > 0)
        out[len++] = digits[--n];
    std::memcpy(out + len, pattern.suffix.data(), pattern.suffix.size());
    len += pattern.suffix.size();
    out[len] = '\0';
    return len;
}

bool script_index(std::string_view name, std::uint64_t& index)
{
    // A name is checked against the suffix it ends with; the two suffixes differ, so at most one
    // pattern applies.
    for (const name_pattern& pattern : {video_pattern, audio_pattern}) {
        if (!name.ends_with(pattern.suffix))
            continue;
        const std::string_view digits = name.substr(0, name.size() - pattern.suffix.size());
        // Only the padding to six digits may lead with a zero.
        if (digits.size() < min_digits || (digits.size() > min_digits && digits[0] == '0') ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        // An index too large for 64 bits makes from_chars fail, so such a name is refused.
        return std::from_chars(digits.data(), digits.data() + digits.size(), index).ec ==
               std::errc{};
    }
    return false;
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
    // Trailing nines roll over to zero and the digit before them goes up: "000999" becomes
    // "001000".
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
