// encprep-check on the batch template: its rules, and what the names meet (check_batch_rules.h).
#include "check_batch_rules.h"

#include <algorithm>
#include <string>
#include <utility>

#include "batch.h"
#include "check_batch_reading.h"
#include "check_templates.h"
#include "template.h"
#include "windows_names.h"

namespace {

constexpr std::string_view marker_words[] = {word_of(batch_marker)};

// What the list's names meet in the batch, from the template alone.
void learn_facts(const batch_template& t, batch_facts& facts)
{
    for (std::size_t at = 0; (at = t.text.find(batch_marker, at)) != std::string_view::npos;
         at += batch_marker.size())
        ++facts.markers;
    for (const batch_line& line : t.lines) {
        if (line.comment)
            continue;
        if (line.text.find(output_line.substr(0, 8)) != std::string_view::npos)
            facts.reads_output_line = true;
        if (facts.delayed_line == 0 &&
            (contains_nocase(command_of(line.text), "enabledelayedexpansion") ||
             contains_nocase(command_of(line.text), "/v:on")))
            facts.delayed_line = line.number;
        std::size_t length = 0;
        const std::size_t arg = unquoted_third_argument(line.text, length);
        if (facts.unquoted_arg_line == 0 && arg != std::string_view::npos) {
            facts.unquoted_arg_line = line.number;
            facts.unquoted_arg = line.text.substr(arg, length);
        }
    }
    for (const std::uint64_t number : t.code_page_lines) {
        if (!t.before_calls(number))
            continue;
        facts.chcp_line = facts.chcp_line ? facts.chcp_line : number;
        if (facts.chcp_utf8_line == 0 && switches_to_utf8(command_of(t.lines[number - 1].text)))
            facts.chcp_utf8_line = number;
    }
    facts.runner_line = t.runners.empty() ? 0 : t.runners.front().line;
}

// The rules, each over the whole template.

void markers_in_comments(const file_report& to, const batch_template& t)
{
    for (const batch_line& line : t.lines)
        if (const std::size_t at = line.text.find(batch_marker);
            line.comment && at != std::string_view::npos)
            to.at(line.start + at, finding::marker_in_comment);
}

void placeholders_in_batch(const file_report& to, const batch_template& t)
{
    for (const batch_line& line : t.lines)
        for (const placeholder& p : placeholders)
            if (const std::size_t at = line.text.find(p.text); at != std::string_view::npos)
                to.at(line.start + at, finding::placeholder_in_batch, quoted(p.text));
}

// How the third argument is written: the forms that break a name.
void third_arguments(const file_report& to, const batch_template& t)
{
    for (const batch_line& line : t.lines) {
        if (line.comment)
            continue;
        if (const std::size_t at = quoted_third_argument(line.text); at != std::string_view::npos)
            to.at(line.start + at, finding::quoted_third_arg);
        std::size_t length = 0;
        if (const std::size_t at = unquoted_third_argument(line.text, length);
            at != std::string_view::npos)
            to.at(line.start + at, finding::unquoted_third_arg, line.text.substr(at, length));
    }
}

// A chcp 65001 where the call lines are already read counts for nothing.
void chcp_too_late(const file_report& to, const batch_template& t, const batch_facts& facts)
{
    if (facts.chcp_utf8_line != 0 || t.first_marker == 0)
        return;
    for (const std::uint64_t number : t.code_page_lines)
        if (switches_to_utf8(command_of(t.lines[number - 1].text))) {
            to.on_line(number, finding::chcp_too_late,
                       t.in_encfunc(number) ? "in :ENCFUNC" : "below the call lines");
            return;
        }
}

// Lines that end in LF alone: the interpreter then looks for labels at the
// wrong places.
void line_ends(const file_report& to, const batch_template& t)
{
    std::uint64_t first = 0, count = 0;
    for (std::size_t at = 0; (at = t.text.find('\n', at)) != std::string_view::npos; ++at) {
        if (at > 0 && t.text[at - 1] == '\r')
            continue;
        if (count++ == 0)
            first = to.lines->at(at).line;
    }
    if (count > 0)
        to.on_line(first, finding::batch_lf_only, plural(count, "such line", "such lines"));
}

// Non-ASCII text on lines the interpreter runs, read in the code page
// active there: the console's before chcp 65001, UTF-8 after it. Said once
// for each.
void code_page_of_text(const file_report& to, const batch_template& t, std::uint64_t chcp_line)
{
    // encprep-run takes %ENCODER% from enc.bat's own bytes when the console
    // garbled it: ENCODER's line arrives whole in any code page.
    const bool runner_reads_encoder = std::any_of(
        t.runners.begin(), t.runners.end(), [](const runner_call& call) {
            return call.through_variable;
        });
    bool utf8_before = false, eight_bit_after = false;
    for (const batch_line& line : t.lines) {
        if (std::string ignored; runner_reads_encoder && encoder_set(line.text, ignored))
            continue;
        // A byte order mark has a finding of its own.
        const std::string_view text = line.number == 1 && line.text.starts_with("\xEF\xBB\xBF")
                                          ? line.text.substr(3)
                                          : line.text;
        if (line.comment ||
            std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; }))
            continue;
        const bool utf8 = valid_utf8(text);
        const bool after = chcp_line != 0 && line.number > chcp_line;
        if (!after && utf8 && !utf8_before) {
            utf8_before = true;
            to.on_line(line.number, finding::utf8_before_chcp,
                       chcp_line == 0
                           ? ", but template.bat does not switch the console to UTF-8"
                           : " before chcp 65001 (line " + std::to_string(chcp_line) + ")");
        }
        if (after && !utf8 && !eight_bit_after) {
            eight_bit_after = true;
            to.on_line(line.number, finding::eight_bit_after_chcp, std::to_string(chcp_line));
        }
    }
}

// What runs in :ENCFUNC once per job: exit without /b, and pause.
void encfunc_commands(const file_report& to, const batch_template& t)
{
    for (const batch_line& line : t.lines) {
        if (line.comment || !t.in_encfunc(line.number))
            continue;
        for (std::string_view command : commands_of(line.text)) {
            const std::size_t offset = static_cast<std::size_t>(command.data() - line.text.data());
            std::string_view rest;
            if (runs_word(command, "exit", &rest) && !equal_nocase(rest.substr(0, 2), "/b"))
                to.at(line.start + offset, finding::exit_in_encfunc);
            if (runs_word(command, "pause", nullptr))
                to.at(line.start + offset, finding::pause_in_encfunc);
        }
    }
}

// After the last call line (or from the top, when :ENCFUNC comes first)
// something must leave before the label, or the interpreter runs on into
// :ENCFUNC with empty arguments.
void falls_into_encfunc(const file_report& to, const batch_template& t)
{
    if (t.label == 0 || t.first_marker == 0 ||
        !(t.label > t.last_marker || t.label < t.first_marker))
        return;
    const bool after = t.label > t.last_marker;
    const std::uint64_t from = after ? t.last_marker + 1 : 1;
    const auto first = t.lines.begin() + static_cast<std::ptrdiff_t>(from - 1);
    const auto label = t.lines.begin() + static_cast<std::ptrdiff_t>(t.label - 1);
    if (std::none_of(first, label, [](const batch_line& line) {
            return !line.comment && leaves_unconditionally(line.text);
        }))
        to.on_line(t.label, after ? finding::falls_into_encfunc : finding::encfunc_before_calls);
}

// "cd /d" cannot make a network share the current folder; pushd can.
void cd_on_share(const file_report& to, const batch_template& t)
{
    if (!t.folder.starts_with("\\\\") && !t.folder.starts_with("//"))
        return;
    for (const batch_line& line : t.lines) {
        std::string_view rest;
        const std::string_view word = first_word(command_of(line.text), &rest);
        if (!line.comment && (equal_nocase(word, "cd") || equal_nocase(word, "chdir")) &&
            equal_nocase(rest.substr(0, 2), "/d")) {
            to.on_line(line.number, finding::cd_on_share, t.folder);
            return;
        }
    }
}

// Text between markers is copied; mistyped markers are too.
void marker_near_misses(const file_report& to, const batch_template& t)
{
    const std::string what = "the " + std::string(batch_marker) + " marker";
    for (std::size_t at = 0, next; at <= t.text.size(); at = next + batch_marker.size()) {
        next = t.text.find(batch_marker, at);
        const std::size_t end = next == std::string_view::npos ? t.text.size() : next;
        near_misses(to, t.text.substr(at, end - at), marker_words, what);
        if (next == std::string_view::npos)
            break;
    }
}

// What enc.bat would do to every job: the first finding that decides it
// (the rules run in order of what stops the jobs first).
void decide_tonight(batch_facts& facts, std::string what)
{
    if (facts.tonight.empty())
        facts.tonight = std::move(what);
}

// encprep-run's lines: each must pass {output} and name an encoder.
void runner_lines(const file_report& to, const batch_template& t, batch_facts& facts)
{
    for (const runner_call& call : t.runners) {
        if (!call.passes_output) {
            to.on_line(call.line, finding::runner_without_output);
            decide_tonight(facts, "fail every job: encprep-run is given no {output}");
        }
        if (!call.encoder.empty())
            continue;
        to.on_line(call.line, finding::runner_without_encoder,
                   !call.through_variable ? "names no encoder after \"--\""
                   : t.encoder_set_line == 0
                       ? "runs %ENCODER%, which template.bat sets nowhere"
                       : "runs %ENCODER%, which line " + std::to_string(t.encoder_set_line) +
                             " sets to nothing");
        decide_tonight(facts, "fail every job: encprep-run is given no encoder");
    }
}

// The label a line's first goto jumps to, without its colon; empty if none.
std::string_view goto_target(std::string_view line)
{
    for (std::string_view command : commands_of(line)) {
        std::string_view rest;
        if (runs_word(command, "goto", &rest))
            return first_word(rest.starts_with(':') ? rest.substr(1) : rest);
    }
    return {};
}

// The line of the label `name` below line `after`, or 0.
std::uint64_t label_below(const batch_template& t, std::uint64_t after, std::string_view name)
{
    for (std::uint64_t n = after + 1; n <= t.lines.size(); ++n) {
        const std::string_view text = t.lines[n - 1].text;
        if (is_label(text) && equal_nocase(first_word(command_of(text).substr(1)), name))
            return n;
    }
    return 0;
}

// The commands between the call lines and line `end`, which the runner's
// line leaves enc.bat before reaching.
void never_reached(const file_report& to, const batch_template& t, std::uint64_t end,
                   finding what, const std::string& rest)
{
    for (std::uint64_t n = t.last_marker + 1; n < end; ++n) {
        const batch_line& line = t.lines[n - 1];
        if (line.comment || command_of(line.text).empty() || is_label(line.text) ||
            leaves_unconditionally(line.text))
            continue;
        to.on_line(n, what, rest);
    }
}

// A runner line that ends enc.bat ("& ... exit /b") leaves the commands
// after the call lines, up to :ENCFUNC, unrun; the kit's jumps past them to
// the lines after the jobs ("goto AFTER_JOBS"), and what stands between
// the call lines and that label never runs either.
void lines_after_the_runner(const file_report& to, const batch_template& t)
{
    if (t.runners.empty() || t.last_marker == 0 || t.runners.front().line >= t.first_marker)
        return;
    const std::uint64_t runner_line = t.runners.front().line;
    const std::string_view runner = t.lines[runner_line - 1].text;
    if (const std::string_view target = goto_target(runner); !target.empty()) {
        if (const std::uint64_t label = label_below(t, t.last_marker, target))
            never_reached(to, t, label, finding::jumped_over_by_runner,
                          std::to_string(runner_line) + ") goes on at :" +
                              std::string(target) + ", below it");
        return;
    }
    if (!contains_nocase(runner, "exit"))
        return;
    never_reached(to, t, t.label > t.last_marker ? t.label : t.lines.size() + 1,
                  finding::never_runs_after_runner, std::to_string(runner_line));
}

// Whether `program` is a Windows shortcut, which encprep-run refuses to
// start: Windows drops trailing blanks and dots from a name.
bool is_shortcut(std::string_view program)
{
    while (program.ends_with(' ') || program.ends_with('.'))
        program.remove_suffix(1);
    return program.size() >= 4 && equal_nocase(program.substr(program.size() - 4), ".lnk");
}

// The encoder a template names by path, looked up where lookups are made;
// a bare name may be found on the PATH, a variable is unknown here. A
// shortcut given to encprep-run ends the night before its first job.
void encoder_missing(const file_report& to, const batch_template& t, const check_folder& folder,
                     bool utf8, batch_facts& facts)
{
    std::string encoder = t.encoder_set;
    std::uint64_t line = t.encoder_set_line;
    for (const runner_call& call : t.runners)
        if (!call.through_variable && !call.encoder.empty()) {
            encoder = call.encoder;
            line = call.line;
            break;
        }
    const std::string named = line == t.encoder_set_line ? " that ENCODER names" : "";
    if (!t.runners.empty() && line != 0 && is_shortcut(encoder)) {
        to.on_line(line, finding::encoder_shortcut, quoted(encoder) + named);
        decide_tonight(facts, "run no job: encprep-run refuses a shortcut (.lnk) as the encoder");
        return;
    }
    if (!folder.probe || line == 0 || encoder.find_first_of("\\/:") == std::string::npos ||
        encoder.find('%') != std::string::npos ||
        folder.probe(encoder, utf8) != path_kind::missing)
        return;
    to.on_line(line, finding::encoder_missing, quoted(encoder) + named);
    decide_tonight(facts, "fail every job: the encoder is not there");
}

// A template that gives enc.bat no job, or no :ENCFUNC for its call lines.
void marker_and_label(const file_report& to, const batch_template& t, batch_facts& facts)
{
    if (facts.markers == 0) {
        to.whole(finding::no_marker);
        decide_tonight(facts, "encode nothing: template.bat holds no " +
                                  std::string(batch_marker) + " marker");
    }
    if (t.label != 0)
        return;
    // encprep-run reads the call lines itself and calls no label.
    if (!t.runners.empty()) {
        to.whole(finding::no_label_with_runner);
        return;
    }
    to.whole(finding::no_label);
    if (facts.markers != 0)
        decide_tonight(facts, "fail every job: template.bat defines no :ENCFUNC label");
}

void batch_encoding(const file_report& to, const encoding_guess& guess)
{
    if (guess.encoding == text_encoding::utf8 && guess.bom)
        to.at(0, finding::batch_bom);
    if (guess.encoding == text_encoding::utf16)
        to.at(0, finding::batch_utf16);
}

} // namespace

batch_facts check_batch_template(reporter& out, const check_folder& folder)
{
    const std::string_view bytes = folder.batch.bytes;
    const encoding_guess guess = guess_encoding(bytes);
    const text_lines lines(bytes, guess.encoding);
    const file_report to{out, file_rank::batch, "template.bat", &lines};
    const batch_template t = read_batch(bytes, folder.where);
    batch_facts facts;
    facts.readable = true;
    facts.utf8 = guess.encoding == text_encoding::utf8;
    learn_facts(t, facts);

    template_nul(to, bytes);
    batch_encoding(to, guess);
    markers_in_comments(to, t);
    placeholders_in_batch(to, t);
    third_arguments(to, t);
    chcp_too_late(to, t, facts);
    if (guess.encoding != text_encoding::utf16) {
        line_ends(to, t);
        code_page_of_text(to, t, facts.chcp_utf8_line);
    }
    encfunc_commands(to, t);
    falls_into_encfunc(to, t);
    cd_on_share(to, t);
    marker_and_label(to, t, facts);
    runner_lines(to, t, facts);
    lines_after_the_runner(to, t);
    encoder_missing(to, t, folder, facts.utf8, facts);
    marker_near_misses(to, t);
    return facts;
}
