// What the platform lacks or does differently: one text mode, whole-file
// reads and checked writes, the same on every system; files that are not
// regular are never waited on, and links are never written through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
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

/// Reads the regular file at `path` whole, in binary mode, into `out`. False
/// when it is missing, cannot be read, or is no regular file: a FIFO or a
/// device is refused without being opened in a way that can wait.
bool read_whole_file(const char* path, byte_buffer& out);

/// The same into a string, read straight into it.
bool read_whole_file(const char* path, std::string& out);

/// An output being written.
struct output_file {
    std::intptr_t handle = -1;
    std::uint64_t written = 0; // bytes so far
    std::uint64_t stale = 0;   // bytes an earlier file of this name had: cut at the close
};

/// Creates `path` for binary writing, or opens the regular file there to be
/// written over from its start (close_output cuts what is left of it; on
/// Windows a new file always takes the name, see create_output). A
/// link there, symbolic or hard, is replaced by a file of the run's own,
/// so that nothing else changes; any other file that is not regular (a
/// directory, FIFO or device) is refused without waiting on it.
bool open_output(const char* path, output_file& out);

/// Creates `path` new for binary writing, in the place of whatever file,
/// link, FIFO or device had the name (a directory stays, and the call fails).
/// For the run's own temporary files, which a killed run may leave.
bool create_output(const char* path, output_file& out);

/// Writes all of `bytes`; false on a short write.
bool write_output(output_file& file, std::string_view bytes);

/// Cuts what an earlier file of this name had past the bytes written, and
/// closes `file`; false if either failed.
bool close_output(output_file& file);

/// Creates `path` holding exactly `bytes`, checking the writes and the close.
bool write_whole_file(const char* path, std::string_view bytes);

/// Puts the complete file `from` in the place of `to` in one step, so that
/// `to` is always either its old self or all of `from`. A regular `to` that
/// may not be written is left as it is (false), as Windows leaves one.
bool replace_file(const char* from, const char* to);

/// Removes the file `path`, if it is there.
void remove_file(const char* path);

/// Takes the current folder for this run until the process ends, however it
/// ends, or until unlock_folder; false at once while another run holds it.
bool lock_folder();

/// Lets go of the folder taken by lock_folder.
void unlock_folder();
