// The night: every job of enc.bat in the folder, with the folder locked,
// enc.log kept, and the summary at the end.
#pragma once

#include "run_options.h"

/// The night in the folder of the batch, with the lock held.
int run_night(run_options options);
