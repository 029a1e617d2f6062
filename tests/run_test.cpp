// encprep-run's decisions, apart from the system: the call lines, the
// output line, the command template, both kinds of quoting, and what
// happens to a job's files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "run_batch.h"
#include "run_command.h"
#include "run_display.h"
#include "run_job_rules.h"
#include "run_names.h"
#include "run_options.h"
#include "run_records.h"

namespace {

using words = std::vector<std::string>;

TEST(RunCallLines, TakesEveryCallLineInOrder)
{
    // The batch mixes CRLF and LF endings and ends without one. The rem line is not taken. The
    // call after exit /b is still taken, so lines are read without following the batch's flow. The
    // quoted output keeps &, %, ^, ! and a trailing blank exactly as written. A seven-digit job
    // number and an empty quoted output are accepted.
    const std::string batch =
        "@echo off\r\n"
        "rem call :ENCFUNC 000009.v.avs 000009.a.avs \"not a job\"\r\n"
        "call :ENCFUNC 000000.v.avs 000000.a.avs \"E:\\out\\Tom & Jerry (1).mkv\"\r\n"
        "call :ENCFUNC 000001.v.avs 000001.a.avs \"100% ^b !x!\"\r\n"
        "call :ENCFUNC 1000000.v.avs 1000000.a.avs \"Caf\xC3\xA9 \"\n"
        "exit /b\r\n"
        "call :ENCFUNC 000002.v.avs 000002.a.avs \"\"";
    std::vector<run_job> jobs;
    std::string error;
    ASSERT_TRUE(parse_call_lines(batch, jobs, error)) << error;
    ASSERT_EQ(jobs.size(), 4u);
    const std::vector<std::vector<std::string>> expected{
        {"000000.v.avs", "000000.a.avs", "E:\\out\\Tom & Jerry (1).mkv"},
        {"000001.v.avs", "000001.a.avs", "100% ^b !x!"},
        {"1000000.v.avs", "1000000.a.avs", "Caf\xC3\xA9 "},
        {"000002.v.avs", "000002.a.avs", ""},
    };
    // All three fields of a job are compared as one vector, so a failure shows the whole job, and
    // the index streamed after it names which job differs.
    for (std::size_t i = 0; i < jobs.size(); ++i)
        EXPECT_EQ((std::vector<std::string>{jobs[i].video, jobs[i].audio, jobs[i].output}),
                  expected[i])
            << i;
}

TEST(RunCallLines, RefusesALineNotInTheFormEncprepWrites)
{
    // Each line is refused for its own reason: an unquoted output, a missing audio script and
    // output, a word after the closing quote, a quote inside the output, and two blanks after the
    // label.
    for (const char* line : {"call :ENCFUNC a.v.avs a.a.avs out.mkv", "call :ENCFUNC a.v.avs",
                             "call :ENCFUNC a.v.avs a.a.avs \"x\" extra",
                             "call :ENCFUNC a.v.avs a.a.avs \"x\"y\"", "call :ENCFUNC  a b \"x\""}) {
        std::vector<run_job> jobs;
        std::string error;
        EXPECT_FALSE(parse_call_lines(std::string("@echo off\r\n") + line + "\r\n", jobs, error))
            << line;
        EXPECT_EQ(error, "line 2 starts like a call line but is not one encprep writes") << line;
    }
}

TEST(RunOutputLine, GivesTheNameByteForByte)
{
    // Only the first line that starts exactly with "# output: " counts, and only the one blank
    // after the colon is dropped. A second blank and trailing blanks stay, and the name ends at CR
    // or LF. "#output:" and an indented line do not count. The literal with a NUL becomes a
    // std::string built from a char pointer, so the script ends at "cut". An empty script gives an
    // empty name.
    const struct {
        std::string script, name;
    } cases[] = {
        {"# output: E:\\a & b\\100% ^x!.mkv\r\nrest", "E:\\a & b\\100% ^x!.mkv"},
        {"first\n# output: Caf\xC3\xA9\n", "Caf\xC3\xA9"},
        {"# output:  two blanks \r\n", " two blanks "},
        {"# output: first\n# output: second\n", "first"},
        {"#output: x\n # output: y\n", ""},
        {"# output: cut\0here\n", "cut"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(output_line_name(c.script), c.name) << c.script;
}

TEST(RunPartialName, KeepsTheExtensionLast)
{
    // ".partial" goes before the last dot of the last path component, or at the end when that
    // component has none. On Windows both slashes separate components, so the dot in "out.d" is
    // passed over. Elsewhere only "/" does, so "slash.d\\x" is one component whose last dot is the
    // one before "d". A leading dot, as in ".hidden", counts as the extension's dot.
    const struct {
        const char* final_name;
        bool windows;
        const char* partial;
    } cases[] = {
        {"E:\\out\\film.mkv", true, "E:\\out\\film.partial.mkv"},
        {"E:\\out.d\\plain name", true, "E:\\out.d\\plain name.partial"},
        {"E:/out.d/a.b.c", true, "E:/out.d/a.b.partial.c"},
        {"C:film.mp4", true, "C:film.partial.mp4"},
        {"/out.d/plain", false, "/out.d/plain.partial"},
        {"/out/back\\slash.d\\x", false, "/out/back\\slash.partial.d\\x"},
        {"relative.mkv", false, "relative.partial.mkv"},
        {".hidden", false, ".partial.hidden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(partial_name(c.final_name, c.windows), c.partial) << c.final_name;
}

TEST(RunProgram, PastedQuotesAndBlanksGo)
{
    // Blanks and quote pairs around the path are stripped again and again, so " ""C:\x.exe"" " and
    // "\" C:\x.exe \"" both come out bare. A lone quote has no partner and stays.
    const struct {
        const char *given, *clean;
    } cases[] = {
        {"C:\\Program Files (x86)\\x.exe", "C:\\Program Files (x86)\\x.exe"},
        {"\"C:\\Program Files\\x.exe\"", "C:\\Program Files\\x.exe"},
        {" \"\"C:\\x.exe\"\" ", "C:\\x.exe"},
        {"\" C:\\x.exe \"", "C:\\x.exe"},
        {"\"", "\""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clean_program(c.given), c.clean) << c.given;
}

TEST(RunCommandTemplate, ReplacesPlaceholdersAnywhereInAWord)
{
    // The fields are the video script, the audio script, the partial output and the final output.
    // The output given here itself holds "{final}".
    const job_names names{"000001.v.avs", "000001.a.avs", "E:\\{final} x.partial.mkv",
                          "E:\\{final} x.mkv"};
    // Each placeholder is replaced wherever it stands in a word, and every time it occurs.
    // Replaced text is not scanned again, so the "{final}" inside the output stays literal. An
    // unknown name such as "{other}" and an unclosed "{vid" stay as written.
    EXPECT_EQ(expand_command({"enc.exe", "--video", "{video}", "-a={audio}", "{output}",
                              "{final}{final}", "{other}", "{vid", "}{video}"},
                             names),
              (words{"enc.exe", "--video", "000001.v.avs", "-a=000001.a.avs",
                     "E:\\{final} x.partial.mkv", "E:\\{final} x.mkvE:\\{final} x.mkv",
                     "{other}", "{vid", "}000001.v.avs"}));
    EXPECT_TRUE(names_output({"enc", "--out={output}"}));
    // The first word is the program, so {output} there does not count as naming the output.
    EXPECT_FALSE(names_output({"{output}", "{final}"}));
}

TEST(RunQuoting, CreateProcessArgumentsComeBackWhole)
{
    // Each argument, quoted and then split as the C runtime splits a
    // command line, is the argument again.
    const std::vector<std::string> args{
        "plain", "two words", "", "tab\there", "a\"b", "trailing\\", "trailing space\\",
        "\\\\server\\share\\x y", "back\\\\\"quote", "Caf\xC3\xA9 & (1) ^ % !", "\"\"",
    };
    std::vector<std::string> all{"C:\\Program Files\\enc.exe"};
    all.insert(all.end(), args.begin(), args.end());
    const std::string line = crt_command_line(all);
    // The program path has a blank, so it is quoted and followed by one blank. That gives 24
    // characters, plus 2 quotes, plus 1 blank: 27.
    EXPECT_EQ(line.substr(0, 27), "\"C:\\Program Files\\enc.exe\" ");
    EXPECT_EQ(split_command_line(line), all);
    EXPECT_EQ(quote_for_crt("plain"), "plain");
    // The one trailing backslash is doubled, because it would otherwise escape the closing quote.
    EXPECT_EQ(quote_for_crt("a b\\"), "\"a b\\\\\"");
    // The backslash before a quote is doubled and the quote is escaped. The result is three
    // backslashes before the quote.
    EXPECT_EQ(quote_for_crt("a\\\"b"), "\"a\\\\\\\"b\"");
}

TEST(RunQuoting, SplitsACommandLineAsTheRuntimeDoes)
{
    // Backslashes are halved only before a quote: d, two backslashes and a quote give "d\e f",
    // while g\h keeps its backslash. Text right after the program's closing quote joins the first
    // word, giving "run.exex". A doubled quote inside quotes yields one literal quote, and a bare
    // "" yields an empty word. Runs of blanks and tabs, and blanks at either end, make no empty
    // words.
    const struct {
        const char* line;
        words split;
    } cases[] = {
        {"run.exe a \"b c\" d\\\\\"e f\" g\\h", {"run.exe", "a", "b c", "d\\e f", "g\\h"}},
        {"\"C:\\Program Files\\run.exe\"x y", {"C:\\Program Files\\run.exe" "x", "y"}},
        {"run \"a\"\"b\" \"\"", {"run", "a\"b", ""}},
        // Pasted quotes around the encoder's path, in the kit's quotes:
        {"run enc.bat -- \"\"C:\\Program Files (x86)\\E\\x.exe\"\" --video \"a b\"",
         {"run", "enc.bat", "--", "C:\\Program Files (x86)\\E\\x.exe", "--video", "a b"}},
        {"run enc.bat -- \"C:\\E F\\x.exe\" --output {output}",
         {"run", "enc.bat", "--", "C:\\E F\\x.exe", "--output", "{output}"}},
        // Only the word right after the first "--" is the encoder.
        {"run b -- enc -- \"\"a b\"\"", {"run", "b", "--", "enc", "--", "a", "b"}},
        {"  run   a\t b  ", {"run", "a", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split_command_line(c.line), c.split) << c.line;
}

TEST(RunQuoting, BatchEncodersGetEveryWordQuotedForCmd)
{
    // Only the last component's extension counts, in any case. Trailing dots and blanks are
    // ignored, and a bare "bat" has no extension.
    EXPECT_TRUE(is_batch_program("C:\\E\\encode.cmd"));
    EXPECT_TRUE(is_batch_program("C:\\E\\ENCODE.BAT"));
    EXPECT_TRUE(is_batch_program("C:\\E\\encode.Cmd. "));
    EXPECT_FALSE(is_batch_program("C:\\E\\encode.exe"));
    EXPECT_FALSE(is_batch_program("C:\\E.cmd\\encode"));
    EXPECT_FALSE(is_batch_program("bat"));
    // /d skips cmd's AutoRun commands, and /v:off keeps "!x!" literal. /s /c has cmd drop the
    // outer quote pair that wraps the line. Every word, the program included, is quoted, so &, ^
    // and parentheses reach the batch as text.
    EXPECT_EQ(cmd_command_line({"C:\\Program Files (x86)\\E\\go.cmd", "--output",
                                "E:\\Tom & Jerry ^ (1) !x!.partial.mkv"}),
              "/d /v:off /s /c \"\"C:\\Program Files (x86)\\E\\go.cmd\" \"--output\" "
              "\"E:\\Tom & Jerry ^ (1) !x!.partial.mkv\"\"");
}

TEST(RunQuoting, RefusesWhatCmdCannotPassOn)
{
    const struct {
        const char* arg;
        bool safe;
    } cases[] = {
        {"E:\\Tom & Jerry (1) ^ ! = ; ,.mkv", true},
        {"Caf\xC3\xA9 \xE2\x80\x93 Z\xC3\xBCrich.mkv", true},
        {"100% done.mkv", false},
        {"%PATH%", false},
        {"a\"&calc&\".mkv", false},
        {"line\r\nbreak", false},
        {"E:\\out\\", false},
        {"E:\\out\\x", true},
    };
    // cmd_unsafe gives an empty string for an argument cmd can pass on, and a reason otherwise.
    // Here %, a quote, CR or LF, and a trailing backslash are refused, while & ^ ! = ; , and UTF-8
    // letters are let through.
    for (const auto& c : cases)
        EXPECT_EQ(cmd_unsafe(c.arg).empty(), c.safe) << c.arg;
}

// Only an output there as a file with something in it is skipped; what
// else has its name, or a lookup that failed, fails the job with a reason.
TEST(RunJobStart, WhatIsThereDecides)
{
    using e = entry_kind;
    // Each entry is a kind and the system's message, which only a failed lookup carries here.
    const entry none{e::none, {}}, file{e::file, {}}, empty{e::empty_file, {}},
        folder{e::folder, {}}, link{e::link, {}}, lost{e::other, "Network path not found"};
    const std::string not_ours =
        "\"x.partial.mkv\" is there and encprep-run did not make it: move or rename it, then run "
        "enc.bat again";
    const struct {
        entry final_entry, partial_entry;
        job_start start;
        std::string why;
        // Every row leaves this true except the rows that say otherwise.
        bool ours = true; // the runner made the partial
    } cases[] = {
        {none, none, job_start::encode, ""},
        {none, file, job_start::encode_afresh, ""},
        {none, empty, job_start::encode_afresh, ""},
        {none, file, job_start::fail, not_ours, false},
        {none, empty, job_start::fail, not_ours, false},
        {file, file, job_start::skip, "", false},
        {file, none, job_start::skip, ""},
        {file, folder, job_start::skip, ""},
        {empty, none, job_start::fail,
         "an empty file has the output's name: delete it to encode the job"},
        {empty, file, job_start::fail,
         "an empty file has the output's name: delete it to encode the job"},
        {folder, file, job_start::fail, "a folder has the output's name"},
        {link, none, job_start::fail,
         "a link has the output's name: encprep-run writes no output through a link; remove it "
         "to encode the job"},
        {lost, none, job_start::fail,
         "the output's name cannot be looked up: Network path not found"},
        {none, folder, job_start::fail, "a folder has the name \"x.partial.mkv\""},
        {none, link, job_start::fail, "a link has the name \"x.partial.mkv\": move it away"},
        {none, lost, job_start::fail,
         "\"x.partial.mkv\" cannot be looked up: Network path not found"},
    };
    // With no final output, a missing partial means a plain encode. A partial the runner made,
    // empty or not, means encoding afresh. A partial it did not make fails the job. A final file
    // with content skips the job whatever the partial is. The reasons quote the partial name
    // passed in.
    for (const auto& c : cases) {
        const start_decision d =
            decide_start(c.final_entry, c.partial_entry, "x.partial.mkv", c.ours);
        // The kinds are streamed as integers so that a failure shows which pair of entries it was.
        EXPECT_EQ(d.start, c.start) << int(c.final_entry.kind) << " " << int(c.partial_entry.kind);
        EXPECT_EQ(d.why, c.why);
    }
}

TEST(RunOutputFolder, TheFolderAsTheNameGivesIt)
{
    // A name with no separator has no folder, given as "". A root keeps its separator ("Q:\\",
    // "/", and the share root "\\\\host\\share\\"), and a drive-relative name keeps "Q:". On Linux
    // a backslash is no separator, so "out\\film.mkv" has no folder either.
    const struct {
        const char* name;
        bool windows;
        const char* folder;
    } cases[] = {
        {"film.mkv", true, ""},
        {"Q:\\encoded\\film.mkv", true, "Q:\\encoded"},
        {"Q:\\film.mkv", true, "Q:\\"},
        {"Q:film.mkv", true, "Q:"},
        {"out/a b\\film.mkv", true, "out/a b"},
        {"\\\\host\\share\\film.mkv", true, "\\\\host\\share\\"},
        {"\\\\host\\share\\in\\film.mkv", true, "\\\\host\\share\\in"},
        {"/film.mkv", false, "/"},
        {"/srv/out/film.mkv", false, "/srv/out"},
        {"out\\film.mkv", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(output_folder(c.name, c.windows), c.folder) << c.name;

    // Only a folder passes. Anything else gives a reason that quotes the folder's name as given,
    // and a failed lookup adds the system's message.
    EXPECT_EQ(folder_problem({entry_kind::folder, {}}, "Q:\\encoded"), "");
    EXPECT_EQ(folder_problem({entry_kind::none, {}}, "Q:\\encoded"),
              "the output folder \"Q:\\encoded\" is not there");
    EXPECT_EQ(folder_problem({entry_kind::file, {}}, "out"), "the output folder \"out\" is a file");
    EXPECT_EQ(folder_problem({entry_kind::other, "The device is not ready"}, "E:\\"),
              "the output folder \"E:\\\" cannot be looked up: The device is not ready");
}

// A repeated output names the first job that has it, compared as the system
// compares names.
TEST(RunSameOutput, NamesTheFirstJobWithTheName)
{
    using names = std::vector<std::string_view>;
    using numbers = std::vector<std::uint64_t>;
    const names list{"E:\\a.mkv", "E:\\b.mkv", "e:/A.MKV", "E:\\a.mkv. ", "E:\\b.mkv", "E:\\c.mkv"};
    // 0 means no earlier job has the name; otherwise the number is the first such job, counted
    // from 1. On Windows "e:/A.MKV" matches job 1 through case and slash folding, "E:\\a.mkv. "
    // matches job 1 once its trailing dot and blank are dropped, and the second "E:\\b.mkv"
    // matches job 2. On Linux only that exact repeat matches.
    EXPECT_EQ(same_output_as(list, true), (numbers{0, 0, 1, 1, 2, 0}));
    EXPECT_EQ(same_output_as(list, false), (numbers{0, 0, 0, 0, 2, 0}));
    // On Windows the UTF-8 É and é fold together.
    EXPECT_EQ(same_output_as(names{"Caf\xC3\xA9.mkv", "CAF\xC3\x89.mkv"}, true), (numbers{0, 1}));
    // An ANSI (Windows-1252) list: its letters fold as Windows folds them.
    EXPECT_EQ(same_output_as(names{"E:\\Caf\xE9.mkv", "e:\\CAF\xC9.MKV"}, true), (numbers{0, 1}));
    // Linux does not fold case, so the Windows-1252 pair stays distinct.
    EXPECT_EQ(same_output_as(names{"Caf\xE9.mkv", "CAF\xC9.mkv"}, false), (numbers{0, 0}));
    EXPECT_EQ(same_output_as(names{}, true), numbers{});
    // Many of one name stay linear: each names the first.
    EXPECT_EQ(same_output_as(names(20000, "x.mkv"), false),
              [] {
                  numbers n(20000, 1);
                  n[0] = 0;
                  return n;
              }());
}

// The list's names, held as hashes: found as the system compares names.
TEST(RunNameSet, FindsEachNameInTheSystemsSpellings)
{
    const std::vector<std::string_view> names{"D:\\rec\\clip2.partial.mkv", "E:\\out\\a.mkv"};
    // The same names are set up once with Windows comparison and once with Linux comparison.
    const name_set on_windows = make_name_set(names, true), on_linux = make_name_set(names, false);
    // Windows comparison folds case and treats both slashes alike. Linux comparison needs the
    // bytes exactly.
    EXPECT_TRUE(may_hold(on_windows, "d:/REC/clip2.partial.mkv"));
    EXPECT_TRUE(may_hold(on_windows, "E:\\out\\a.mkv"));
    EXPECT_FALSE(may_hold(on_windows, "E:\\out\\a.partial.mkv"));
    EXPECT_TRUE(may_hold(on_linux, "E:\\out\\a.mkv"));
    EXPECT_FALSE(may_hold(on_linux, "e:\\out\\a.mkv"));
    // An empty set holds nothing.
    EXPECT_FALSE(may_hold(make_name_set({}, true), "a.mkv"));
    // A recording of an ANSI (Windows-1252) list named like an output's
    // partial in the other case.
    const name_set ansi =
        make_name_set({"D:\\rec\\CAF\xC9.PARTIAL.mkv", "D:\\rec\\Caf\xE9.mkv"}, true);
    // partial_name turns "Caf\xE9.mkv" into "Caf\xE9.partial.mkv", which folds to the recorded
    // "CAF\xC9.PARTIAL.mkv" on Windows.
    EXPECT_TRUE(may_hold(ansi, partial_name("D:\\rec\\Caf\xE9.mkv", true)));
    EXPECT_FALSE(may_hold(make_name_set({"CAF\xC9.partial.mkv"}, false),
                          partial_name("Caf\xE9.mkv", false)));
}

TEST(RunPartialJournal, OneNameALine)
{
    // Lines split at LF, a trailing CR is dropped, and empty lines give no name.
    EXPECT_EQ(partials_of("E:\\a b.partial.mkv\r\n\r\nx.partial\ny.partial"),
              (std::vector<std::string>{"E:\\a b.partial.mkv", "x.partial", "y.partial"}));
    EXPECT_EQ(partials_of(""), std::vector<std::string>{});
    // Cut by a power cut: NUL bytes where a line was, or glued to a name.
    using namespace std::string_literals;
    // The s suffix keeps the NULs inside the string. A line of NULs is dropped, and so is
    // "y.partial", whose line starts with NULs.
    EXPECT_EQ(partials_of("x.partial\n\0\0\0\n\0\0y.partial\r\nz.partial\n"s),
              (std::vector<std::string>{"x.partial", "z.partial"}));
}

TEST(RunBatchSet, TheLastSetOfTheName)
{
    // The last matching set wins. The rem line is passed over. Leading blanks, "@" and the case of
    // SET and of the name are allowed. "ENCODERS" is another name. In the quoted form the value
    // ends at the closing quote, so the blank after it is dropped.
    const std::string batch = "@echo off\r\n"
                              "set \"ENCODER=C:\\first.exe\"\r\n"
                              "rem set \"ENCODER=C:\\not this.exe\"\r\n"
                              "  @SET \"encoder=C:\\Users\\J\xC3\xBCrgen\\enc.exe\" \r\n"
                              "set ENCODERS=C:\\other.exe\r\n";
    EXPECT_EQ(batch_set_value(batch, "ENCODER"), "C:\\Users\\J\xC3\xBCrgen\\enc.exe");
    // Unquoted, the value runs to the line's end, blanks included.
    EXPECT_EQ(batch_set_value("set ENCODER=C:\\a b\\e.exe\n", "ENCODER"), "C:\\a b\\e.exe");
    // Only the outer quote pair of the quoted form is removed; quotes inside the value stay.
    EXPECT_EQ(batch_set_value("set \"ENCODER=\"C:\\x.exe\"\"\r\n", "ENCODER"), "\"C:\\x.exe\"");
    // A line that does not begin with set is not one, so nothing is found and the value is empty.
    EXPECT_EQ(batch_set_value("echo set ENCODER=x\r\n", "ENCODER"), "");
}

// A night ends with its count (perhaps then the shutdown) or a refusal;
// anything else last in enc.log is a night cut short.
TEST(RunLog, TellsANightCutShort)
{
    const struct {
        const char* tail;
        bool ended;
    } cases[] = {
        {"", true},
        {"2026-12-13 06:00:00 the night ends: Jobs done: 3, skipped: 0, failed: 0\r\n", true},
        {"...\n2026-12-13 06:00:00 shutdown in 5 minutes\n", true},
        // Its summary came first: the shutdown's failure is no cut.
        {"...\n2026-12-13 06:00:00 the shutdown could not be started\r\n", true},
        {"2026-12-13 06:00:00 no job ran: the list changed since encprep wrote enc.bat\n", true},
        {"2026-12-13 01:00:00 encprep-run starts 3 jobs of enc.bat\n", false},
        {"x\n2026-12-13 02:00:00 done: E:\\a.mkv\r\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(night_ended(c.tail), c.ended) << c.tail;
    // A shortcut is told by its .lnk extension, in any case.
    EXPECT_TRUE(is_shortcut("C:\\Users\\x\\Desktop\\Encoder.LNK"));
    EXPECT_FALSE(is_shortcut("C:\\enc\\encoder.exe"));
}

TEST(RunRename, TriesAgainForAWhileThenGivesUp)
{
    // rename_delay_ms(n) is the wait before try n, counted from 1, and 0 means give up.
    unsigned total = 0, attempt = 1;
    for (; rename_delay_ms(attempt) != 0; ++attempt) {
        // The waits never shrink.
        EXPECT_GE(rename_delay_ms(attempt), attempt == 1 ? 1u : rename_delay_ms(attempt - 1));
        total += rename_delay_ms(attempt);
    }
    // The waits before giving up add up to between 5 and 15 seconds.
    EXPECT_GE(total, 5000u);
    EXPECT_LE(total, 15000u);
    // The loop stops at the first 0, so tries 1 to 4 all wait.
    EXPECT_GE(attempt, 5u);
    EXPECT_EQ(rename_delay_ms(0), 0u);
}

TEST(RunEnd, SaysHowTheEncoderEnded)
{
    const struct {
        exit_info end;
        bool windows;
        const char* said;
    } cases[] = {
        {{true, 7, 0}, true, "the encoder ended with 7"},
        {{true, 0xC0000005u, 0}, true, "the encoder ended with -1073741819 (0xC0000005, it crashed)"},
        {{true, 0xC000013Au, 0}, true, "the encoder ended with -1073741510 (0xC000013A)"},
        {{true, 0xC0000005u, 0}, false, "the encoder ended with 3221225477"},
        {{true, 0, 11}, false, "the encoder was ended by signal 11"},
        {{false, 2, 0}, true, "the encoder could not be started (error 2)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe_end(c.end, c.windows), c.said);
}

TEST(RunTimeLeft, EstimatesFromTheJobsEncoded)
{
    // The arguments are seconds spent, jobs encoded and jobs left. With no job encoded or none
    // left there is no estimate.
    EXPECT_EQ(time_left(0, 0, 5), "");
    EXPECT_EQ(time_left(600, 2, 0), "");
    // 10 / 1 * 2 = 20 s is under a minute.
    EXPECT_EQ(time_left(10, 1, 2), "under a minute left");
    // 600 / 2 * 3 = 900 s is 15 min.
    EXPECT_EQ(time_left(600, 2, 3), "about 15 min left");
    // 3900 / 1 * 1 = 3900 s is 65 min, shown with the minutes as two digits.
    EXPECT_EQ(time_left(3900, 1, 1), "about 1 h 05 min left");
    // 3600 / 2 * 5 = 9000 s is 150 min.
    EXPECT_EQ(time_left(3600, 2, 5), "about 2 h 30 min left");
}

// The title counts the job that starts among those still to do: the last
// job of a night still has its own time left.
TEST(RunTitle, NamesTheJobAndTheTimeLeftWithIt)
{
    const struct {
        std::uint64_t index, total;
        double seconds;
        std::uint64_t encoded;
        const char* title;
    } cases[] = {
        {1, 5, 0, 0, "Job 1 of 5: film.mkv"},
        {3, 5, 1200, 2, "Job 3 of 5: film.mkv - about 30 min left"},
        {5, 5, 2400, 4, "Job 5 of 5: film.mkv - about 10 min left"},
        {2, 2, 7200, 1, "Job 2 of 2: film.mkv - about 2 h 00 min left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(job_title(c.index, c.total, "film.mkv", c.seconds, c.encoded), c.title);
}

TEST(RunWindow, ClosesWhenTheInterpreterRanTheBatchAlone)
{
    const struct {
        const char* line;
        bool closes;
    } cases[] = {
        {"C:\\Windows\\system32\\cmd.exe /c \"\"D:\\jobs\\enc.bat\" \"", true},
        {"cmd.exe /D /C enc.bat", true},
        {"\"C:\\Windows\\system32\\cmd.exe\" ", false},
        {"cmd.exe /k enc.bat", false},
        {"cmd.exe enc.bat /c", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(closes_window(c.line), c.closes) << c.line;
}

TEST(RunOptions, TheKitsLineAndItsJobLine)
{
    // The word before "--" is the batch, and the words after it are the encoder's command. The
    // encoder's path loses its blanks and pasted quotes, and placeholders are kept for
    // expand_command.
    const run_options night =
        parse_run_options({"D:\\jobs\\enc.bat", "--", " \"C:\\E\\x.exe\" ", "--video", "{video}",
                           "--output", "{output}"});
    EXPECT_EQ(night.error, "");
    EXPECT_EQ(night.batch, "D:\\jobs\\enc.bat");
    EXPECT_FALSE(night.one_job);
    EXPECT_EQ(night.command, (words{"C:\\E\\x.exe", "--video", "{video}", "--output", "{output}"}));

    const run_options one = parse_run_options(
        {"enc.bat", "--shutdown", "--job", "0.v.avs", "0.a.avs", "out.mkv", "--", "x", "{output}"});
    EXPECT_EQ(one.error, "");
    EXPECT_TRUE(one.one_job);
    EXPECT_TRUE(one.shutdown);
    EXPECT_EQ((words{one.job.video, one.job.audio, one.job.output}),
              (words{"0.v.avs", "0.a.avs", "out.mkv"}));
}

TEST(RunOptions, UsageErrors)
{
    const struct {
        words args;
        const char* error;
    } cases[] = {
        {{"--", "x", "{output}"}, "no batch file given"},
        {{"enc.bat"}, "no encoder given after --"},
        {{"enc.bat", "--"}, "no encoder given after --"},
        {{"enc.bat", "--", "\"\"", "{output}"}, "the encoder's name is empty"},
        {{"enc.bat", "--", "x", "--out", "{final}"},
         "the encoder's command has no {output}: it would write nowhere the runner knows of"},
        {{"enc.bat", "--job", "a", "b"},
         "--job needs the video script, the audio script and the output"},
        {{"enc.bat", "--bogus", "--", "x", "{output}"}, "unknown option --bogus"},
        {{"a.bat", "b.bat", "--", "x", "{output}"}, "more than one batch file: b.bat"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_run_options(c.args).error, c.error);
    // "/?" asks for help and "-V" for the version, with no batch or encoder given.
    EXPECT_TRUE(parse_run_options({"/?"}).help);
    EXPECT_TRUE(parse_run_options({"-V"}).version);
}

} // namespace
