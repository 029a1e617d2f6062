// What encprep-check asks of the system it runs on: how names and report
// lines are printed, the folder's lock and entries as the system shows them,
// and the lookups of the list's paths. check_system_posix.cpp and
// check_system_win32.cpp each give it for one system, with the program's
// entry point; check_main.cpp holds the program itself.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "check_input.h"

/// The program, given its arguments as the system hands them over; returns
/// its exit status, once standard output is closed.
int check_program(const std::vector<std::filesystem::path>& args);

/// A path as printed: UTF-8 on Windows, where it came as UTF-16; its bytes
/// as they came elsewhere.
std::string printable(const std::filesystem::path& path);

/// Prints a line of the report, whose names are UTF-8 or, on Windows, in
/// the ANSI code page, so that the console shows them as the list means.
void print_line(std::FILE* stream, std::string_view line, bool line_end = true);

/// Whether a run (enc.bat, encprep-run or encprep) holds the current
/// folder's lock now.
bool lock_held();

/// Whether the folder lists an entry at `path` that cannot be looked at:
/// wine's view of a Unix FIFO, which the run can neither write nor replace.
bool unviewable(const std::filesystem::path& path);

/// The files a run makes for itself that it could not make here; `running`:
/// the lock is held now, so enc.bat is open by right.
std::vector<blocked_file> blocked_files(bool running);

/// An entry's name as the report names it; empty for one that does not
/// matter to a run.
std::string entry_name(const std::filesystem::path& path);

/// Whether the regular file `path` is one a run could not replace.
bool read_only(const std::filesystem::path& path);

/// Whether a new file can be made in `folder`.
bool folder_writable(const std::filesystem::path& folder);

/// Whether the program has a console window of its own (double-clicked, or
/// a folder dropped on it), which closes when it ends.
bool console_is_ours();

/// What only this system knows of the checked folder, the current one: where
/// its lock is, the ANSI code page, and (`lookups`) how the list's paths are
/// looked up.
void add_system_facts(check_folder& folder, bool lookups);
