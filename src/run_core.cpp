/*
 * Turns the batch file of call lines into encoding jobs and supplies the helpers a runner needs to
 * start, watch and report an encoder for each job. find_call_lines checks every call line with
 * split_call_line and keeps only byte offsets, which call_line_job and call_line_output later
 * parse again one line at a time. parse_run_options reads the runner's arguments; expand_command
 * fills the placeholders, and crt_command_line, cmd_command_line and split_command_line quote and
 * unquote words by the C runtime's and the command interpreter's rules. Before each job,
 * decide_start weighs the final and partial names' entries, while name_set and same_output_as
 * compare output names through one hashed key. The rest formats titles, times left and how an
 * encoder ended.
 */
#include "run_core.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <functional>

#include "batch.h"
#include "check_list.h"
#include "lines.h"
#include "text_encoding.h"
#include "windows_names.h"

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

char lower(char c)
{
    // ASCII only: bytes outside A to Z, including every byte of a multibyte UTF-8 character, pass
    // unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ends_with_nocase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    // Only `text` is lowered, so `suffix` must already be lowercase: ".BAT" in the text matches
    // ".bat", but a suffix of ".BAT" would never match anything.
    text.remove_prefix(text.size() - suffix.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lower(text[i]) != suffix[i])
            return false;
    return true;
}

// Where the last path component of `path` starts.
std::size_t component_start(std::string_view path, bool windows)
{
    // On Windows a colon also ends a component, so "D:film.mkv" yields "film.mkv".
    const std::size_t slash = path.find_last_of(windows ? "\\/:" : "/");
    return slash == std::string_view::npos ? 0 : slash + 1;
}

} // namespace

namespace {

// VIDEO AUDIO "OUTPUT" after the prefix of a call line, as batch_call_line
// writes it (an output name never holds a double quote); false for any
// other line that starts like one.
bool split_call_line(std::string_view line, std::string_view& video, std::string_view& audio,
                     std::string_view& output)
{
    // Dropping the carriage return lets a batch file with CRLF line ends parse like one with LF
    // alone.
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    // Callers must pass a line that starts with batch_call_prefix; this substr relies on that.
    const std::string_view rest = line.substr(batch_call_prefix.size());
    const std::size_t space1 = rest.find(' ');
    const std::size_t space2 =
        space1 == std::string_view::npos ? space1 : rest.find(' ', space1 + 1);
    // Video and audio are single words and must not be empty; the output sits in quotes and may be
    // empty. For rest `v.avs a.avs "out.mkv"`, space1 is 5 and space2 is 11, rest[12] is the
    // opening quote, and the only quote after it is the last byte, at 20.
    const bool well_formed = space1 != std::string_view::npos && space1 > 0 &&
                             space2 != std::string_view::npos && space2 > space1 + 1 &&
                             rest.size() >= space2 + 3 && rest[space2 + 1] == '"' &&
                             rest.back() == '"' && rest.find('"', space2 + 2) == rest.size() - 1;
    if (!well_formed)
        return false;
    video = rest.substr(0, space1);
    audio = rest.substr(space1 + 1, space2 - space1 - 1);
    output = rest.substr(space2 + 2, rest.size() - space2 - 3);
    return true;
}

} // namespace

bool find_call_lines(std::string_view batch, std::vector<std::uint64_t>& starts,
                     std::string& error)
{
    // Line numbers count from 1 and appear only in the error message.
    std::uint64_t number = 1;
    std::string_view video, audio, output;
    // Each step moves past the line plus one byte for its newline, so `at` is always the byte
    // offset at which a line starts.
    for (std::size_t at = 0; at < batch.size(); ++number) {
        const std::string_view line = line_at(batch, at);
        if (line.starts_with(batch_call_prefix)) {
            // The first bad call line stops the scan; offsets already pushed stay in `starts`.
            if (!split_call_line(line, video, audio, output)) {
                error = "line " + std::to_string(number) +
                        " starts like a call line but is not one encprep writes";
                return false;
            }
            // These offsets are what call_line_job and call_line_output take back later.
            starts.push_back(at);
        }
        at += line.size() + 1;
    }
    return true;
}

run_job call_line_job(std::string_view batch, std::uint64_t start)
{
    std::string_view video, audio, output;
    // The result of the split is ignored, so `start` must be an offset from find_call_lines, whose
    // line is known to be well formed.
    split_call_line(line_at(batch, start), video, audio, output);
    return {std::string(video), std::string(audio), std::string(output)};
}

std::string_view call_line_output(std::string_view batch, std::uint64_t start)
{
    std::string_view video, audio, output;
    split_call_line(line_at(batch, start), video, audio, output);
    // The view points into `batch`, which must outlive it.
    return output;
}

bool parse_call_lines(std::string_view batch, std::vector<run_job>& jobs, std::string& error)
{
    std::vector<std::uint64_t> starts;
    // The lines are checked before any job is added, so on failure `jobs` keeps what it held
    // before the call.
    if (!find_call_lines(batch, starts, error))
        return false;
    for (const std::uint64_t start : starts)
        jobs.push_back(call_line_job(batch, start));
    return true;
}

std::string output_line_name(std::string_view script)
{
    constexpr std::string_view head = "# output: ";
    const std::string_view text = until_nul(script);
    // The first line starting with the head wins, and its remainder is the name, so "# output:
    // D:\x.mkv" gives "D:\x.mkv"; with no such line the result is empty.
    for (std::size_t at = 0; at < text.size();) {
        std::string_view line = line_at(text, at);
        at += line.size() + 1;
        if (!line.starts_with(head))
            continue;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        return std::string(line.substr(head.size()));
    }
    return {};
}

std::string partial_name(std::string_view final_name, bool windows)
{
    // encprep-check foretells the same name.
    return partial_output_name(final_name, windows);
}

namespace {

bool equal_letters(std::string_view a, std::string_view b)
{
    // Sizes must match, and letters are compared ASCII case-insensitively, so "SET" equals "set".
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lower(x) == lower(y);
           });
}

std::string_view without_blanks_before(std::string_view line, std::string_view also = {})
{
    // `also` lists further characters to strip; batch_set_value passes "@", which turns "@ set
    // X=1" into "set X=1".
    while (!line.empty() && (is_blank(line.front()) || also.find(line.front()) != also.npos))
        line.remove_prefix(1);
    return line;
}

} // namespace

std::string batch_set_value(std::string_view batch, std::string_view name)
{
    std::string value;
    // Every matching line overwrites `value`, so the last set of the name wins; with none the
    // result is empty.
    for (std::size_t at = 0; at < batch.size();) {
        std::string_view line = line_at(batch, at);
        at += line.size() + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        line = without_blanks_before(line, "@");
        // "set" has to be followed by a blank, which skips "setlocal" and a bare "set".
        if (line.size() < 4 || !equal_letters(line.substr(0, 3), "set") || !is_blank(line[3]))
            continue;
        line = without_blanks_before(line.substr(4));
        // set "NAME=VALUE": the quotes go, and what follows the last one.
        if (line.starts_with('"')) {
            line.remove_prefix(1);
            // With no closing quote, rfind gives npos and the whole rest is kept. `set "OUT=D:\x"
            // rem` leaves `OUT=D:\x`.
            line = line.substr(0, line.rfind('"'));
        }
        const std::size_t equals = line.find('=');
        // The name is everything before the first '=', compared case-insensitively. The value is
        // kept byte for byte, including any trailing text of an unquoted line.
        if (equals != std::string_view::npos && equal_letters(line.substr(0, equals), name))
            value = std::string(line.substr(equals + 1));
    }
    return value;
}

std::string clean_program(std::string_view program)
{
    // Repeats until a pass changes nothing, so nested layers go: ` ""x"" ` becomes `""x""`, then
    // `"x"`, then `x`. A lone quote stays, since removing quotes needs at least two characters.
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
    // Placeholders are replaced wherever they appear in a word, and an inserted value is not
    // scanned again, so a name holding "{video}" stays literal. "-o={output}" with output "a.mkv"
    // becomes "-o=a.mkv".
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
            // A brace that opens no known placeholder is copied like any other character.
            if (!replaced)
                expanded += word[at++];
        }
        out.push_back(std::move(expanded));
    }
    return out;
}

bool names_output(const std::vector<std::string>& words)
{
    // Starts at 1: a placeholder in the program's own name does not count as an output argument.
    for (std::size_t i = 1; i < words.size(); ++i)
        if (words[i].find("{output}") != std::string::npos)
            return true;
    return false;
}

std::string quote_for_crt(std::string_view arg)
{
    // A word with no blank, quote or line end needs no quotes, and its backslashes stay as they
    // are because they only matter before a quote. An empty word always gets quotes and becomes
    // "".
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(arg);
    std::string out = "\"";
    std::size_t backslashes = 0;
    // `a b\` comes out as `"a b\\"`, and `say "hi"` as `"say \"hi\""`.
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
    // Words are joined by single spaces.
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
    // Combined with the trimming above, "run.CMD. " counts as a batch file.
    return ends_with_nocase(program, ".bat") || ends_with_nocase(program, ".cmd");
}

bool is_shortcut(std::string_view program)
{
    // The same trimming as for batch files, so "film.LNK " counts as a shortcut.
    while (!program.empty() && (program.back() == ' ' || program.back() == '.'))
        program.remove_suffix(1);
    return ends_with_nocase(program, ".lnk");
}

bool night_ended(std::string_view log_tail)
{
    // Trailing line ends go first, so the last line with text is the one judged, and a log with
    // only line ends counts as empty.
    while (!log_tail.empty() && (log_tail.back() == '\n' || log_tail.back() == '\r'))
        log_tail.remove_suffix(1);
    if (log_tail.empty())
        return true; // no night yet
    const std::size_t start = log_tail.rfind('\n');
    std::string_view last = log_tail.substr(start == std::string_view::npos ? 0 : start + 1);
    last.remove_prefix(std::min<std::size_t>(last.size(), 20)); // "2026-12-13 09:00:00 "
    // The night has ended when the last line, after its time stamp, starts with one of these
    // phrases; any other last line gives false.
    for (const std::string_view end : {"the night ends: ", "no job ran: ", "shutdown in ",
                                       "the shutdown could not be started"})
        if (last.starts_with(end))
            return true;
    return false;
}

std::string cmd_unsafe(std::string_view arg)
{
    // The checks run in this order and only the first problem found is reported: a word holding
    // both % and a quote is reported for the %. The empty string means the word can be used.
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
    // This closing quote pairs with the one after /c. For words enc.exe, -o and "x y" the line is
    // `/d /v:off /s /c ""enc.exe" "-o" "x y""`.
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
        // An unclosed quote takes the rest of the line as the name.
        program = line.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
        at = end == std::string_view::npos ? line.size() : end + 1;
    }
    // Characters right after the closing quote join the name, so `"C:\a b"x.exe` gives `C:\a
    // bx.exe`.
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
    // With an even count, the quote is left for the caller, which then opens or closes quoting
    // with it.
    if (at < line.size() && line[at] == '"') {
        word.append(backslashes / 2, '\\');
        // Three backslashes and a quote give one backslash and a literal quote, and `at` moves
        // past that quote.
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
    // Outside quotes a blank ends the word; inside quotes it is part of it.
    while (at < line.size() && (quoted || !is_blank(line[at]))) {
        const char c = line[at];
        // A whole run toggles once, so `""C:\x y""` reads as C:\x y.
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
    // A blank line gives no words at all; otherwise the first word is always read by program-name
    // rules.
    std::size_t at = skip_blanks(line, 0);
    if (at < line.size())
        words.push_back(program_word(line, at));
    // Only the word straight after the first "--" is read in encoder mode, which is where the
    // encoder's path stands.
    bool after_dashes = false; // the previous word was "--"
    bool options_ended = false;
    for (at = skip_blanks(line, at); at < line.size(); at = skip_blanks(line, at)) {
        std::string word = argument_word(line, at, after_dashes);
        // Once options have ended, a later "--" is an ordinary word and sets no encoder mode.
        after_dashes = !options_ended && word == "--";
        options_ended = options_ended || after_dashes;
        words.push_back(std::move(word));
    }
    return words;
}

namespace {

// `name` in double quotes. Appended, not prefixed: g++ 12 at -O3 warns
// wrongly (-Wrestrict) about a literal put before a new string.
std::string in_quotes(std::string_view name)
{
    std::string quoted(1, '"');
    quoted += name;
    quoted += '"';
    return quoted;
}

} // namespace

start_decision decide_start(const entry& final_entry, const entry& partial_entry,
                            std::string_view partial, bool partial_ours)
{
    const std::string partial_quoted = in_quotes(partial);
    // The final name is weighed first: an existing file means the job is done and is skipped, and
    // the partial file only matters when no entry has the final name.
    switch (final_entry.kind) {
    case entry_kind::file:
        return {job_start::skip, {}};
    case entry_kind::empty_file:
        // An encode that wrote nothing is no output, whoever left it.
        return {job_start::fail,
                "an empty file has the output's name: delete it to encode the job"};
    case entry_kind::folder:
        return {job_start::fail, "a folder has the output's name"};
    case entry_kind::link:
        return {job_start::fail, "a link has the output's name: encprep-run writes no output "
                                 "through a link; remove it to encode the job"};
    case entry_kind::other:
        return {job_start::fail, "the output's name cannot be looked up: " + final_entry.why};
    case entry_kind::none:
        break;
    }
    switch (partial_entry.kind) {
    case entry_kind::file:
    case entry_kind::empty_file:
        // A partial file this runner left behind, empty or not, is encoded over from the start.
        if (partial_ours)
            return {job_start::encode_afresh, {}};
        // Perhaps a recording, or another job's output: it stays.
        return {job_start::fail, partial_quoted + " is there and encprep-run did not make it: "
                                                  "move or rename it, then run enc.bat again"};
    case entry_kind::folder:
        return {job_start::fail, "a folder has the name " + partial_quoted};
    case entry_kind::link:
        return {job_start::fail, "a link has the name " + partial_quoted + ": move it away"};
    case entry_kind::other:
        return {job_start::fail, partial_quoted + " cannot be looked up: " + partial_entry.why};
    case entry_kind::none:
        break;
    }
    // Neither name has an entry, so the job starts with a plain encode.
    return {job_start::encode, {}};
}

std::string output_folder(std::string_view final_name, bool windows)
{
    // "C:\v\x.mkv" gives "C:\v", and "x.mkv" gives the empty string, meaning the current folder.
    const std::size_t last = windows ? final_name.find_last_of("\\/") : final_name.rfind('/');
    if (last == std::string_view::npos) {
        // "D:film.mkv": the current folder of drive D:.
        if (windows && final_name.size() >= 2 && final_name[1] == ':')
            return std::string(final_name.substr(0, 2));
        return {};
    }
    std::string_view folder = final_name.substr(0, last);
    // A root keeps its separator: "C:\x.mkv" gives "C:\", and "/x.mkv" gives "/".
    const bool root = folder.empty() || (windows && folder.size() == 2 && folder[1] == ':');
    // "\\host\share\x.mkv": a share is looked up as "\\host\share\".
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    // For "\\host\share\x.mkv" the folder "\\host\share" has exactly one separator after the first
    // two, so the trailing backslash is kept.
    const bool share = windows && folder.size() > 2 && separator(folder[0]) &&
                       separator(folder[1]) &&
                       std::count_if(folder.begin() + 2, folder.end(), separator) == 1;
    return std::string(root || share ? final_name.substr(0, last + 1) : folder);
}

std::string folder_problem(const entry& found, std::string_view folder)
{
    const std::string quoted = in_quotes(folder);
    // The empty string means the folder is there; links and lookup failures are both reported with
    // the entry's `why`.
    switch (found.kind) {
    case entry_kind::folder:
        return {};
    case entry_kind::none:
        return "the output folder " + quoted + " is not there";
    case entry_kind::file:
    case entry_kind::empty_file:
        return "the output folder " + quoted + " is a file";
    case entry_kind::link:
    case entry_kind::other:
        break;
    }
    return "the output folder " + quoted + " cannot be looked up: " + found.why;
}

namespace {

// The name as the system compares it with others.
std::string output_key(std::string_view name, bool windows)
{
    // On Windows names compare by windows_key, which is told whether the name is valid UTF-8;
    // elsewhere they compare byte for byte.
    return windows ? windows_key(name, valid_utf8(name)) : std::string(name);
}

} // namespace

void add_name(name_set& set, std::string_view name)
{
    // Only the key's hash is kept; seal must run after the last add_name and before any may_hold,
    // since the lookup is a binary search.
    set.hashes.push_back(std::hash<std::string>{}(output_key(name, set.windows)));
}

void seal(name_set& set)
{
    std::sort(set.hashes.begin(), set.hashes.end());
    // shrink_to_fit is only a request to drop spare capacity.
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

// A hit may come from two keys sharing a hash, so true means "perhaps"; false is certain for a set
// sealed with the same windows flag.
bool may_hold(const name_set& set, std::string_view name)
{
    return std::binary_search(set.hashes.begin(), set.hashes.end(),
                              std::hash<std::string>{}(output_key(name, set.windows)));
}

std::vector<std::string> partials_of(std::string_view journal)
{
    std::vector<std::string> names;
    // One name per line; carriage returns go, empty lines are skipped and duplicates are kept.
    while (!journal.empty()) {
        std::size_t end = journal.find('\n');
        std::string_view line = journal.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            names.emplace_back(line);
        journal.remove_prefix(end == std::string_view::npos ? journal.size() : end + 1);
    }
    return names;
}

std::vector<std::uint64_t> same_output_as(const std::vector<std::string_view>& outputs,
                                          bool windows)
{
    return same_output_as(
        outputs.size(), [&](std::uint64_t i) { return outputs[i]; }, windows);
}

// Each entry is 0 when its job's output key appears first at that job, else 1 plus the index of
// the earlier job with the same key. Without windows, outputs x, y, x give 0, 0, 1; no jobs give
// an empty result.
std::vector<std::uint64_t>
same_output_as(std::uint64_t jobs, const std::function<std::string_view(std::uint64_t)>& output,
               bool windows)
{
    // Jobs by the hash of their key, a few bytes each however long the
    // names; keys are made again only where two hashes meet.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> by_hash(jobs);
    for (std::uint64_t i = 0; i < jobs; ++i)
        by_hash[i] = {std::hash<std::string>{}(output_key(output(i), windows)), i};
    // Sorting the pairs orders equal hashes by job index, so within one hash the earlier job comes
    // first.
    std::sort(by_hash.begin(), by_hash.end());
    std::vector<std::uint64_t> same(jobs, 0);
    for (std::size_t run = 0; run < by_hash.size();) {
        std::size_t end = run + 1;
        while (end < by_hash.size() && by_hash[end].first == by_hash[run].first)
            ++end;
        // Within one hash, in list order: each job against the first one of
        // each key (one key, but where two names' hashes collide).
        std::vector<std::pair<std::string, std::uint64_t>> firsts;
        // A hash held by a single job builds no key at all.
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

unsigned rename_delay_ms(unsigned attempt)
{
    // About 10 s in all: long enough for a scanner or sync client to let go
    // of a new file, short enough not to hold up the night.
    constexpr unsigned delays[] = {100, 200, 400, 800, 1500, 3000, 4000};
    // Attempts 1 to 7 wait 100 up to 4000 ms, 10000 ms in all; attempt 0 or any past the seventh
    // gives 0.
    return attempt >= 1 && attempt <= std::size(delays) ? delays[attempt - 1] : 0;
}

std::string describe_end(const exit_info& end, bool windows)
{
    // The checks run in this order: a failed start, then a signal, then Windows status codes, then
    // a plain exit code.
    if (!end.started)
        return "the encoder could not be started (error " + std::to_string(end.code) + ")";
    if (end.signal != 0)
        return "the encoder was ended by signal " + std::to_string(end.signal);
    if (windows && end.code >= 0xC0000000u) {
        // How the interpreter prints it, and how Windows' messages name it.
        char hex[16];
        // "0x" with eight digits and the terminator fits the 16 bytes.
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(end.code));
        return "the encoder ended with " +
               std::to_string(static_cast<std::int32_t>(end.code)) + " (" + hex +
               (end.code == 0xC0000005u ? ", it crashed)" : ")");
    }
    return "the encoder ended with " + std::to_string(end.code);
}

std::string time_left(double seconds_encoding, std::uint64_t encoded, std::uint64_t remaining)
{
    if (encoded == 0 || remaining == 0)
        return {};
    // The average time per finished job times the jobs left, rounded to the nearest minute: 3600 s
    // for 2 jobs with 5 left is 9000 s, 150 min, "about 2 h 30 min left". Under 30 s rounds to 0
    // and reads "under a minute left".
    const double left = seconds_encoding / static_cast<double>(encoded) *
                        static_cast<double>(remaining);
    const auto minutes = static_cast<std::uint64_t>(left / 60.0 + 0.5);
    if (minutes == 0)
        return "under a minute left";
    if (minutes < 60)
        return "about " + std::to_string(minutes) + " min left";
    const std::uint64_t rest = minutes % 60;
    return "about " + std::to_string(minutes / 60) + " h " + (rest < 10 ? "0" : "") +
           std::to_string(rest) + " min left";
}

std::string job_title(std::uint64_t index, std::uint64_t total, std::string_view name,
                      double seconds_encoding, std::uint64_t encoded)
{
    std::string title = "Job ";
    title += std::to_string(index);
    title += " of ";
    title += std::to_string(total);
    title += ": ";
    title += name;
    // The job that starts now is still to be done.
    if (const std::string left = time_left(seconds_encoding, encoded, total - index + 1);
        !left.empty())
        title += " - " + left;
    return title;
}

bool closes_window(std::string_view command_line)
{
    // The interpreter's switches stand before its command; /c ends them.
    const std::vector<std::string> words = split_command_line(command_line);
    // words[0] is the interpreter; its switches are read in order, and any word not starting with
    // '/' ends them.
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.size() < 2 || w[0] != '/')
            return false;
        // `cmd.exe /d /c enc.bat` closes its window; `cmd /k x` keeps it open. Letters match in
        // either case.
        if (lower(w[1]) == 'c')
            return true;
        if (lower(w[1]) == 'k')
            return false;
    }
    return false;
}

namespace {

// Sets the night option `name` to `value`; the usage error, or "".
std::string night_option(run_options& o, std::string_view name, std::string_view value)
{
    const char* const end = value.data() + value.size();
    if (name == "--parallel") {
        unsigned n = 0;
        const auto [at, error] = std::from_chars(value.data(), end, n);
        // The whole value must be a number, so "2x" is refused.
        if (error != std::errc() || at != end || n < 1 || n > max_parallel)
            return "--parallel needs a number of jobs from 1 to " + std::to_string(max_parallel) +
                   ", not \"" + std::string(value) + "\"";
        o.parallel = n;
    } else if (name == "--priority") {
        if (value != "normal" && value != "below-normal")
            return "--priority needs normal or below-normal, not \"" + std::string(value) + "\"";
        o.normal_priority = value == "normal";
    } else {
        double minutes = -1;
        const auto [at, error] = std::from_chars(value.data(), end, minutes);
        // A week at most: more is a typing error, and no night lasts that long.
        if (error != std::errc() || at != end || !(minutes >= 0 && minutes <= 10080))
            return "--stall needs minutes from 0 (never) to 10080, not \"" + std::string(value) +
                   "\"";
        o.stall_minutes = minutes;
    }
    return {};
}

} // namespace

run_options parse_run_options(const std::vector<std::string>& args)
{
    run_options o;
    std::size_t i = 0;
    // The loop stops at the first error, and "--" ends the runner's own options, so everything
    // after it is the encoder's command.
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--")
            break;
        if (a == "-h" || a == "--help" || a == "/?")
            o.help = true;
        else if (a == "-V" || a == "--version")
            o.version = true;
        else if (a == "--shutdown")
            o.shutdown = true;
        else if (a == "--job") {
            // Fewer than three words follow "--job". Only its output is cleaned.
            if (args.size() - i < 4) {
                o.error = "--job needs the video script, the audio script and the output";
                return o;
            }
            o.one_job = true;
            o.job = {args[i + 1], args[i + 2], clean_program(args[i + 3])};
            i += 3;
        } else if (a == "--parallel" || a == "--priority" || a == "--stall") {
            // The value is consumed even when it is refused, and the error then ends the parse.
            o.error = i + 1 < args.size() ? night_option(o, a, args[i + 1])
                                          : a + " needs a value";
            ++i;
        } else if (a.starts_with("-") && a.size() > 1)
            o.error = "unknown option " + a;
        else if (o.batch.empty())
            o.batch = a;
        else
            o.error = "more than one batch file: " + a;
        if (!o.error.empty())
            return o;
    }
    // Help and version skip the batch and encoder checks below; a single job given with "--job"
    // skips none of them.
    if (o.help || o.version)
        return o;
    // Only a loop broken at "--" leaves `i` short of the end.
    if (i < args.size())
        o.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    if (o.batch.empty())
        o.error = "no batch file given";
    else if (o.command.empty())
        o.error = "no encoder given after --";
    else if (o.command[0] = clean_program(o.command[0]); o.command[0].empty())
        o.error = "the encoder's name is empty";
    else if (!names_output(o.command))
        o.error = "the encoder's command has no {output}: it would write nowhere the runner "
                  "knows of";
    return o;
}

std::string base_name(std::string_view path, bool windows)
{
    // "C:\v\x.mkv" gives "x.mkv"; a path ending in a separator gives the empty string.
    return std::string(path.substr(component_start(path, windows)));
}
