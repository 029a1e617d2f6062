// The bottom of encprep-check: every finding it can make, with its severity
// and the fixed head of its message, and the reporter that places findings
// at their line and column and prints them in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "text_encoding.h"

enum class severity { warning, error };

/// Every finding, in the order in which findings at one place print.
enum class finding {
    // The list's bytes, whether or not it parses.
    list_utf16, list_bom, list_lone_cr, list_ctrl_z, list_invalid, csv_separator, empty_row,
    mixed_encoding,
    // Its lines, its cells and its output names.
    field_nul, column_header, empty_cell, split_trim, columns_swapped, quoted_cell,
    leading_space, trailing_space, input_names_folder, output_names_folder, lost_letters,
    windows_name, percent_in_output, caret_in_output, bang_in_output, operator_in_output,
    utf8_without_chcp, eight_bit_without_chcp, eight_bit_with_chcp, same_output, same_file,
    partial_taken, input_missing, input_is_folder, output_folder_missing, output_is_folder,
    path_too_long, output_is_input, output_is_own_file,
    // The templates.
    template_nul, template_utf16, batch_bom, batch_utf16, batch_lf_only, utf8_before_chcp,
    eight_bit_after_chcp, chcp_too_late, cd_on_share, encoder_missing, encoder_shortcut,
    marker_in_comment, placeholder_in_batch, quoted_third_arg, unquoted_third_arg,
    exit_in_encfunc, pause_in_encfunc, falls_into_encfunc, encfunc_before_calls, no_placeholder,
    no_marker, no_label, no_label_with_runner, near_miss, runner_without_output,
    runner_without_encoder, never_runs_after_runner, jumped_over_by_runner,
    // The folder.
    unreadable, batch_running, run_file_blocked, directory_output, non_file_output,
    read_only_output, link_output, folder_not_writable, unfinished_batch, earlier_batch,
    stale_scripts, outputs_exist, outputs_overwritten,
};

struct finding_row {
    finding name;
    enum severity severity;
    std::string_view head; // the message starts with it; empty where a name comes first
    std::string_view tail = {}; // and ends with it, after what the finding adds
    // Findings of one kind on many lines are summarised after the first few;
    // those whose message says what kind of problem it is only with the same
    // message.
    bool alike_by_message = false;
};

// How a spreadsheet's list becomes one encprep reads: Tab-separated,
// without the quotes a spreadsheet puts around cells, in UTF-8.
inline constexpr std::string_view spreadsheet_recipe =
    "save it from the spreadsheet as \"Text (Tab delimited)\", open that file in Notepad, "
    "Replace \" with nothing (Replace All), then Save As \"UTF-8\" with the name list (Save as "
    "type: All files)";

inline constexpr finding_row finding_table[] = {
    {finding::list_utf16, severity::warning,
     "is UTF-16 (Notepad's \"Unicode\", a spreadsheet's \"Unicode Text\"): encprep reads bytes, "
     "and the NUL byte in every character cuts every field short, most to nothing, so enc.bat "
     "would encode nothing; save the list as UTF-8"},
    {finding::list_bom, severity::warning,
     "starts with a UTF-8 byte order mark (Notepad's \"UTF-8 with BOM\"): its 3 bytes become the "
     "start of line 1's input file name; save the list as \"UTF-8\""},
    {finding::list_lone_cr, severity::warning, "a CR without a LF does not end a line"},
    {finding::list_ctrl_z, severity::warning, "Ctrl-Z ends the list here"},
    {finding::list_invalid, severity::error, "", "", true},
    {finding::csv_separator, severity::warning, "", spreadsheet_recipe},
    {finding::empty_row, severity::warning,
     "holds nothing but TABs, as a spreadsheet saves an empty row: every line is a job to "
     "encprep; delete the row"},
    {finding::mixed_encoding, severity::warning, ""},
    {finding::field_nul, severity::warning, "a NUL byte cuts this field short"},
    {finding::column_header, severity::warning, "looks like a column header"},
    {finding::empty_cell, severity::warning, "has an empty cell"},
    {finding::split_trim, severity::warning, "the trim value is split over two cells "},
    {finding::columns_swapped, severity::warning, ""},
    {finding::quoted_cell, severity::warning, "", spreadsheet_recipe},
    {finding::leading_space, severity::warning, ""},
    {finding::trailing_space, severity::warning, ""},
    {finding::input_names_folder, severity::warning, "input file ",
     ", so it names a folder, not a file: the encoder cannot read a recording from it; add the "
     "file's name"},
    {finding::output_names_folder, severity::warning, "output file ",
     ", so it names a folder, not a file: the encoder cannot write a file in its place; add the "
     "file's name"},
    {finding::lost_letters, severity::warning, "output file holds '?' where a letter belongs"},
    {finding::windows_name, severity::warning, "output file ", "", true},
    {finding::percent_in_output, severity::warning,
     "output file holds '%', which the command interpreter expands in enc.bat: the name arrives "
     "changed; keep '%' out of output names"},
    {finding::caret_in_output, severity::warning,
     "output file holds '^': call doubles every caret inside quotes, so :ENCFUNC gets the name "
     "with \"^^\"; keep '^' out of output names"},
    {finding::bang_in_output, severity::warning,
     "output file holds '!', and template.bat enables delayed expansion"},
    {finding::operator_in_output, severity::warning, "output file holds '"},
    {finding::utf8_without_chcp, severity::warning,
     "output names are UTF-8, but template.bat does not switch the console to UTF-8: the "
     "command interpreter reads enc.bat in the console's code page and the names reach the "
     "encoder garbled; put \"chcp 65001 >nul\" near the top of template.bat"},
    {finding::eight_bit_without_chcp, severity::warning,
     "output names are in an 8-bit (ANSI) code page such as Windows-1252, and template.bat sets "
     "no code page: the console reads enc.bat in its OEM code page (437, 850, ...), so every "
     "non-ASCII letter reaches the encoder as another one; put ",
     " near the top of template.bat (or save the list as UTF-8 and put \"chcp 65001 >nul\" "
     "there)"},
    {finding::eight_bit_with_chcp, severity::warning,
     "output names are in an 8-bit code page (such as Windows-1252 or Shift-JIS), not UTF-8, "
     "but template.bat switches the console to UTF-8",
     " in place of that chcp"},
    {finding::same_output, severity::warning, "output file "},
    {finding::same_file, severity::warning, "output file "},
    {finding::partial_taken, severity::warning, "the partial name ",
     ": encprep-run fails this job, and never removes or renames a file of the list; rename "
     "that file or this output"},
    {finding::input_missing, severity::warning, "input file "},
    {finding::input_is_folder, severity::warning, "input file ",
     ": the encoder cannot read a recording from it; name the file in it"},
    {finding::output_folder_missing, severity::warning, "the folder "},
    {finding::output_is_folder, severity::warning, "output file "},
    {finding::path_too_long, severity::warning, ""},
    {finding::output_is_input, severity::warning, "output file "},
    {finding::output_is_own_file, severity::warning, "output file "},
    {finding::template_nul, severity::warning, "a NUL byte ends the template here"},
    {finding::template_utf16, severity::warning,
     "is UTF-16 (Notepad's \"Unicode\"): encprep copies bytes and finds no placeholder in "
     "it, and every script would be UTF-16 too; save it as ANSI or UTF-8"},
    {finding::batch_bom, severity::warning,
     "starts with a UTF-8 byte order mark: the command interpreter takes its 3 bytes for part "
     "of the first command, so line 1 fails; save template.bat as \"UTF-8\" without BOM, or as "
     "ANSI"},
    {finding::batch_utf16, severity::warning,
     "is UTF-16: encprep copies its bytes, and the command interpreter cannot run a UTF-16 "
     "batch file; save template.bat as ANSI or UTF-8"},
    {finding::batch_lf_only, severity::warning, "ends in LF alone (",
     "), as some editors save: the command interpreter then misses labels such as :ENCFUNC, so "
     "call and goto fail or land elsewhere; save template.bat with Windows (CR LF) line ends"},
    {finding::utf8_before_chcp, severity::warning, "holds UTF-8 text",
     ": the interpreter reads it in the console's code page, so it arrives garbled; put "
     "\"chcp 65001 >nul\" above it"},
    {finding::eight_bit_after_chcp, severity::warning,
     "holds 8-bit (ANSI) text after chcp 65001 (line ",
     "): read as UTF-8 it arrives garbled; save template.bat as UTF-8"},
    {finding::chcp_too_late, severity::warning, "chcp 65001 ",
     " switches too late: the interpreter has read the call lines in the console's code page by "
     "then; move it above __ENCFUNC__"},
    {finding::cd_on_share, severity::warning, "the job folder ",
     " is on a network share, which \"cd /d\" cannot enter: every job then runs in another "
     "folder and fails; write pushd \"%~dp0\" (and popd at the end)"},
    {finding::encoder_missing, severity::warning, "the encoder ",
     " is not there (as seen from this computer): every job will fail; set ENCODER to the full "
     "path of your encoder's .exe"},
    {finding::encoder_shortcut, severity::warning, "the encoder ",
     " is a shortcut (.lnk), not the program: encprep-run refuses it and runs no job; set "
     "ENCODER to the shortcut's target (its Properties, Target)"},
    {finding::marker_in_comment, severity::warning,
     "__ENCFUNC__ in a comment still becomes the call lines, and only the first of them is "
     "commented out: every other job runs from here too; remove the marker from this line"},
    {finding::placeholder_in_batch, severity::warning, "",
     " is not replaced in template.bat (only __ENCFUNC__ is) and reaches enc.bat as it stands; "
     "in :ENCFUNC use %1 (video script), %2 (audio script) and %3 (output file)"},
    {finding::quoted_third_arg, severity::warning,
     "\"%3\" puts quotes around a name that arrives in quotes already: a name with blanks or "
     "'&' then breaks apart or runs as a command; write %3 or \"%~3\""},
    {finding::unquoted_third_arg, severity::warning, "",
     " outside double quotes takes the quotes off the output name: a name with blanks splits "
     "into several words, and one with & | < > runs the rest as a command; put it in double "
     "quotes (or write %3 as it arrives)"},
    {finding::exit_in_encfunc, severity::warning,
     "\"exit\" without /b in :ENCFUNC ends enc.bat itself after the first job; write "
     "\"exit /b\""},
    {finding::pause_in_encfunc, severity::warning,
     "\"pause\" in :ENCFUNC waits for a key after every job, so a night's jobs stop at the "
     "first; move it after the call lines, or remove it"},
    {finding::falls_into_encfunc, severity::warning,
     "after the last call line the interpreter runs on into :ENCFUNC and calls it once more "
     "with empty arguments; put \"goto :eof\" (or \"exit /b\") above this label"},
    {finding::encfunc_before_calls, severity::warning,
     "the interpreter runs into :ENCFUNC before the first call line, with empty arguments, and "
     "its \"goto :eof\" then ends enc.bat before any job; put \"goto\" to a label past :ENCFUNC "
     "above it, or move :ENCFUNC below the call lines"},
    {finding::no_placeholder, severity::warning, "holds none of "},
    {finding::no_marker, severity::warning,
     "holds no __ENCFUNC__ marker: enc.bat will call no job"},
    {finding::no_label, severity::warning,
     "defines no :ENCFUNC label: every call line in enc.bat will fail"},
    {finding::no_label_with_runner, severity::warning,
     "defines no :ENCFUNC label: encprep-run runs the night without it, but a call line of "
     "enc.bat run by hand fails; keep the kit's :ENCFUNC and the line below it"},
    {finding::near_miss, severity::warning, "", " but is copied unchanged"},
    {finding::runner_without_output, severity::warning,
     "the line that starts encprep-run has no {output}: encprep-run runs no job without it; "
     "pass {output} with your encoder's output option"},
    {finding::runner_without_encoder, severity::warning, "the line that starts encprep-run ",
     ": encprep-run runs no job without an encoder; set ENCODER to the full path of your "
     "encoder's .exe and pass \"%ENCODER%\" after \"--\""},
    {finding::never_runs_after_runner, severity::warning, "never runs: the line that starts "
     "encprep-run (line ", ") ends enc.bat first; end it as the kit's does (\"goto AFTER_JOBS\") "
     "and put this line below \":AFTER_JOBS\", where it runs once after the last job"},
    {finding::jumped_over_by_runner, severity::warning,
     "never runs: the line that starts encprep-run (line ",
     "; move this line below that label, where it runs once after the last job"},
    {finding::unreadable, severity::error, "cannot be read: it "},
    {finding::batch_running, severity::error,
     "enc.bat is running in this folder now (or encprep is), and a run now would end with -1 "
     "and change nothing; wait until it ends, or stop it (Ctrl+C in its window) first"},
    {finding::run_file_blocked, severity::error, ""},
    {finding::directory_output, severity::error,
     "a directory has this name, so the run cannot write it"},
    {finding::non_file_output, severity::error,
     "is not a regular file, so the run cannot store it there"},
    {finding::read_only_output, severity::error,
     "is read-only, so the run cannot replace it; clear its read-only attribute or delete it"},
    {finding::link_output, severity::warning,
     "is a link: the run puts a file of its own in its place, and what it links to stays as "
     "it is"},
    {finding::folder_not_writable, severity::error,
     "no new file can be made in this folder, so the run cannot write enc.bat (it writes a "
     "new one beside the old before it takes the old one's place)"},
    {finding::unfinished_batch, severity::warning,
     "is the stand-in encprep puts there while it writes the jobs; it encodes nothing: "},
    {finding::earlier_batch, severity::warning, ""},
    {finding::stale_scripts, severity::warning, "left from an earlier run"},
    {finding::outputs_exist, severity::warning, "", "; delete an output to encode its job again"},
    {finding::outputs_overwritten, severity::warning, "",
     ": template.bat runs the encoder on them itself, which writes over each or stops in the "
     "middle of the night to ask whether to; move them away first, or run the jobs with "
     "encprep-run as the kit's template.bat does, which skips them"},
};

/// What enc.bat would do with the jobs, as far as the findings tell.
struct night_outlook {
    std::uint64_t jobs = 0;
    std::string every_job; // when one finding decides every job: "fail every job: ..."
    std::uint64_t skipped = 0; // jobs whose outputs are there, which encprep-run skips
    std::uint64_t overwritten = 0; // outputs that are there, which a batch of its own encodes over
    // Jobs that would fail, each under its first cause.
    std::uint64_t input_missing = 0, input_folder = 0, output_folder_missing = 0, output_folder = 0;
    // Those that encprep-run fails before it starts the encoder.
    std::uint64_t output_empty = 0, output_link = 0, partial_taken = 0, same_output = 0;
};

/// A line and column, counting from 1; 0 where the finding names none.
struct place {
    std::uint64_t line = 0, column = 0;
};

/// A checked text with one table of line starts, so that a byte offset
/// becomes a line and column in time logarithmic in the lines.
class text_lines {
public:
    text_lines(std::string_view text, text_encoding encoding);
    std::string_view text() const { return text_; }
    text_encoding encoding() const { return encoding_; }
    std::uint64_t count() const { return starts_.size(); }
    /// Line `number` (from 1) without its LF.
    std::string_view line(std::uint64_t number) const;
    /// Where byte `offset` is; the column counts characters when the text is
    /// UTF-8, bytes otherwise.
    place at(std::size_t offset) const;

private:
    std::string_view text_;
    text_encoding encoding_;
    std::vector<std::size_t> starts_;
};

/// Where a printed line of findings goes as soon as it is final.
using finding_sink = std::function<void(std::string_view)>;

/// What encprep-check found: one line per finding, "FILE:LINE:COL: error: ..."
/// in the order of the files and of the places in each, then the summary.
struct check_report {
    std::vector<std::string> findings; // when no sink takes them
    std::vector<std::string> summary;
    std::uint64_t errors = 0;
    std::uint64_t warnings = 0;
    std::uint64_t hidden = 0; // lines of findings counted, not shown
};

/// How to see every line of a finding that many lines share, as the
/// command line gives it.
inline constexpr std::string_view default_all_hint = "encprep-check --all shows every one";

/// The order the checked files print in, whatever order they are read in.
enum class file_rank { list, video, audio, batch, folder };

/// Lines shown of a finding that many lines have alike.
inline constexpr std::size_t alike_shown = 3;

/// Where findings go until they are printed in order. It holds only what
/// will be printed: of findings alike on many lines, those on the first
/// lines and a count of the rest; with every line shown, the findings not
/// yet known to be in place (a file's are printed once the files before it
/// are done, and a file's lines as far as its checks say they are).
/// Findings of one kind in one file must come in line order.
class reporter {
public:
    /// Of findings alike on many lines, `shown` are printed and the rest
    /// summarised in one line; 0 prints every one. Printed lines go to
    /// `sink`, or else to the report's findings.
    reporter(check_report& report, std::string prefix, std::size_t shown = 0,
             finding_sink sink = {}, std::string_view all_hint = default_all_hint);
    /// Files `what` (the table's head, then `rest`) at `where` in `file`.
    void add(file_rank rank, std::string_view file, place where, finding what,
             std::string_view rest = {});
    /// No more findings of `rank` come before line `line`.
    void settled(file_rank rank, std::uint64_t line);
    /// No more findings of `rank` come.
    void done(file_rank rank);
    /// Prints what is left, in file order.
    void finish();

private:
    static constexpr std::size_t ranks = static_cast<std::size_t>(file_rank::folder) + 1;
    struct entry {
        place where;
        finding what;
        std::uint64_t order; // when it came, for findings at one place
        std::string text;
    };
    // Findings of one kind in one file (and with one message, for kinds
    // alike only by it) on many lines: the lines past the first `shown_`
    // are only counted, and said in one line where the first of them would be.
    struct alike_group {
        file_rank rank;
        std::string file;
        finding what;
        std::uint64_t lines = 0, last_line = 0;
        std::uint64_t hidden = 0, first_hidden = 0, last_hidden = 0;
        std::uint64_t first_hidden_column = 0, first_hidden_order = 0;
    };
    void print_ready();
    void print_sorted(std::vector<entry>& entries);

    check_report& report_;
    std::string prefix_;
    std::size_t shown_;
    finding_sink sink_;
    std::string all_hint_;
    std::uint64_t added_ = 0;
    std::map<std::string, alike_group> groups_;
    std::vector<entry> pending_[ranks];
    std::uint64_t settled_[ranks] = {};
    bool done_[ranks] = {};
    std::size_t printing_ = 0; // the first rank not printed whole
};

/// The findings in one file, with the file's lines to place them.
struct file_report {
    reporter& out;
    file_rank rank;
    std::string_view name;
    const text_lines* lines = nullptr; // for files whose findings name places

    void at(std::size_t offset, finding what, std::string_view rest = {}) const
    {
        out.add(rank, name, lines->at(offset), what, rest);
    }
    void on_line(std::uint64_t line, finding what, std::string_view rest = {}) const
    {
        out.add(rank, name, {line, 0}, what, rest);
    }
    void whole(finding what, std::string_view rest = {}) const
    {
        out.add(rank, name, {}, what, rest);
    }
    void settled(std::uint64_t line) const { out.settled(rank, line); }
};

std::string quoted(std::string_view text);
/// 1997 as "1,997".
std::string with_separators(std::uint64_t n);
std::string plural(std::uint64_t n, std::string_view one, std::string_view many);
