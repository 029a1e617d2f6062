// What a file's bytes say about the character set they were saved in. encprep
// itself never converts; encprep-check uses this to explain what it sees.
#pragma once

#include <cstddef>
#include <string_view>

enum class text_encoding {
    ascii,     // no byte above 0x7F
    utf8,      // valid UTF-8 with non-ASCII characters, or a UTF-8 BOM
    utf16,     // a UTF-16 BOM, or the NUL in every other byte that UTF-16 text has
    eight_bit, // non-ASCII bytes that are not UTF-8: an ANSI or OEM code page
};

struct encoding_guess {
    text_encoding encoding = text_encoding::ascii;
    std::size_t bom = 0; // bytes of a byte order mark at the start
};

/// The encoding `bytes` were most likely saved in.
encoding_guess guess_encoding(std::string_view bytes);

/// How a user would name the encoding: "UTF-8", "an 8-bit code page", ...
std::string_view encoding_name(const encoding_guess& guess);

/// Whether `bytes` are well-formed UTF-8.
bool valid_utf8(std::string_view bytes);

/// Characters in `bytes` if they are UTF-8 (continuation bytes do not
/// count), otherwise bytes.
std::size_t text_length(std::string_view bytes, text_encoding encoding);
