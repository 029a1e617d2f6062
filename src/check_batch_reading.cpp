// encprep-check reads the batch template as the interpreter does (check_batch_reading.h).
#include "check_batch_reading.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "batch.h"
#include "check_templates.h"
#include "lines.h"
#include "windows_names.h"

namespace {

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
    const std::string_view command =
        line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
    return command.size() >= 8 && command[0] == ':' &&
           equal_nocase(command.substr(1, 7), "ENCFUNC") &&
           (command.size() == 8 || !is_word_char(command[8]));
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

// The words of a command line; double quotes group, and are taken off.
std::vector<std::string_view> words_of(std::string_view line)
{
    std::vector<std::string_view> out;
    for (std::size_t at = 0; at < line.size();) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos)
            break;
        if (line[at] == '"') {
            const std::size_t close = std::min(line.find('"', at + 1), line.size());
            out.push_back(line.substr(at + 1, close - at - 1));
            at = close + 1;
        } else {
            const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
            out.push_back(line.substr(at, end - at));
            at = end;
        }
    }
    return out;
}

// Whether `line` starts encprep-run (its program, called or not), and if
// so what it passes, as written.
bool runner_on(std::string_view line, std::uint64_t number, runner_call& call)
{
    const std::vector<std::string_view> words = words_of(command_of(line));
    const std::size_t program = !words.empty() && equal_nocase(words[0], "call") ? 1 : 0;
    if (words.size() <= program || !contains_nocase(words[program], "encprep-run"))
        return false;
    const auto dashes = std::find(words.begin(), words.end(), "--");
    const bool named = dashes != words.end() && dashes + 1 != words.end();
    call = {number, line.find("{output}") != std::string_view::npos, false,
            named ? std::string(*(dashes + 1)) : std::string()};
    return true;
}

} // namespace

// The line with its leading blanks and echo-suppressing '@' taken off.
std::string_view command_of(std::string_view line)
{
    const std::size_t start = line.find_first_not_of(" \t@");
    return start == std::string_view::npos ? std::string_view{} : line.substr(start);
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
std::string_view first_word(std::string_view command, std::string_view* rest)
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
    return equal_nocase(word, "goto") || equal_nocase(word, "goto:eof") ||
           equal_nocase(word, "exit");
}

bool is_label(std::string_view line)
{
    const std::string_view command =
        line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
    return command.starts_with(':') && !command.starts_with("::");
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

batch_template read_batch(std::string_view bytes, std::string_view folder)
{
    batch_template t;
    t.text = until_nul(bytes);
    t.folder = folder;
    for (std::size_t at = 0, number = 1; at < t.text.size(); ++number) {
        std::string_view text = line_at(t.text, at);
        const std::size_t start = at;
        at += text.size() + 1;
        if (text.ends_with('\r'))
            text.remove_suffix(1);
        const batch_line line{number, start, text, is_comment(text)};
        t.lines.push_back(line);
        if (line.comment)
            continue;
        if (text.find(batch_marker) != std::string_view::npos) {
            t.first_marker = t.first_marker ? t.first_marker : number;
            t.last_marker = number;
        }
        if (t.label != 0 && t.label_end == 0 && is_label(text))
            t.label_end = number;
        if (t.label == 0 && is_encfunc_label(text))
            t.label = number;
        if (sets_code_page(command_of(text)))
            t.code_page_lines.push_back(number);
        if (runner_call call; runner_on(text, number, call))
            t.runners.push_back(std::move(call));
        // The last one counts, as encprep-run reads it from enc.bat.
        if (std::string value; encoder_set(text, value)) {
            t.encoder_set = std::move(value);
            t.encoder_set_line = number;
        }
    }
    if (t.label_end == 0)
        t.label_end = t.lines.size() + 1;
    // ENCODER may be set below the line that runs it.
    for (runner_call& call : t.runners)
        if (equal_nocase(call.encoder, "%ENCODER%")) {
            call.through_variable = true;
            call.encoder = t.encoder_set;
        }
    return t;
}
