// The batch file: the batch template with call lines in place of its markers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "job_list.h"
#include "template.h"

/// Appends a call line:
/// call :ENCFUNC <video script> <audio script> "<outfile>" CR LF.
void batch_call_line(std::string& out, std::string_view video_script,
                     std::string_view audio_script, std::string_view outfile);

/// The batch template `text` with every "__ENCFUNC__" replaced by the call
/// lines of all entries, in order.
std::string batch_expand(std::string_view text, const name_pattern& video,
                         const name_pattern& audio, std::span<const list_entry> entries);

/// Loads the batch template at `template_path` and writes `batch_path` from
/// it. Ends the run with -1 on any failure.
void create_batch(const char* template_path, const char* batch_path,
                  const name_pattern& video, const name_pattern& audio,
                  std::span<const list_entry> entries);
