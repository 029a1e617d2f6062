// An encoder's command and its command lines (run_command.h).
#include "run_command.h"

#include <array>

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ends_with_nocase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    text.remove_prefix(text.size() - suffix.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lower(text[i]) != suffix[i])
            return false;
    return true;
}

} // namespace

std::string clean_program(std::string_view program)
{
    for (;;) {
        const std::size_t size = program.size();
        while (!program.empty() && is_blank(program.front()))
            program.remove_prefix(1);
        while (!program.empty() && is_blank(program.back()))
            program.remove_suffix(1);
        if (program.size() >= 2 && program.front() == '"' && program.back() == '"')
            program = program.substr(1, program.size() - 2);
        if (program.size() == size)
            return std::string(program);
    }
}

std::vector<std::string> expand_command(const std::vector<std::string>& words,
                                        const job_names& names)
{
    const std::array<std::pair<std::string_view, const std::string*>, 4> table{{
        {"{video}", &names.video},
        {"{audio}", &names.audio},
        {"{output}", &names.output},
        {"{final}", &names.final_name},
    }};
    std::vector<std::string> out;
    out.reserve(words.size());
    for (const std::string& word : words) {
        std::string expanded;
        for (std::size_t at = 0; at < word.size();) {
            bool replaced = false;
            if (word[at] == '{')
                for (const auto& [placeholder, value] : table)
                    if (std::string_view(word).substr(at).starts_with(placeholder)) {
                        expanded += *value;
                        at += placeholder.size();
                        replaced = true;
                        break;
                    }
            if (!replaced)
                expanded += word[at++];
        }
        out.push_back(std::move(expanded));
    }
    return out;
}

bool names_output(const std::vector<std::string>& words)
{
    for (std::size_t i = 1; i < words.size(); ++i)
        if (words[i].find("{output}") != std::string::npos)
            return true;
    return false;
}

std::string quote_for_crt(std::string_view arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(arg);
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // ... and so are those before the closing quote.
    out.append(2 * backslashes, '\\');
    return out += '"';
}

std::string crt_command_line(const std::vector<std::string>& words)
{
    std::string line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            line += ' ';
        // The program's name is read up to the next quote, without escapes,
        // and holds no quote: quoted whole.
        line += i == 0 ? "\"" + words[0] + "\"" : quote_for_crt(words[i]);
    }
    return line;
}

bool is_batch_program(std::string_view program)
{
    while (!program.empty() && (program.back() == ' ' || program.back() == '.'))
        program.remove_suffix(1); // Windows drops them from a file name
    return ends_with_nocase(program, ".bat") || ends_with_nocase(program, ".cmd");
}

bool is_shortcut(std::string_view program)
{
    while (!program.empty() && (program.back() == ' ' || program.back() == '.'))
        program.remove_suffix(1);
    return ends_with_nocase(program, ".lnk");
}

std::string cmd_unsafe(std::string_view arg)
{
    if (arg.find('%') != std::string_view::npos)
        return "a % sign, which the command interpreter expands even in quotes";
    if (arg.find('"') != std::string_view::npos)
        return "a double quote";
    if (arg.find_first_of("\r\n") != std::string_view::npos ||
        arg.find('\0') != std::string_view::npos)
        return "a line end";
    if (arg.ends_with('\\'))
        return "a backslash at its end, which escapes the closing quote for the program the "
               "batch file starts";
    return {};
}

std::string cmd_command_line(const std::vector<std::string>& words)
{
    // /d: no AutoRun commands; /v:off: ! is a character; /s: the outer
    // quotes go and the rest is the command as it stands. Every word stands
    // in quotes, where & | < > ( ) ^ are characters.
    std::string line = "/d /v:off /s /c \"";
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            line += ' ';
        line += '"';
        line += words[i];
        line += '"';
    }
    return line += '"';
}

namespace {

// Where the next word of `line` starts at or after `at`.
std::size_t skip_blanks(std::string_view line, std::size_t at)
{
    while (at < line.size() && is_blank(line[at]))
        ++at;
    return at;
}

// The program's own name, starting at `at`: up to the next quote when
// quoted, else a blank; backslashes and quotes inside have no other meaning.
std::string program_word(std::string_view line, std::size_t& at)
{
    std::string program;
    if (line[at] == '"') {
        const std::size_t end = line.find('"', at + 1);
        program = line.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
        at = end == std::string_view::npos ? line.size() : end + 1;
    }
    while (at < line.size() && !is_blank(line[at]))
        program += line[at++];
    return program;
}

// A run of backslashes at `at`: before a quote, each pair is one backslash
// and an odd one escapes the quote; anywhere else they stand as they are.
void append_backslashes(std::string_view line, std::size_t& at, std::string& word)
{
    std::size_t backslashes = 0;
    while (at < line.size() && line[at] == '\\') {
        ++backslashes;
        ++at;
    }
    if (at < line.size() && line[at] == '"') {
        word.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
            word += '"';
            ++at;
        }
    } else {
        word.append(backslashes, '\\');
    }
}

// An argument starting at `at`, as the C runtime reads it; for the
// encoder's path any run of quotes opens or closes, since a path holds none.
std::string argument_word(std::string_view line, std::size_t& at, bool encoder)
{
    std::string word;
    bool quoted = false;
    while (at < line.size() && (quoted || !is_blank(line[at]))) {
        const char c = line[at];
        if (encoder && c == '"') {
            while (at < line.size() && line[at] == '"')
                ++at;
            quoted = !quoted;
        } else if (c == '\\') {
            append_backslashes(line, at, word);
        } else if (c == '"' && quoted && at + 1 < line.size() && line[at + 1] == '"') {
            word += '"'; // "" in quotes: one quote, still in quotes
            at += 2;
        } else if (c == '"') {
            quoted = !quoted;
            ++at;
        } else {
            word += c;
            ++at;
        }
    }
    return word;
}

} // namespace

std::vector<std::string> split_command_line(std::string_view line)
{
    std::vector<std::string> words;
    std::size_t at = skip_blanks(line, 0);
    if (at < line.size())
        words.push_back(program_word(line, at));
    bool after_dashes = false; // the previous word was "--"
    bool options_ended = false;
    for (at = skip_blanks(line, at); at < line.size(); at = skip_blanks(line, at)) {
        std::string word = argument_word(line, at, after_dashes);
        after_dashes = !options_ended && word == "--";
        options_ended = options_ended || after_dashes;
        words.push_back(std::move(word));
    }
    return words;
}

bool closes_window(std::string_view command_line)
{
    // The interpreter's switches stand before its command; /c ends them.
    const std::vector<std::string> words = split_command_line(command_line);
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.size() < 2 || w[0] != '/')
            return false;
        if (lower(w[1]) == 'c')
            return true;
        if (lower(w[1]) == 'k')
            return false;
    }
    return false;
}
