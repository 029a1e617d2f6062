// enc.partials: the record of the partial outputs that runners started.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "run_files.h"
#include "run_records.h"

// The partial outputs (and files of encoder messages) this runner and
// those of earlier nights started, as enc.partials records them: only
// those are ever removed. Each is recorded
// before its encoder starts, so a runner killed at any point leaves none
// unrecorded; at the end the record keeps only those still there.
class partial_journal {
public:
    partial_journal()
    {
        // A record that is a link to a file elsewhere claims nothing.
        std::string bytes;
        if (read_own_file(name, bytes, true))
            for (std::string& partial : partials_of(bytes))
                ours_.insert(std::move(partial));
        torn_ = !bytes.empty() && bytes.back() != '\n';
    }

    bool ours(const std::string& partial) const { return ours_.count(partial) != 0; }

    void starting(const std::string& partial)
    {
        if (!ours(partial))
            started_.push_back(partial);
        if (!file_) {
            file_.emplace(name);
            // Cut by a power cut: tonight's records start on a line of their own.
            if (torn_)
                file_->raw_line("");
        }
        file_->raw_line(partial);
    }

    // Rewrites the record with the partials still there; a night that
    // started no encoder leaves it as it was.
    void close()
    {
        if (!file_)
            return;
        file_.reset();
        std::string left;
        const auto keep = [&](const std::string& partial) {
            if (is_file(entry_at(partial).kind))
                left += partial + (windows ? "\r\n" : "\n");
        };
        for (const std::string& partial : ours_)
            keep(partial);
        for (const std::string& partial : started_)
            keep(partial);
        replace_own_file(name, left);
    }

private:
    static constexpr const char* name = "enc.partials";
    std::unordered_set<std::string> ours_;
    std::vector<std::string> started_; // tonight, new to the record
    std::optional<log_file> file_; // opened for the first encode
    bool torn_ = false;            // its last line has no line end
};
