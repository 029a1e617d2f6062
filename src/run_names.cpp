// Output names as the system compares them (run_names.h).
#include "run_names.h"

#include <algorithm>
#include <functional>

#include "check_list.h"
#include "text_encoding.h"
#include "windows_names.h"

namespace {

// Where the last path component of `path` starts.
std::size_t component_start(std::string_view path, bool windows)
{
    const std::size_t slash = path.find_last_of(windows ? "\\/:" : "/");
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// The name as the system compares it with others.
std::string output_key(std::string_view name, bool windows)
{
    return windows ? windows_key(name, valid_utf8(name)) : std::string(name);
}

} // namespace

std::string partial_name(std::string_view final_name, bool windows)
{
    // encprep-check foretells the same name.
    return partial_output_name(final_name, windows);
}

std::string base_name(std::string_view path, bool windows)
{
    return std::string(path.substr(component_start(path, windows)));
}

void add_name(name_set& set, std::string_view name)
{
    set.hashes.push_back(std::hash<std::string>{}(output_key(name, set.windows)));
}

void seal(name_set& set)
{
    std::sort(set.hashes.begin(), set.hashes.end());
    set.hashes.shrink_to_fit();
}

name_set make_name_set(const std::vector<std::string_view>& names, bool windows)
{
    name_set set{windows, {}};
    set.hashes.reserve(names.size());
    for (const std::string_view name : names)
        add_name(set, name);
    seal(set);
    return set;
}

bool may_hold(const name_set& set, std::string_view name)
{
    return std::binary_search(set.hashes.begin(), set.hashes.end(),
                              std::hash<std::string>{}(output_key(name, set.windows)));
}

std::vector<std::uint64_t> same_output_as(const std::vector<std::string_view>& outputs,
                                          bool windows)
{
    return same_output_as(
        outputs.size(), [&](std::uint64_t i) { return outputs[i]; }, windows);
}

std::vector<std::uint64_t>
same_output_as(std::uint64_t jobs, const std::function<std::string_view(std::uint64_t)>& output,
               bool windows)
{
    // Jobs by the hash of their key, a few bytes each however long the
    // names; keys are made again only where two hashes meet.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> by_hash(jobs);
    for (std::uint64_t i = 0; i < jobs; ++i)
        by_hash[i] = {std::hash<std::string>{}(output_key(output(i), windows)), i};
    std::sort(by_hash.begin(), by_hash.end());
    std::vector<std::uint64_t> same(jobs, 0);
    for (std::size_t run = 0; run < by_hash.size();) {
        std::size_t end = run + 1;
        while (end < by_hash.size() && by_hash[end].first == by_hash[run].first)
            ++end;
        // Within one hash, in list order: each job against the first one of
        // each key (one key, but where two names' hashes collide).
        std::vector<std::pair<std::string, std::uint64_t>> firsts;
        for (std::size_t i = run; i < end && end - run > 1; ++i) {
            const std::uint64_t job = by_hash[i].second;
            std::string key = output_key(output(job), windows);
            const auto first = std::find_if(firsts.begin(), firsts.end(),
                                            [&](const auto& f) { return f.first == key; });
            if (first == firsts.end())
                firsts.emplace_back(std::move(key), job);
            else
                same[job] = first->second + 1;
        }
        run = end;
    }
    return same;
}
