#include "check_templates.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <vector>

#include "batch.h"
#include "lines.h"
#include "template.h"
#include "windows_names.h"

namespace {

bool is_word_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// "INFILE" of "__INFILE__": what a mistyped placeholder or marker still holds.
constexpr std::string_view word_of(std::string_view underscored)
{
    return underscored.substr(2, underscored.size() - 4);
}

constexpr std::string_view placeholder_words[] = {
    word_of(placeholders[0].text), word_of(placeholders[1].text), word_of(placeholders[2].text)};
constexpr std::string_view marker_words[] = {word_of(batch_marker)};

// A NUL byte ends a template: say how much it hides.
void template_nul(const file_report& to, std::string_view bytes)
{
    const std::size_t nul = bytes.find('\0');
    if (nul == std::string_view::npos)
        return;
    to.at(nul, finding::template_nul,
          "; the " + plural(bytes.size() - nul - 1, "byte", "bytes") + " after it are never written");
}

// Words in `literal` (a part of the text copied as it stands) that look like
// one of `words` with underscores around them: a placeholder or marker mistyped.
void near_misses(const file_report& to, std::string_view literal,
                 std::span<const std::string_view> words, std::string_view what)
{
    const std::string_view text = to.lines->text();
    const std::size_t base = static_cast<std::size_t>(literal.data() - text.data());
    for (std::size_t at = 0; at < literal.size(); ++at) {
        for (std::string_view word : words) {
            if (!equal_nocase(literal.substr(at, word.size()), word))
                continue;
            const std::size_t end = at + word.size();
            const bool underscored = (at > 0 && literal[at - 1] == '_') ||
                                     (end < literal.size() && literal[end] == '_');
            if (!underscored)
                continue;
            // The whole word, as far as the copied text reaches.
            std::size_t first = base + at, last = base + end;
            while (first > base && is_word_char(text[first - 1]))
                --first;
            while (last < base + literal.size() && is_word_char(text[last]))
                ++last;
            to.at(first, finding::near_miss,
                  quoted(text.substr(first, last - first)) + " looks like " + std::string(what) +
                      " but is copied unchanged");
            at = last - base;
            break;
        }
    }
}

// The line with its leading blanks and echo-suppressing '@' taken off.
std::string_view command_of(std::string_view line)
{
    const std::size_t start = line.find_first_not_of(" \t@");
    return start == std::string_view::npos ? std::string_view{} : line.substr(start);
}

// "rem ..." or ":: ...": the interpreter runs nothing on such a line.
bool is_comment(std::string_view line)
{
    const std::string_view command = command_of(line);
    return command.starts_with("::") ||
           (command.size() >= 3 && equal_nocase(command.substr(0, 3), "rem") &&
            (command.size() == 3 || !is_word_char(command[3])));
}

// Labels are matched without regard to case, and end at a blank or the end.
bool is_encfunc_label(std::string_view line)
{
    const std::string_view command = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
    return command.size() >= 8 && command[0] == ':' && equal_nocase(command.substr(1, 7), "ENCFUNC") &&
           (command.size() == 8 || !is_word_char(command[8]));
}

bool contains_nocase(std::string_view text, std::string_view word)
{
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           }) != text.end();
}

// "chcp 65001", with any blanks between.
bool switches_to_utf8(std::string_view command)
{
    for (std::size_t at = 0; at + 4 <= command.size(); ++at) {
        if (!equal_nocase(command.substr(at, 4), "chcp"))
            continue;
        const std::size_t digits = command.find_first_not_of(" \t", at + 4);
        if (digits != std::string_view::npos && command.substr(digits).starts_with("65001"))
            return true;
    }
    return false;
}

// The first %~3 or %~<modifiers>3 outside double quotes: the third
// argument without its quotes, where blanks split a name and & | < > in it
// become commands.
std::size_t unquoted_third_argument(std::string_view line, std::size_t& length)
{
    bool in_quotes = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] == '"')
            in_quotes = !in_quotes;
        if (line[at] != '%' || at + 1 >= line.size() || line[at + 1] != '~' || in_quotes)
            continue;
        std::size_t end = at + 2;
        while (end < line.size() && std::isalpha(static_cast<unsigned char>(line[end])))
            ++end;
        if (end < line.size() && line[end] == '3') {
            length = end + 1 - at;
            return at;
        }
    }
    return std::string_view::npos;
}

// The first %3 inside double quotes: the name brings quotes of its own, so
// "%3" closes the quotes around it instead.
std::size_t quoted_third_argument(std::string_view line)
{
    bool in_quotes = false;
    for (std::size_t at = 0; at + 1 < line.size(); ++at) {
        if (line[at] == '%' && line[at + 1] == '%') {
            ++at; // an escaped percent sign
            continue;
        }
        if (line[at] == '"')
            in_quotes = !in_quotes;
        else if (in_quotes && line[at] == '%' && line[at + 1] == '3')
            return at;
    }
    return std::string_view::npos;
}

// The commands of a line: the parts between & | ( and ), outside quotes.
std::vector<std::string_view> commands_of(std::string_view line)
{
    std::vector<std::string_view> out;
    bool in_quotes = false;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= line.size(); ++at) {
        if (at < line.size() && line[at] == '"')
            in_quotes = !in_quotes;
        if (at == line.size() || (!in_quotes && std::string_view("&|()").find(line[at]) !=
                                                    std::string_view::npos)) {
            const std::string_view part = command_of(line.substr(start, at - start));
            if (!part.empty())
                out.push_back(part);
            start = at + 1;
        }
    }
    return out;
}

// The first word of a command, and the rest after the blanks behind it.
std::string_view first_word(std::string_view command, std::string_view* rest = nullptr)
{
    const std::size_t end = std::min(command.find_first_of(" \t/"), command.size());
    if (rest) {
        const std::size_t next = command.find_first_not_of(" \t", end);
        *rest = next == std::string_view::npos ? std::string_view{} : command.substr(next);
    }
    return command.substr(0, end);
}

// Whether `command` runs `word`, as itself or behind "if [/i] [not] <test>"
// (rest: what follows the word).
bool runs_word(std::string_view command, std::string_view word, std::string_view* rest)
{
    std::string_view after;
    std::string_view head = first_word(command, &after);
    while (equal_nocase(head, "if")) {
        head = first_word(after, &after);
        while (equal_nocase(head, "/i") || equal_nocase(head, "not"))
            head = first_word(after, &after);
        // "errorlevel N", "exist X" and "defined X" take one more word than "A==B".
        if (equal_nocase(head, "errorlevel") || equal_nocase(head, "exist") ||
            equal_nocase(head, "defined"))
            first_word(after, &after);
        head = first_word(after, &after);
    }
    if (rest)
        *rest = after;
    return !head.empty() && equal_nocase(head, word);
}

// A line that always leaves where it is: goto or exit as its first command.
bool leaves_unconditionally(std::string_view line)
{
    const std::string_view word = first_word(command_of(line));
    return equal_nocase(word, "goto") || equal_nocase(word, "goto:eof") || equal_nocase(word, "exit");
}

bool is_label(std::string_view line)
{
    const std::string_view command = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
    return command.starts_with(':') && !command.starts_with("::");
}

// "chcp <number>": a code page set, not asked for, nor one saved earlier
// put back ("chcp %codepage%", which runs after the jobs in any order of lines).
bool sets_code_page(std::string_view command)
{
    for (std::size_t at = 0; at + 4 <= command.size(); ++at) {
        if (!equal_nocase(command.substr(at, 4), "chcp"))
            continue;
        const std::size_t next = command.find_first_not_of(" \t", at + 4);
        if (next != at + 4 && next != std::string_view::npos &&
            std::isdigit(static_cast<unsigned char>(command[next])))
            return true;
    }
    return false;
}

// set "ENCODER=path" or set ENCODER=path: the encoder a user names once.
bool encoder_set(std::string_view line, std::string& path)
{
    std::string_view rest;
    if (!equal_nocase(first_word(command_of(line), &rest), "set"))
        return false;
    const bool quoted = rest.starts_with('"');
    rest.remove_prefix(quoted ? 1 : 0);
    if (rest.size() < 8 || !equal_nocase(rest.substr(0, 8), "ENCODER="))
        return false;
    rest.remove_prefix(8);
    if (quoted)
        rest = rest.substr(0, rest.rfind('"'));
    while (rest.ends_with(' ') || rest.ends_with('\t'))
        rest.remove_suffix(1);
    // A path pasted with its quotes ("Copy as path"): encprep-run drops them.
    while (rest.size() >= 2 && rest.starts_with('"') && rest.ends_with('"'))
        rest = rest.substr(1, rest.size() - 2);
    path = rest;
    return true;
}

// One line of the batch template without its line end, as the interpreter
// sees it.
struct batch_line {
    std::uint64_t number;
    std::size_t start; // offset in the template
    std::string_view text;
    bool comment;
};

// Markers and placeholders on a line: what encprep copies or expands there.
void markers_and_placeholders(const file_report& to, const batch_line& line, batch_facts& facts)
{
    for (std::size_t at = 0; (at = line.text.find(batch_marker, at)) != std::string_view::npos;
         at += batch_marker.size()) {
        ++facts.markers;
        if (line.comment)
            to.at(line.start + at, finding::marker_in_comment,
                  std::string(batch_marker) +
                      " in a comment still becomes the call lines, and only the first of them "
                      "is commented out: every other job runs from here too; remove the marker "
                      "from this line");
    }
    for (const placeholder& p : placeholders) {
        const std::size_t at = line.text.find(p.text);
        if (at != std::string_view::npos)
            to.at(line.start + at, finding::placeholder_in_batch,
                  quoted(p.text) + " is not replaced in template.bat (only " +
                      std::string(batch_marker) +
                      " is) and reaches enc.bat as it stands; in :ENCFUNC use %1 (video "
                      "script), %2 (audio script) and %3 (output file)");
    }
}

// How the third argument is written: the forms that break a name.
void third_argument(const file_report& to, const batch_line& line, batch_facts& facts)
{
    if (line.comment)
        return;
    if (const std::size_t at = quoted_third_argument(line.text); at != std::string_view::npos)
        to.at(line.start + at, finding::quoted_third_arg);
    std::size_t length = 0;
    const std::size_t arg = unquoted_third_argument(line.text, length);
    if (arg == std::string_view::npos)
        return;
    const std::string_view as_written = line.text.substr(arg, length);
    to.at(line.start + arg, finding::unquoted_third_arg,
          std::string(as_written) + " outside double quotes takes the quotes off the output "
          "name: a name with blanks splits into several words, and one with & | < > runs the "
          "rest as a command; write \"" + std::string(as_written) + "\" in quotes (or %3 as "
          "it arrives)");
    if (facts.unquoted_arg_line == 0) {
        facts.unquoted_arg_line = line.number;
        facts.unquoted_arg = as_written;
    }
}

// What runs in :ENCFUNC once per job: exit without /b, and pause.
void encfunc_commands(const file_report& to, const batch_line& line)
{
    if (line.comment)
        return;
    for (std::string_view command : commands_of(line.text)) {
        const std::size_t offset = static_cast<std::size_t>(command.data() - line.text.data());
        std::string_view rest;
        if (runs_word(command, "exit", &rest) && !equal_nocase(rest.substr(0, 2), "/b"))
            to.at(line.start + offset, finding::exit_in_encfunc);
        if (runs_word(command, "pause", nullptr))
            to.at(line.start + offset, finding::pause_in_encfunc);
    }
}

// Non-ASCII text on lines the interpreter runs, read in the code page
// active there: the console's before chcp 65001, UTF-8 after it.
void code_page_of_text(const file_report& to, const std::vector<batch_line>& lines,
                       std::uint64_t chcp_line)
{
    bool utf8_before = false, eight_bit_after = false;
    for (const batch_line& line : lines) {
        // A byte order mark has a finding of its own.
        const std::string_view text =
            line.number == 1 && line.text.starts_with("\xEF\xBB\xBF") ? line.text.substr(3) : line.text;
        if (line.comment || std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; }))
            continue;
        const bool utf8 = valid_utf8(text);
        const bool after = chcp_line != 0 && line.number > chcp_line;
        if (!after && utf8 && !utf8_before) {
            utf8_before = true;
            to.on_line(line.number, finding::utf8_before_chcp,
                       chcp_line == 0
                           ? "holds UTF-8 text, but template.bat does not switch the console "
                             "to UTF-8: the interpreter reads it in the console's code page, so "
                             "it arrives garbled; put \"chcp 65001 >nul\" above it"
                           : "holds UTF-8 text before chcp 65001 (line " + std::to_string(chcp_line) +
                                 "): the interpreter reads it in the console's code page, so it "
                                 "arrives garbled; move the chcp above it");
        }
        if (after && !utf8 && !eight_bit_after) {
            eight_bit_after = true;
            to.on_line(line.number, finding::eight_bit_after_chcp,
                       "holds 8-bit (ANSI) text after chcp 65001 (line " + std::to_string(chcp_line) +
                           "): read as UTF-8 it arrives garbled; save template.bat as UTF-8");
        }
    }
}

void batch_encoding(const file_report& to, const encoding_guess& guess)
{
    if (guess.encoding == text_encoding::utf8 && guess.bom)
        to.at(0, finding::batch_bom);
    if (guess.encoding == text_encoding::utf16)
        to.at(0, finding::batch_utf16);
}

// Lines that end in LF alone: the interpreter then looks for labels at the
// wrong places.
void line_ends(const file_report& to, std::string_view text)
{
    std::uint64_t first = 0, count = 0;
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string_view::npos; ++at) {
        if (at > 0 && text[at - 1] == '\r')
            continue;
        if (count++ == 0)
            first = to.lines->at(at).line;
    }
    if (count > 0)
        to.on_line(first, finding::batch_lf_only,
                   "ends in LF alone (" + plural(count, "such line", "such lines") +
                       "), as some editors save: the command interpreter then misses labels "
                       "such as :ENCFUNC, so call and goto fail or land elsewhere; save "
                       "template.bat with Windows (CR LF) line ends");
}

} // namespace

void check_script_template(reporter& out, file_rank rank, std::string_view file,
                           std::string_view bytes, std::string_view kind)
{
    const encoding_guess guess = guess_encoding(bytes);
    const text_lines lines(bytes, guess.encoding);
    const file_report to{out, rank, file, &lines};
    if (guess.encoding == text_encoding::utf16) {
        to.whole(finding::template_utf16);
        return; // its NUL bytes and missing placeholders only repeat this
    }
    template_nul(to, bytes);
    const template_plan plan = template_compile(until_nul(bytes));
    if (plan.pieces.size() == 1) {
        std::string names;
        for (const placeholder& p : placeholders)
            names += (names.empty() ? "" : ", ") + std::string(p.text);
        to.whole(finding::no_placeholder,
                 names + ": every " + std::string(kind) + " script will be the same");
    }
    for (const template_plan::piece& piece : plan.pieces)
        near_misses(to, piece.literal, placeholder_words, "a placeholder");
}

bool writes_output_line(std::string_view bytes)
{
    const std::string_view text = until_nul(bytes);
    for (std::size_t at = 0; at < text.size();) {
        const std::string_view line = line_at(text, at);
        if (line == output_line || line == std::string(output_line) + "\r")
            return true;
        at += line.size() + 1;
    }
    return false;
}

batch_facts check_batch_template(reporter& out, std::string_view bytes, std::string_view folder)
{
    const encoding_guess guess = guess_encoding(bytes);
    const text_lines lines(bytes, guess.encoding);
    const file_report to{out, file_rank::batch, "template.bat", &lines};
    batch_facts facts;
    facts.readable = true;
    facts.utf8 = guess.encoding == text_encoding::utf8;
    template_nul(to, bytes);
    batch_encoding(to, guess);

    const std::string_view text = until_nul(bytes);
    std::vector<batch_line> all;
    for (std::size_t at = 0, number = 1; at < text.size(); ++number) {
        std::string_view line = line_at(text, at);
        const std::size_t start = at;
        at += line.size() + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        all.push_back({number, start, line, is_comment(line)});
    }

    // Where the call lines go, and where :ENCFUNC starts and ends.
    std::uint64_t first_marker = 0, last_marker = 0, label = 0, label_end = 0;
    for (const batch_line& line : all) {
        markers_and_placeholders(to, line, facts);
        if (line.text.find(batch_marker) != std::string_view::npos && !line.comment) {
            first_marker = first_marker ? first_marker : line.number;
            last_marker = line.number;
        }
        if (label != 0 && label_end == 0 && is_label(line.text))
            label_end = line.number;
        if (label == 0 && is_encfunc_label(line.text))
            label = line.number;
        third_argument(to, line, facts);
        if (!line.comment && line.text.find(output_line.substr(0, 8)) != std::string_view::npos)
            facts.reads_output_line = true;
        if (!line.comment && facts.encoder_line == 0 && encoder_set(line.text, facts.encoder))
            facts.encoder_line = line.number;
        if (!line.comment && facts.runner_line == 0 && contains_nocase(line.text, "encprep-run")) {
            facts.runner_line = line.number;
            facts.runner_output = line.text.find("{output}") != std::string_view::npos;
            if (!facts.runner_output)
                to.on_line(line.number, finding::runner_without_output);
        }
        if (!line.comment && facts.delayed_line == 0 &&
            (contains_nocase(command_of(line.text), "enabledelayedexpansion") ||
             contains_nocase(command_of(line.text), "/v:on")))
            facts.delayed_line = line.number;
    }
    if (label_end == 0)
        label_end = all.size() + 1;
    const auto in_encfunc = [&](std::uint64_t n) { return label != 0 && n > label && n < label_end; };

    // chcp counts for the call lines only above them, outside :ENCFUNC.
    for (const batch_line& line : all) {
        if (line.comment || !sets_code_page(command_of(line.text)))
            continue;
        const bool utf8 = switches_to_utf8(command_of(line.text));
        const bool in_time = (first_marker == 0 || line.number < first_marker) && !in_encfunc(line.number);
        if (in_time) {
            facts.chcp_line = facts.chcp_line ? facts.chcp_line : line.number;
            if (utf8 && facts.chcp_utf8_line == 0)
                facts.chcp_utf8_line = line.number;
        } else if (utf8 && facts.chcp_utf8_line == 0 && first_marker != 0) {
            to.on_line(line.number, finding::chcp_too_late,
                       "chcp 65001 " +
                           std::string(in_encfunc(line.number) ? "in :ENCFUNC" : "below the call lines") +
                           " switches too late: the interpreter has read the call lines (line " +
                           std::to_string(first_marker) +
                           " on) in the console's code page by then; move it above " +
                           std::string(batch_marker));
        }
    }
    if (guess.encoding != text_encoding::utf16) {
        line_ends(to, text);
        code_page_of_text(to, all, facts.chcp_utf8_line);
    }

    for (const batch_line& line : all)
        if (in_encfunc(line.number))
            encfunc_commands(to, line);

    // After the last call line (or from the top, when :ENCFUNC comes first)
    // something must leave before the label, or the interpreter runs on into
    // :ENCFUNC with empty arguments.
    if (label != 0 && first_marker != 0 && (label > last_marker || label < first_marker)) {
        const std::uint64_t from = label > last_marker ? last_marker + 1 : 1;
        const bool leaves = std::any_of(all.begin() + static_cast<std::ptrdiff_t>(from - 1),
                                        all.begin() + static_cast<std::ptrdiff_t>(label - 1),
                                        [](const batch_line& line) {
                                            return !line.comment && leaves_unconditionally(line.text);
                                        });
        if (!leaves)
            to.on_line(label, finding::falls_into_encfunc,
                       label > last_marker
                           ? "after the last call line the interpreter runs on into :ENCFUNC "
                             "and calls it once more with empty arguments; put \"goto :eof\" "
                             "(or \"exit /b\") above this label"
                           : "the interpreter runs into :ENCFUNC before the first call line, "
                             "with empty arguments, and its \"goto :eof\" then ends enc.bat "
                             "before any job; put \"goto\" to a label past :ENCFUNC above it, "
                             "or move :ENCFUNC below the call lines");
    }

    // "cd /d" cannot make a network share the current folder; pushd can.
    if (folder.starts_with("\\\\") || folder.starts_with("//"))
        for (const batch_line& line : all) {
            if (line.comment)
                continue;
            std::string_view rest;
            const std::string_view command = command_of(line.text);
            if ((equal_nocase(first_word(command, &rest), "cd") ||
                 equal_nocase(first_word(command, &rest), "chdir")) &&
                equal_nocase(rest.substr(0, 2), "/d")) {
                to.on_line(line.number, finding::cd_on_share,
                           "the job folder " + std::string(folder) +
                               " is on a network share, which \"cd /d\" cannot enter: every "
                               "job then runs in another folder and fails; write pushd \"%~dp0\" "
                               "(and popd at the end)");
                break;
            }
        }

    if (facts.markers == 0)
        to.whole(finding::no_marker,
                 std::string(batch_marker) + " marker: enc.bat will call no job");
    if (label == 0)
        to.whole(finding::no_label);

    // Text between markers is copied; mistyped markers are too.
    const std::string what = "the " + std::string(batch_marker) + " marker";
    for (std::size_t at = 0, next; at <= text.size(); at = next + batch_marker.size()) {
        next = text.find(batch_marker, at);
        const std::size_t end = next == std::string_view::npos ? text.size() : next;
        near_misses(to, text.substr(at, end - at), marker_words, what);
        if (next == std::string_view::npos)
            break;
    }
    return facts;
}
