// encprep-check: what a run in a folder would do, and what is wrong or
// suspicious about it, found with the same parsing code the tool runs.
#pragma once

#include "check_input.h"
#include "check_report.h"

/// Checks the folder's inputs as a run would read them. A run would end
/// with 0 exactly when the report has no errors (a full disk aside). Taken
/// by value: the list is worked on in place. Findings of one kind on many
/// lines are summarised after the first few unless `every_line`. Given a
/// `sink`, findings go to it as soon as they are final (in file order, as
/// they would stand in the report), and only the summary is kept. A line
/// that counts the lines it does not show ends with `all_hint`: how to see
/// every one.
check_report check_run(check_folder folder, bool every_line = false, finding_sink sink = {},
                       std::string_view all_hint = default_all_hint);
