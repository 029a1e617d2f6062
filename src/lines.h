// Byte text as both programs cut it: into lines at LF, and at a first NUL.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

/// The line that starts at `at`, without its LF; the next one starts one
/// byte past its end. A line that reaches the end of `text` had no LF.
inline std::string_view line_at(std::string_view text, std::size_t at)
{
    const void* lf = std::memchr(text.data() + at, '\n', text.size() - at);
    const std::size_t end =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
    return text.substr(at, end - at);
}

/// `bytes` up to their first NUL, as a C string would end: a stored field or
/// a template ends there.
inline std::string_view until_nul(std::string_view bytes)
{
    return bytes.substr(0, bytes.find('\0'));
}
