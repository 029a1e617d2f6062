#include "check_templates.h"

#include <algorithm>
#include <cctype>
#include <span>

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
// argument without its quotes, where & | < > in a name become commands.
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

// The first line of each command that changes how names arrive.
void note_commands(const batch_line& line, batch_facts& facts)
{
    if (line.comment)
        return;
    const std::string_view command = command_of(line.text);
    if (facts.chcp_utf8_line == 0 && switches_to_utf8(command))
        facts.chcp_utf8_line = line.number;
    if (facts.delayed_line == 0 && (contains_nocase(command, "enabledelayedexpansion") ||
                                    contains_nocase(command, "/v:on")))
        facts.delayed_line = line.number;
    std::size_t length = 0;
    const std::size_t arg = unquoted_third_argument(line.text, length);
    if (facts.unquoted_arg_line == 0 && arg != std::string_view::npos) {
        facts.unquoted_arg_line = line.number;
        facts.unquoted_arg = line.text.substr(arg, length);
    }
}

void batch_encoding(const file_report& to, const encoding_guess& guess)
{
    if (guess.encoding == text_encoding::utf8 && guess.bom)
        to.at(0, finding::batch_bom);
    if (guess.encoding == text_encoding::utf16)
        to.at(0, finding::batch_utf16);
}

} // namespace

void check_script_template(reporter& out, file_rank rank, std::string_view file,
                           std::string_view bytes, std::string_view kind)
{
    const text_lines lines(bytes, guess_encoding(bytes).encoding);
    const file_report to{out, rank, file, &lines};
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

batch_facts check_batch_template(reporter& out, std::string_view bytes)
{
    const encoding_guess guess = guess_encoding(bytes);
    const text_lines lines(bytes, guess.encoding);
    const file_report to{out, file_rank::batch, "template.bat", &lines};
    batch_facts facts;
    facts.readable = true;
    template_nul(to, bytes);
    batch_encoding(to, guess);

    const std::string_view text = until_nul(bytes);
    bool label = false;
    for (std::size_t at = 0, number = 1; at < text.size(); ++number) {
        std::string_view line = line_at(text, at);
        const std::size_t start = at;
        at += line.size() + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const batch_line batch{number, start, line, is_comment(line)};
        label = label || is_encfunc_label(line);
        markers_and_placeholders(to, batch, facts);
        note_commands(batch, facts);
    }
    if (facts.markers == 0)
        to.whole(finding::no_marker,
                 std::string(batch_marker) + " marker: enc.bat will call no job");
    if (!label)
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
