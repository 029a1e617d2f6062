// What the platform lacks or does differently: one text mode, whole-file
// reads and checked writes, the same on every system.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

/// Ends the run with status -1, silently. Only the stage functions call it.
[[noreturn]] void exit_failure();

/// Text-mode translation in place: a 0x1A byte ends the input, each CR LF
/// pair becomes one LF, a lone CR stays. Returns the new length.
std::size_t text_mode_translate(char* bytes, std::size_t size);

/// Bytes in storage that is not filled before they are read into it.
struct byte_buffer {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
};

/// A buffer holding a copy of `bytes`.
byte_buffer copy_bytes(std::string_view bytes);

/// Reads the whole file at `path` in binary mode into `out`. False when it
/// cannot be opened or read (a directory, a read error).
bool read_whole_file(const char* path, byte_buffer& out);

/// Creates or truncates `path` for binary writing; null on failure.
std::FILE* open_output(const char* path);

/// Writes all of `bytes`; false on a short write.
bool write_output(std::FILE* file, std::string_view bytes);

/// Flushes and closes `file`; false if any write or the close failed.
bool close_output(std::FILE* file);

/// Creates `path` holding exactly `bytes`, checking the write and the close.
bool write_whole_file(const char* path, std::string_view bytes);
