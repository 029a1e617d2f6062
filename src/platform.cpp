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
    const char* cr = static_cast<const char*>(std::memchr(bytes, '\r', size));
    if (!cr)
        return size;
    std::size_t out = static_cast<std::size_t>(cr - bytes);
    for (std::size_t in = out; in < size; ++in) {
        if (bytes[in] == '\r' && in + 1 < size && bytes[in + 1] == '\n')
            continue;
        bytes[out++] = bytes[in];
    }
    return out;
}

bool read_whole_file(const char* path, std::vector<char>& out)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;

    // The size is only a hint for the buffer: a file that shrank or grew
    // since the query yields the bytes actually read, never more.
    std::error_code ec;
    const std::uintmax_t hint = std::filesystem::file_size(path, ec);
    std::size_t capacity = ec ? 0 : static_cast<std::size_t>(hint);
    std::size_t size = 0;
    out.clear();
    for (;;) {
        // One byte beyond the hint, so the expected size ends in a clean EOF.
        if (size == out.size())
            out.resize(size < capacity ? capacity + 1 : size + size / 2 + 4096);
        const std::size_t got = std::fread(out.data() + size, 1, out.size() - size, file);
        size += got;
        if (got == 0 || size < out.size())
            break;
    }
    const bool ok = !std::ferror(file);
    std::fclose(file);
    out.resize(size);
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
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    return std::fclose(file) == 0 && flushed;
}

bool write_whole_file(const char* path, std::string_view bytes)
{
    std::FILE* file = open_output(path);
    if (!file)
        return false;
    const bool written = write_output(file, bytes);
    return close_output(file) && written;
}
