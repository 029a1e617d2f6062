// encprep-run's command line as it is taken: the options, the batch, and
// the encoder's command after "--".
#pragma once

#include <string>
#include <vector>

#include "run_batch.h"

/// The most encodes a night runs at once.
constexpr unsigned max_parallel = 32;

/// The command line, as the runner takes it.
struct run_options {
    bool help = false, version = false, shutdown = false;
    bool one_job = false; // --job VIDEO AUDIO OUTPUT: that job alone
    run_job job;
    unsigned parallel = 1;        // --parallel N: encodes at once
    bool normal_priority = false; // --priority normal; else below normal
    double stall_minutes = 30;    // --stall MINUTES without progress; 0: never
    std::string batch;
    std::vector<std::string> command; // after "--"
    std::string error;                // a usage error, when not empty
};

run_options parse_run_options(const std::vector<std::string>& args);
