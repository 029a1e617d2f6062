// What a file's bytes say about the character set they were saved in (text_encoding.h).
#include "text_encoding.h"

#include <algorithm>

namespace {

// Works out which character set a file's bytes were saved in. guess_encoding first looks for a
// byte order mark, then for UTF-16's NULs in alternate bytes within the first 4096 bytes, then for
// all-ASCII bytes, and finally lets valid_utf8 choose between UTF-8 and an 8-bit code page.
// encoding_name turns a guess into words. text_length counts UTF-8 characters by skipping
// continuation bytes, which is_continuation spots by their 10xxxxxx top bits.
bool is_continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

} // namespace

bool valid_utf8(std::string_view bytes)
{
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = at + bytes.size();
    while (at < end) {
        const unsigned char c = *at;
        std::size_t length = 0;
        unsigned min = 0;
        // Lead bytes 0xC0, 0xC1 and 0xF5 upward fall to the final else, because they could only
        // start overlong or out-of-range sequences.
        if (c < 0x80)
            length = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            length = 2, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF)
            length = 3, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4)
            length = 4, min = 0x10000;
        else
            return false;
        // A sequence cut off by the end of the input is invalid.
        if (static_cast<std::size_t>(end - at) < length)
            return false;
        // The mask keeps the lead byte's payload bits: length 2 gives 0x7F >> 2 = 0x1F (five
        // bits), length 3 gives 0x0F, and length 4 gives 0x07.
        unsigned code = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            if (!is_continuation(at[i]))
                return false;
            code = code << 6 | (at[i] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        at += length;
    }
    return true;
}

encoding_guess guess_encoding(std::string_view bytes)
{
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return {text_encoding::utf16, 2};
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return {text_encoding::utf8, 3};
    // UTF-16 without a BOM: ASCII text in it has a NUL in every other byte,
    // something no 8-bit or UTF-8 list has. The first few KiB tell.
    const std::string_view head = bytes.substr(0, 4096);
    std::size_t pairs = 0, nul_pairs = 0;
    // A pair counts only when exactly one of its bytes is NUL. For example, "A\0B\0" gives two
    // pairs, both counted, so 4 > 2 and the bytes read as UTF-16.
    for (std::size_t i = 0; i + 1 < head.size(); i += 2, ++pairs)
        nul_pairs += (head[i] == '\0') != (head[i + 1] == '\0');
    if (pairs > 0 && nul_pairs * 2 > pairs)
        return {text_encoding::utf16, 0};
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; }))
        return {text_encoding::ascii, 0};
    return {valid_utf8(bytes) ? text_encoding::utf8 : text_encoding::eight_bit, 0};
}

std::string_view encoding_name(const encoding_guess& guess)
{
    switch (guess.encoding) {
    case text_encoding::ascii:
        return "ASCII";
    case text_encoding::utf8:
        return guess.bom ? "UTF-8 with a byte order mark" : "UTF-8";
    case text_encoding::utf16:
        return "UTF-16";
    case text_encoding::eight_bit:
        break;
    }
    return "an 8-bit code page (ANSI or OEM), not UTF-8";
}

std::size_t text_length(std::string_view bytes, text_encoding encoding)
{
    if (encoding != text_encoding::utf8)
        return bytes.size();
    // For example, "é" stored as C3 A9 counts as one character.
    return static_cast<std::size_t>(std::count_if(bytes.begin(), bytes.end(), [](char c) {
        return !is_continuation(static_cast<unsigned char>(c));
    }));
}
