// The runner's files in the job folder: reading them, what is at a name,
// renames and removals, and the files of its own (enc.log, enc.partials).
// Names are UTF-8 (on Windows, bytes that are not UTF-8 are read in the
// ANSI code page, as the list's other programs would).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "run_job_rules.h"

/// Whether this system names files as Windows does.
#ifdef _WIN32
inline constexpr bool windows = true;
#else
inline constexpr bool windows = false;
#endif

/// Makes the folder that holds `batch_path` the current one; `name` gets the
/// batch file's name in it.
bool enter_folder_of(const std::string& batch_path, std::string& name);

/// Reads the regular file `path` whole, never through a link and never
/// waiting on a FIFO or device; with `one_name`, not a file that has another
/// name too (a hard link), which no record of the runner's own has.
bool read_own_file(const std::string& path, std::string& bytes, bool one_name = false);

/// Up to `most` bytes of the regular file `path` from `offset` on, read as
/// read_own_file reads; fewer only at its end.
bool read_own_part(const std::string& path, std::uint64_t offset, std::size_t most,
                   std::string& bytes);

/// The last `most` bytes of the regular file `path` (all of a smaller
/// one), read as read_own_file reads.
bool read_own_tail(const std::string& path, std::size_t most, std::string& bytes);

/// What is at `path`, a link never followed; a lookup that fails for any
/// reason but "not there" is `other`, with the system's reason.
entry entry_at(const std::string& path);

/// What the folder `path` is, following links (a folder may be one).
entry folder_at(const std::string& path);

/// Removes the file (or link) `path`; true when it is gone.
bool remove_entry(const std::string& path);

enum class rename_result { done, missing, failed };

/// Gives `from` the name `to` unless something has that name.
rename_result rename_without_replacing(const std::string& from, const std::string& to);

/// A file of the runner's own in the folder (enc.log, enc.partials),
/// appended to a whole line at a time; never opened through a link.
class log_file {
public:
    explicit log_file(const char* name = "enc.log");
    ~log_file();
    log_file(const log_file&) = delete;
    log_file& operator=(const log_file&) = delete;
    /// Appends "DATE TIME text" and a line end; false if it could not.
    bool line(std::string_view text);
    /// Appends `text` and a line end as they are.
    bool raw_line(std::string_view text);
    void close();

private:
    bool append(const std::string& bytes);
    std::intptr_t handle_;
};

/// Puts a file of the runner's own holding `bytes` at `name`, in place of
/// whatever had the name (a link is replaced itself); with no bytes, the
/// name is left free.
bool replace_own_file(const char* name, std::string_view bytes);
