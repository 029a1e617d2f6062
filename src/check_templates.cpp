// encprep-check on the script templates, and what all templates' rules share (check_templates.h).
#include "check_templates.h"

#include <cctype>
#include <string>

#include "lines.h"
#include "template.h"
#include "windows_names.h"

namespace {

constexpr std::string_view placeholder_words[] = {
    word_of(placeholders[0].text), word_of(placeholders[1].text), word_of(placeholders[2].text)};

} // namespace

bool is_word_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A NUL byte ends a template: say how much it hides.
void template_nul(const file_report& to, std::string_view bytes)
{
    const std::size_t nul = bytes.find('\0');
    if (nul == std::string_view::npos)
        return;
    to.at(nul, finding::template_nul,
          "; the " + plural(bytes.size() - nul - 1, "byte", "bytes") +
              " after it are never written");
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
                  quoted(text.substr(first, last - first)) + " looks like " + std::string(what));
            at = last - base;
            break;
        }
    }
}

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
