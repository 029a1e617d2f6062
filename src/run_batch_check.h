// Holding enc.bat against the list and templates before a night: the
// night runs what encprep would write now, or nothing.
#pragma once

#include <string>

#include "run_batch.h"
#include "run_names.h"
#include "run_options.h"

/// Reads the batch's jobs and the list's names, and says why the night
/// cannot run them, or "".
std::string read_night(run_options& options, const std::string& batch_name,
                       night_jobs& jobs, name_set& names);

/// Why the command after "--" came cut short, where enc.bat tells: a path
/// pasted with its quotes into ENCODER's quotes that holds a character the
/// command interpreter splits a line at, outside quotes then.
std::string split_encoder_advice(const run_options& options);
