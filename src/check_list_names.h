// encprep-check on each line of the job list by its names: the job folder's
// own files, what the command interpreter and the code page do to an output
// name, names that Windows takes for one file, partial names, folders.
#pragma once

#include <cstdint>
#include <string_view>

#include "check_batch_rules.h"
#include "check_input.h"
#include "check_list_line.h"
#include "check_name_table.h"
#include "text_encoding.h"

// The list's names as the findings on them compare them: as Windows does,
// and as encprep-run does on this system (the same tables on Windows).
struct list_names {
    const name_table &outputs, &inputs;
    const name_table &run_outputs, &run_inputs;
    bool runner;  // template.bat hands the jobs to encprep-run
    bool windows; // which compares names as Windows does
    bool utf8;
};

/// The findings on a line's names; those that decide what becomes of the
/// job return its fate.
void own_file(const file_report& to, const list_line& line, const check_folder& folder,
              std::string_view prefix, bool utf8, bool runner);
void interpreter_characters(const file_report& to, const list_line& line, const batch_facts& batch);
void code_page(const file_report& to, const list_line& line, text_encoding encoding,
               const batch_facts& batch, unsigned ansi_code_page);
job_fate output_collides(const file_report& to, const list_line& line, const list_names& names,
                         bool repeated, bool is_input);
job_fate partial_taken(const file_report& to, const list_line& line, const list_names& names);
job_fate folder_names(const file_report& to, const list_line& line);
