// platform.h where every system is alike; platform_posix.cpp and
// platform_win32.cpp hold each system's own half.
#include "platform.h"

#include <cstdlib>
#include <cstring>
#include <string>

void exit_failure()
{
    std::exit(-1);
}

std::size_t text_mode_translate(char* bytes, std::size_t size)
{
    if (size == 0)
        return 0;
    if (const void* eof = std::memchr(bytes, 0x1A, size))
        size = static_cast<std::size_t>(static_cast<const char*>(eof) - bytes);

    // Only the pair reads as LF; a CR before anything else is an ordinary byte.
    // Whole runs between CRs move at once: lists with CR LF have one per line.
    char* const end = bytes + size;
    char* out = static_cast<char*>(std::memchr(bytes, '\r', size));
    if (!out)
        return size;
    const char* in = out;
    while (in < end) {
        const std::size_t rest = static_cast<std::size_t>(end - in - 1);
        const char* cr = static_cast<const char*>(std::memchr(in + 1, '\r', rest));
        const char* run_end = cr ? cr : end;
        // `in` is a CR: it goes unless a LF follows.
        if (in + 1 < end && in[1] == '\n')
            ++in;
        const std::size_t run = static_cast<std::size_t>(run_end - in);
        std::memmove(out, in, run);
        out += run;
        in = run_end;
    }
    return static_cast<std::size_t>(out - bytes);
}

byte_buffer copy_bytes(std::string_view bytes)
{
    byte_buffer buffer{std::unique_ptr<char[]>(new char[bytes.size() + 1]), bytes.size()};
    std::memcpy(buffer.data.get(), bytes.data(), bytes.size());
    return buffer;
}

bool write_whole_file(const char* path, std::string_view bytes)
{
    output_file file;
    if (!open_output(path, file))
        return false;
    const bool written = write_output(file, bytes);
    return close_output(file) && written;
}
