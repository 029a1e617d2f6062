// What both systems' halves of platform.h share: reading a file whose size
// was known when it was opened. Only platform_*.cpp include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform.h"

namespace platform_internal {

// Reads what `read_some` gives until it gives nothing more; `hint` is the
// size the file had when opened. A file that shrank or grew since yields the
// bytes actually read; one byte beyond the hint lets it end in a clean EOF.
template <typename ReadSome>
bool read_all(std::uint64_t hint, byte_buffer& out, ReadSome&& read_some)
{
    std::size_t capacity = static_cast<std::size_t>(hint) + 1;
    std::unique_ptr<char[]> data(new char[capacity]);
    std::size_t size = 0;
    for (;;) {
        const std::ptrdiff_t got = read_some(data.get() + size, capacity - size);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
        if (size < capacity)
            continue;
        std::unique_ptr<char[]> grown(new char[capacity * 2]);
        std::memcpy(grown.get(), data.get(), size);
        data = std::move(grown);
        capacity *= 2;
    }
    out = {std::move(data), size};
    return true;
}

// The same straight into a string, which a checker can take as it is: read
// into a buffer and copied, a large list would take twice its size at once.
template <typename ReadSome>
bool read_all(std::uint64_t hint, std::string& out, ReadSome&& read_some)
{
    out.resize(static_cast<std::size_t>(hint));
    std::size_t done = 0;
    for (char more[4096];;) {
        // Past the size it had, in small pieces: a file that grew meanwhile.
        char* const to = done < out.size() ? out.data() + done : more;
        const std::size_t room = done < out.size() ? out.size() - done : sizeof more;
        const std::ptrdiff_t got = read_some(to, room);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (to == more)
            out.append(more, static_cast<std::size_t>(got));
        done += static_cast<std::size_t>(got);
    }
    out.resize(done);
    return true;
}

} // namespace platform_internal
