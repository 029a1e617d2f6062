// encprep-check on the templates: the two script templates and the batch
// template, each read once.
#include <algorithm>
#include <cctype>

#include "check_parts.h"
#include "template.h"

namespace {

constexpr std::string_view placeholder_words[] = {"INFILE", "OUTFILE", "TIMETRIM"};
constexpr std::string_view placeholders[] = {"__INFILE__", "__OUTFILE__", "__TIMETRIM__"};
constexpr std::string_view marker = "__ENCFUNC__";

// A NUL byte ends a template: say how much it hides.
void template_nul(reporter& out, reporter::file_rank rank, std::string_view file,
                  std::string_view bytes, text_encoding encoding)
{
    const std::size_t nul = bytes.find('\0');
    if (nul == std::string_view::npos)
        return;
    const auto [line, column] = position(bytes, nul, encoding);
    out.add(rank, false, file, line, column,
            "a NUL byte ends the template here; the " +
                plural(bytes.size() - nul - 1, "byte", "bytes") + " after it are never written");
}

// One line of a batch file without its line end, as the interpreter sees it.
struct batch_line {
    std::string_view text;
    std::size_t start; // offset in the template
    std::uint64_t number;
};

template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit)
{
    std::uint64_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        visit(batch_line{line, at, ++number});
        at = end + 1;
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

} // namespace

void check_script_template(reporter& out, reporter::file_rank rank, std::string_view file,
                           const check_folder& folder, const check_file& input,
                           std::string_view kind)
{
    if (!check_readable(out, rank, file, folder, input))
        return;
    const text_encoding encoding = guess_encoding(input.bytes).encoding;
    template_nul(out, rank, file, input.bytes, encoding);
    const std::string_view text = template_text(input.bytes);
    const template_plan plan = template_compile(text);
    if (plan.pieces.size() == 1)
        out.add(rank, false, file, 0, 0,
                "holds none of __INFILE__, __OUTFILE__, __TIMETRIM__: every " + std::string(kind) +
                    " script will be the same");
    for (const template_plan::piece& piece : plan.pieces)
        near_misses(out, rank, file, text, piece.literal, placeholder_words, "a placeholder",
                    encoding);
}

batch_facts check_batch_template(reporter& out, const check_folder& folder)
{
    constexpr auto rank = reporter::batch_rank;
    constexpr std::string_view file = "template.bat";
    batch_facts facts;
    if (!check_readable(out, rank, file, folder, folder.batch))
        return facts;
    facts.readable = true;
    const encoding_guess guess = guess_encoding(folder.batch.bytes);
    template_nul(out, rank, file, folder.batch.bytes, guess.encoding);
    const std::string_view text = template_text(folder.batch.bytes);

    if (guess.encoding == text_encoding::utf8 && guess.bom)
        out.add(rank, false, file, 1, 1,
                "starts with a UTF-8 byte order mark: the command interpreter takes its 3 bytes "
                "for part of the first command, so line 1 fails; save template.bat as "
                "\"UTF-8\" without BOM, or as ANSI");
    if (guess.encoding == text_encoding::utf16)
        out.add(rank, false, file, 1, 1,
                "is UTF-16: encprep copies its bytes, and the command interpreter cannot run a "
                "UTF-16 batch file; save template.bat as ANSI or UTF-8");

    bool label = false;
    for_each_line(text, [&](const batch_line& line) {
        const std::string_view command = command_of(line.text);
        label = label || is_encfunc_label(line.text);
        const bool comment = is_comment(line.text);
        for (std::size_t at = 0; (at = line.text.find(marker, at)) != std::string_view::npos;
             at += marker.size()) {
            ++facts.markers;
            if (!comment)
                continue;
            const auto [l, column] = position(text, line.start + at, guess.encoding);
            out.add(rank, false, file, l, column,
                    "__ENCFUNC__ in a comment still becomes the call lines, and only the first "
                    "of them is commented out: every other job runs from here too; remove the "
                    "marker from this line");
        }
        for (std::string_view placeholder : placeholders) {
            const std::size_t at = line.text.find(placeholder);
            if (at == std::string_view::npos)
                continue;
            const auto [l, column] = position(text, line.start + at, guess.encoding);
            out.add(rank, false, file, l, column,
                    quoted(placeholder) +
                        " is not replaced in template.bat (only __ENCFUNC__ is) and reaches "
                        "enc.bat as it stands; in :ENCFUNC use %1 (video script), %2 (audio "
                        "script) and %3 (output file)");
        }
        if (comment)
            return;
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
    });

    if (facts.markers == 0)
        out.add(rank, false, file, 0, 0, "holds no __ENCFUNC__ marker: enc.bat will call no job");
    if (!label)
        out.add(rank, false, file, 0, 0,
                "defines no :ENCFUNC label: every call line in enc.bat will fail");
    // Text between markers is copied; mistyped markers are too.
    static constexpr std::string_view marker_word[] = {"ENCFUNC"};
    for (std::size_t at = 0, next; at <= text.size(); at = next + marker.size()) {
        next = text.find(marker, at);
        const std::size_t end = next == std::string_view::npos ? text.size() : next;
        near_misses(out, rank, file, text, text.substr(at, end - at), marker_word,
                    "the __ENCFUNC__ marker", guess.encoding);
        if (next == std::string_view::npos)
            break;
    }
    return facts;
}

void near_misses(reporter& out, reporter::file_rank rank, std::string_view file,
                 std::string_view text, std::string_view literal,
                 std::span<const std::string_view> words, std::string_view what,
                 text_encoding encoding)
{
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
            const auto [line, column] = position(text, first, encoding);
            out.add(rank, false, file, line, column,
                    quoted(text.substr(first, last - first)) + " looks like " +
                        std::string(what) + " but is copied unchanged");
            at = last - base;
            break;
        }
    }
}
