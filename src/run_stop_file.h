// stop.txt: a file the user creates to stop the night once its running
// jobs end.
#pragma once

#include "run_console.h"
#include "run_files.h"

// stop.txt, created in the folder during the night: no job starts after it.
// One there from an earlier night is noted and stops nothing until it has
// gone and come again.
class stop_file {
public:
    stop_file() : old_(is_file(entry_at(name).kind)) {}
    bool old() const { return old_; }

    bool asked()
    {
        const double now = seconds_now();
        if (now < next_look_)
            return false;
        next_look_ = now + 0.5;
        const bool there = is_file(entry_at(name).kind);
        old_ = old_ && there;
        return there && !old_;
    }

    static constexpr const char* name = "stop.txt";

private:
    bool old_;
    double next_look_ = 0;
};
