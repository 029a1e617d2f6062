// The batch file: the batch template with call lines in place of its markers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "job_list.h"
#include "script_name.h"

/// What template.bat holds where the call lines go.
inline constexpr std::string_view batch_marker = "__ENCFUNC__";

/// What enc.bat holds from the moment a run changes its first script until
/// the complete batch replaces it, so that no earlier enc.bat can encode the
/// new scripts under old names. Started meanwhile, or after a run that
/// stopped, it encodes nothing, says what to do in either case, and ends
/// with status 1; plain ASCII with CR LF, and no pause, since another
/// program may be waiting on it.
inline constexpr std::string_view unfinished_batch =
    "@echo off\r\n"
    "rem encprep puts this here while it writes the scripts of this folder, which\r\n"
    "rem may belong to other jobs until the complete enc.bat replaces it.\r\n"
    ">&2 echo encprep has not finished preparing the jobs in this folder, so nothing is encoded.\r\n"
    ">&2 echo If encprep is still running, wait until it ends, then start enc.bat again.\r\n"
    ">&2 echo If it has ended, run encprep-check in this folder to see why, then run encprep again.\r\n"
    "exit /b 1\r\n";

/// Puts unfinished_batch in the place of `batch_path`. Ends the run with -1
/// when it cannot.
void mark_batch_unfinished(const char* batch_path);

/// How every call line starts.
inline constexpr std::string_view batch_call_prefix = "call :ENCFUNC ";

/// Appends a call line:
/// call :ENCFUNC <video script> <audio script> "<outfile>" CR LF.
void batch_call_line(std::string& out, std::string_view video_script,
                     std::string_view audio_script, std::string_view outfile);

/// The batch template `text` with every "__ENCFUNC__" replaced by the call
/// lines of all entries, in order.
std::string batch_expand(std::string_view text, const name_pattern& video,
                         const name_pattern& audio, std::span<const list_entry> entries);

/// Writes `batch_path` from the batch template `text` (loaded before the
/// run's first write). The batch is written whole under a temporary name
/// beside it and then put in its place, so that `batch_path` never holds a
/// part of it. Ends the run with -1 on any failure, leaving `batch_path` as
/// it was.
void create_batch(std::string_view text, const char* batch_path, const name_pattern& video,
                  const name_pattern& audio, std::span<const list_entry> entries);
