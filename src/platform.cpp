#include "platform.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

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

bool read_whole_file(const char* path, byte_buffer& out)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;

    // The size is only a hint for the buffer: a file that shrank or grew
    // since the query yields the bytes actually read, never more. One byte
    // beyond the hint lets the expected size end in a clean EOF.
    std::error_code ec;
    const std::uintmax_t hint = std::filesystem::file_size(path, ec);
    std::size_t capacity = ec ? 4096 : static_cast<std::size_t>(hint) + 1;
    std::unique_ptr<char[]> data(new char[capacity]);
    std::size_t size = 0;
    for (;;) {
        size += std::fread(data.get() + size, 1, capacity - size, file);
        if (size < capacity)
            break;
        std::unique_ptr<char[]> grown(new char[capacity * 2]);
        std::memcpy(grown.get(), data.get(), size);
        data = std::move(grown);
        capacity *= 2;
    }
    const bool ok = !std::ferror(file);
    std::fclose(file);
    out = {std::move(data), size};
    return ok;
}

std::FILE* open_output(const char* path)
{
    std::FILE* file = std::fopen(path, "wb");
    // Outputs are written in large pieces: a stream buffer would only copy them.
    if (file)
        std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

bool write_output(std::FILE* file, std::string_view bytes)
{
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool close_output(std::FILE* file)
{
    // fclose flushes what is left and reports it failing, as it does the close.
    const bool written = !std::ferror(file);
    return std::fclose(file) == 0 && written;
}

bool write_whole_file(const char* path, std::string_view bytes)
{
    std::FILE* file = open_output(path);
    if (!file)
        return false;
    const bool written = write_output(file, bytes);
    return close_output(file) && written;
}
