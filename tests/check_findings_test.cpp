// encprep-check, one rule at a time: each row is the clean kit plus one
// change. A row names every finding the check must make (file, line, kind
// and a few words of the message), so a finding that goes missing, moves or
// appears is caught without pinning the whole wording; and encprep run in
// the same folder must end as the check foretold.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "batch.h"
#include "check.h"
#include "test_util.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {


// Clean under every rule: ASCII list, placeholders all used, a batch that
// leaves the job loop before its subroutine and passes the name quoted.
const files kit = {{"list", "inA\ttrimA\toutA\ninB\ttrimB\toutB\n"},
                   {"template.v.avs", "v __INFILE__ __TIMETRIM__ __OUTFILE__\n"},
                   {"template.a.avs", "a __INFILE__\n"},
                   {"template.bat", "@echo off\r\n__ENCFUNC__\r\ngoto :eof\r\n:ENCFUNC\r\n"
                                    "echo %1 %2 \"%~3\"\r\n"}};


// Every row that changes only the list comes through here, so the templates stay the kit's clean
// ones and any finding the row expects must come from the list it gives.
files with_list(const std::string& list) { return with(kit, "list", list); }

// A batch template that hands enc.bat to encprep-run, with `head` above the
// runner's line and `program` after its "--".
std::string runner_batch(const std::string& head, const std::string& program = "\"%ENCODER%\"")
{
    return head + "\"%~dp0encprep-run.exe\" \"%~f0\" -- " + program +
           " --video {video} --output {output} & exit /b\r\n__ENCFUNC__\r\nexit /b\r\n:ENCFUNC\r\n";
}

// A batch template whose first line is `head` and whose :ENCFUNC runs `body`.
files with_batch(const std::string& head, const std::string& body = "echo %1 %2 \"%~3\"")
{
    return with(kit, "template.bat",
                head + "\r\n__ENCFUNC__\r\ngoto :eof\r\n:ENCFUNC\r\n" + body + "\r\n");
}

// One list line per output name, with a plain input and trim.
std::string list_of_outputs(const std::vector<std::string>& outputs)
{
    // Output i lands on list line i+1, and its name starts at column 6, after the 5 bytes
    // "in\tt\t"; so a finding at the output's start names column 6, and one at the second
    // character of "a<b" names column 7.
    std::string list;
    for (const std::string& name : outputs)
        list += "in\tt\t" + name + "\n";
    return list;
}

// Unscoped, so the table rows can write a bare `warning` or `error`; parse_finding maps the words
// ": error: " and ": warning: " of the output onto these.
enum kind { warning, error };

// One expected finding. expect_findings matches it against the finding at the same position in the
// output, so the order of a row's wants must be the order the check prints them in; `words` need
// only occur somewhere in the message.
struct want {
    std::string file;
    std::uint64_t line; // 0: the finding names no line
    kind severity;
    std::string words;       // a part of the message
    std::uint64_t column = 0; // 0: not asserted
};

// One table row, filled by aggregate initialisation in field order; the defaulted fields let a row
// stop after its findings or summary, and a row that needs a late field (never_says) writes empty
// braces for those before it.
struct finding_case {
    // Becomes the parameter's name through case_name, so the test reads
    // Table/…/DirectoryNamedLikeAnOutput; googletest requires each name to be unique within the
    // table and made only of letters, digits and underscores.
    const char* name;
    // Each file is written into a new temporary folder, after "{folder}", "{FOLDER}" and "{path}"
    // in its bytes have been replaced; a file left out of the kit (through without) is simply
    // absent there.
    files given;
    // Empty means the check must print no finding at all, and then expect_findings also wants the
    // check's exit status to be 0 unless an error is listed.
    std::vector<want> findings;
    std::string summary_words = {}; // a part of the summary, if asserted
    // Directories made in the job folder after the files are written, so a row can put a folder
    // where a script or enc.bat would go.
    std::vector<std::string> dirs = {};
    std::map<std::string, std::string> links = {}; // name -> target, "{elsewhere}" replaced
    // Named pipes made with mkfifo, only on systems other than Windows; the Posix rows use them
    // where a regular file is expected.
    std::vector<std::string> fifos = {};
    std::map<std::string, std::string> hard_links = {}; // name -> a file of the folder, or "{elsewhere}"
    std::string never_says = {}; // words the output must not hold
};

// The same line, kind and words for every line from `first` to `last`.
std::vector<want> on_lines(std::uint64_t first, std::uint64_t last, kind severity,
                           const std::string& words)
{
    // The range is inclusive, so on_lines(1, 132, …) gives 132 wants; a `first` past `last` gives
    // none. Each want names the list and leaves the column unasserted.
    std::vector<want> out;
    for (std::uint64_t line = first; line <= last; ++line)
        out.push_back({"list", line, severity, words});
    return out;
}

// The 22 reserved device names: CON, PRN, AUX and NUL, and COM and LPT with digits 1 to 9 only, so
// COM10 and LPT are left out and NamesThatOnlyResembleDevices can expect no warning for them.
const std::vector<std::string> device_names = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

// Each device name bare, with an extension, in lower case, and with blanks
// or dots before the extension: all open the device.
std::vector<std::string> device_outputs()
{
    // Six spellings for each of the 22 names, 132 outputs in all, so EveryDeviceName expects a
    // "names a device" warning on every list line from 1 to 132.
    std::vector<std::string> out;
    for (const std::string& device : device_names) {
        std::string lower;
        // The byte is cast to unsigned char before std::tolower, since a negative char value is
        // outside what tolower accepts.
        for (char c : device)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const std::string& name :
             {device + ".mkv", device, "x\\" + lower + ".mkv", device + " .mkv",
              device + "  .tar.gz", device + "..mkv"})
            out.push_back(name);
    }
    return out;
}

// Builds UTF-16LE bytes with their byte order mark FF FE: each input byte is followed by a NUL,
// which gives the right code unit only for ASCII text, the only text the rows pass here.
std::string utf16le(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii)
        out += std::string{c, '\0'};
    return out;
}

const std::string bom = "\xEF\xBB\xBF";
const std::string cafe = "Caf\xC3\xA9.mkv"; // UTF-8

// The enc.bat a run writes from the kit.
const std::string kit_batch =
    "@echo off\r\ncall :ENCFUNC 000000.v.avs 000000.a.avs \"outA\"\r\n"
    "call :ENCFUNC 000001.v.avs 000001.a.avs \"outB\"\r\n\r\ngoto :eof\r\n:ENCFUNC\r\n"
    "echo %1 %2 \"%~3\"\r\n";

// A kit whose template.bat hands the jobs to encprep-run, and one list.
files runner_kit(const std::string& list, const std::string& head = "")
{
    return with(with(kit, "template.bat",
                     runner_batch(head + "set \"ENCODER=C:\\Enc\\enc.exe\"\r\n")),
                "list", list);
}

// How encprep-run where the check runs compares names: as Windows does, or
// byte for byte.
#ifdef _WIN32
constexpr bool windows_names = true;
#else
// Picks the wording and summaries the rows expect where encprep-run's comparison of output names
// differs between Windows and other systems: on Windows two names differing only in case count as
// one output, elsewhere as two.
constexpr bool windows_names = false;
#endif

// encprep-run fails the later of two jobs that Windows takes for one output;
// elsewhere it compares names byte for byte.
const std::string differing_in_case =
    windows_names ? "encprep-run fails this job (\"the same output as job 1\"); give each "
                    "line of the list an output of its own"
                  : "encprep-run there fails this job (\"the same output as job 1\"), and "
                    "here, where it compares names byte for byte, encodes both";

// Each row is written into a fresh folder, checked with --all --no-lookups, then run through
// encprep, by NamesEachFindingAndForetellsTheRun; the sections group the rows by what they vary.
const finding_case cases[] = {
    {"CleanKit", kit, {}, "list: 2 jobs, ASCII"},
    {"CleanRunnerKit", runner_kit("inA\ttrimA\toutA.mkv\ninB\ttrimB\toutB.mkv\n"), {},
     "0 errors, 0 warnings: a run would succeed"},

    // What lies in the folder besides the inputs.
    {"DirectoryNamedLikeAnOutput", kit, {{"000001.a.avs", 0, error, "a directory has this name"}},
     "", {"000001.a.avs"}},
    {"DirectoriesAlmostNamedLikeScripts", kit, {}, "",
     {"00000.v.avs", "0000000.v.avs", "0000001.a.avs", "000000.v.avs.bak", "000000.x.avs"}},
    {"ScriptsPastTheListInJobOrder", with(with(kit, "999999.v.avs", ""), "1000000.a.avs", ""),
     {{"999999.v.avs", 0, warning, "2 such scripts, 999999.v.avs to 1000000.a.avs"}}},
    {"BatchOfARunThatDidNotFinish", with(kit, "enc.bat", std::string(unfinished_batch)),
     {{"enc.bat", 0, warning, "ended before it finished; fix what the errors here say, then run "
                              "encprep again"}}},
    {"OtherBatchThatStartsLikeIt", with(kit, "enc.bat", "@echo off\r\nexit /b 1\r\n"),
     {{"enc.bat", 0, warning, "was written from another list or template.bat than these: run "
                              "now, it encodes the 0 jobs of that run, not what these give"}}},
    {"BatchOfARunThatDidNotFinishWithMore",
     with(kit, "enc.bat", std::string(unfinished_batch) + "call :ENCFUNC\r\n"),
     {{"enc.bat", 0, warning, "it encodes the 0 jobs of that run"}}},

    // The list against itself.
    {"OutputIsAnInputInAnotherCase", with_list("Clip.TS\tt\ta.mkv\nb.ts\tt\tCLIP.ts\n"),
     {{"list", 2, warning, "is the input file of line 1", 8}}},
    {"OutputsDifferingInCase", with_list("a\tt\tShow.mkv\nb\tt\tSHOW.MKV\n"),
     {{"list", 2, warning, "differs only in case from the output of line 1", 5}}},
    // A copy-pasted output: what tonight's template does with the later job.
    {"SameOutputWithABatchOfItsOwn", with_list("a\tt\tx.mkv\nb\tt\ty.mkv\nc\tt\tx.mkv\n"),
     {{"list", 3, warning, "\"x.mkv\" is also the output of line 1: the later encoding "
                           "overwrites the earlier", 5}},
     "0 errors, 1 warning: a run would succeed"},
    {"SameOutputWithTheRunner", runner_kit("a\tt\tx.mkv\nb\tt\ty.mkv\nc\tt\tx.mkv\n"),
     {{"list", 3, warning, "\"x.mkv\" is also the output of line 1: encprep-run fails this job "
                           "(\"the same output as job 1\"); give each line of the list an "
                           "output of its own", 5}},
     "0 errors, 1 warning: encprep would succeed, but enc.bat would fail 1 of 3 jobs (1 output "
     "is an earlier line's)"},
    {"OutputsDifferingInCaseWithTheRunner", runner_kit("a\tt\tShow.mkv\nb\tt\tSHOW.MKV.\n"),
     {{"list", 2, warning, "\"SHOW.MKV.\" differs only in case and trailing dots or blanks from "
                           "the output of line 1 (\"Show.mkv\"): Windows takes both for one "
                           "file, so " + differing_in_case, 5},
      {"list", 2, warning, "ends a name with a dot"}},
     windows_names ? "encprep would succeed, but enc.bat would fail 1 of 2 jobs (1 output is an "
                     "earlier line's)"
                   : "0 errors, 2 warnings: a run would succeed\n"},

    // encprep-run encodes to NAME.partial.EXT and fails a job whose partial
    // name is a name of the list.
    {"PartialNameIsAnotherLinesOutput",
     runner_kit("a\tt\tfilm.mkv\nb\tt\tfilm.partial.mkv\nc\tt\tother.mkv\n"),
     {{"list", 1, warning, "the partial name \"film.partial.mkv\" that encprep-run encodes this "
                           "output under is the output file of line 2: encprep-run fails this "
                           "job, and never removes or renames a file of the list; rename that "
                           "file or this output", 5}},
     "0 errors, 1 warning: encprep would succeed, but enc.bat would fail 1 of 3 jobs (1 partial "
     "name is a file of the list)"},
    {"PartialNameIsAnInput",
     runner_kit("D:\\rec\\clip.partial.ts\tt\tx.mkv\nin\tt\tD:\\rec\\clip.ts\n"
                "src.partial\tt\tsrc\n"),
     {{"list", 2, warning, "the partial name \"D:\\rec\\clip.partial.ts\" that encprep-run "
                           "encodes this output under is the input file of line 1", 6},
      {"list", 3, warning, "the partial name \"src.partial\" that encprep-run encodes this "
                           "output under is this line's input file", 15}},
     "fail 2 of 3 jobs (2 partial names are files of the list)"},
    {"PartialNameInAnotherCase", runner_kit("a\tt\tFilm.mkv\nb\tt\tFILM.PARTIAL.MKV\n"),
     windows_names ? std::vector<want>{{"list", 1, warning, "the partial name \"Film.partial.mkv\" "
                                                          "that encprep-run encodes this output "
                                                          "under is the output file of line 2"}}
                   : std::vector<want>{}},
    // A dot in a folder's name is no extension's.
    {"PartialNameOfAnOutputWithoutAnExtension",
     runner_kit("a\tt\tv.1/film\nb\tt\tv.1/film.partial\nc\tt\tv.partial.1/film\n"),
     {{"list", 1, warning, "the partial name \"v.1/film.partial\" that encprep-run encodes this "
                           "output under is the output file of line 2"}}},
    // Without encprep-run, no partial output is made.
    {"PartialNamesWithABatchOfItsOwn",
     with_list("a\tt\tfilm.mkv\nb\tt\tfilm.partial.mkv\nfilm.partial.mkv\tt\tc.mkv\n"),
     {{"list", 2, warning, "is the input file of line 3"}}},
    {"RunnersOwnFilesAsOutputs", runner_kit("a\tt\tenc.log\nb\tt\tENC.PARTIALS\nc\tt\tenc.logs\n"),
     {{"list", 1, warning, "\"enc.log\" is a file of the job folder that encprep-run writes (its "
                           "log, or its record of partial outputs): the encoder writes over it"},
      {"list", 2, warning, "\"ENC.PARTIALS\" is a file of the job folder that encprep-run "
                           "writes"}}},
    {"RunnersOwnFileNamesWithABatchOfItsOwn", with_list("a\tt\tenc.log\nb\tt\tenc.partials\n"),
     {}},

    // What encprep-run makes of ENCODER.
    {"ShortcutReplacedByTheProgram",
     runner_kit("a\tt\tx.mkv\n", "set \"ENCODER=C:\\Enc\\Enc.lnk. \"\r\n"),
     {}, "0 errors, 0 warnings: a run would succeed"},
    {"ShortcutSetLast",
     with(runner_kit("a\tt\tx.mkv\n"), "template.bat",
          runner_batch("set \"ENCODER=C:\\Enc\\enc.exe\"\r\nset ENCODER=C:\\Enc\\Enc.lnk. \r\n")),
     {{"template.bat", 2, warning, "the encoder \"C:\\Enc\\Enc.lnk.\" that ENCODER names is a "
                                   "shortcut (.lnk), not the program"}},
     "0 errors, 1 warning: encprep would succeed, but enc.bat would run no job: encprep-run "
     "refuses a shortcut (.lnk) as the encoder"},
    {"ShortcutAfterTheRunnersDashes",
     with(kit, "template.bat", runner_batch("", "\"C:\\Links\\encoder.LNK\"")),
     {{"template.bat", 1, warning, "the encoder \"C:\\Links\\encoder.LNK\" is a shortcut"}},
     "enc.bat would run no job"},
    // encprep-run reads %ENCODER% from enc.bat's own bytes: no code page garbles it.
    {"Utf8EncoderWithTheRunner",
     with(kit, "template.bat", runner_batch("set \"ENCODER=C:\\J\xC3\xBCrgen\\enc.exe\"\r\n")), {}},
    {"Utf8TextBesideTheRunnersEncoder",
     with(kit, "template.bat",
          runner_batch("set \"ENCODER=C:\\J\xC3\xBCrgen\\enc.exe\"\r\necho Caf\xC3\xA9\r\n")),
     {{"template.bat", 2, warning, "holds UTF-8 text, but template.bat does not switch"}}},
    {"Utf8EncoderAfterTheRunnersDashes",
     with(kit, "template.bat", runner_batch("", "\"C:\\J\xC3\xBCrgen\\enc.exe\"")),
     {{"template.bat", 1, warning, "holds UTF-8 text, but template.bat does not switch"}}},

    {"EmptyCellAmongTheFirstThree", with_list("a\tb\tc\tx\ty\nd\t\te\tf\tz\n"),
     {{"list", 2, warning, "has an empty cell"}}},
    {"EmptyCellPastTheThird", with_list("a\tb\tc\tx\ty\nd\te\tf\t\tz\n"), {}},

    // Output names as Windows takes them.
    {"EveryDeviceName", with_list(list_of_outputs(device_outputs())),
     on_lines(1, device_outputs().size(), warning, "names a device")},
    {"NamesThatOnlyResembleDevices",
     with_list(list_of_outputs({"CONSOLE.mkv", "COM10.mkv", "NULL.mkv", "AUX1.mkv", "my con.mkv",
                                "LPT.mkv", "conx"})),
     {}},
    {"EveryForbiddenCharacter",
     with_list(list_of_outputs({"a<b", "a>b", "a|b", "a?b", "a*b", "a\x01" "b", "a\x1F" "b"})),
     {{"list", 1, warning, "holds '<'", 7},
      {"list", 2, warning, "holds '>'", 7},
      {"list", 3, warning, "holds '|'", 7},
      {"list", 4, warning, "holds '?'", 7},
      {"list", 5, warning, "holds '*'", 7},
      {"list", 6, warning, "control character (byte 1)", 7},
      {"list", 7, warning, "control character (byte 31)", 7}}},
    {"ColonPastTheDriveLetter", with_list(list_of_outputs({"C:\\a:b.mkv", "ab:c", "C:x.mkv"})),
     {{"list", 1, warning, "holds ':' past the drive letter", 10},
      {"list", 2, warning, "holds ':' past the drive letter", 8}}},
    {"TrailingDotsAndBlanksInEveryPart",
     with_list(list_of_outputs({"dir.\\x.mkv", "dir \\x.mkv", "x.mkv.", "x.mkv "})),
     {{"list", 1, warning, "ends a name with a dot", 9},
      {"list", 2, warning, "differs only in trailing dots or blanks from the output of line 1", 6},
      {"list", 2, warning, "ends a name with a space", 9},
      {"list", 3, warning, "ends a name with a dot", 11},
      {"list", 4, warning, "\"x.mkv \" differs only in trailing dots or blanks from the output "
                           "of line 3 (\"x.mkv.\")", 6},
      {"list", 4, warning, "ends a name with a space", 11}}},
    {"DotSegmentsAreNoTrailingDots",
     with_list(list_of_outputs({"..\\out.mkv", ".\\a.b.mkv", "C:\\x\\..\\y.mkv", "../z.mkv"})), {}},
    {"ExtendedLengthPathsTakeNamesLiterally",
     with_list(list_of_outputs({"\\\\?\\C:\\con.mkv", "\\\\?\\C:\\x.", "\\\\?\\C:\\a*b.mkv",
                                "\\\\?\\C:\\a:b.mkv", "\\\\?\\UNC\\server\\share\\x.mkv"})),
     {{"list", 3, warning, "holds '*'", 14}, {"list", 4, warning, "holds ':'", 14}}},

    // Code pages: the list's bytes against what template.bat switches to.
    {"EightBitListWithoutChcp", with_list("in\tt\tCaf\xE9.mkv\nin\tt\tb.mkv\n"),
     {{"list", 1, warning, "8-bit (ANSI) code page such as Windows-1252, and template.bat sets "
                           "no code page", 6}},
     "list: 2 jobs, an 8-bit code page"},
    {"EightBitListWhereTheBatchOnlyPutsTheCodePageBack",
     with(with(kit, "template.bat",
               "@echo off\r\nfor /f \"tokens=2 delims=:.\" %%p in ('chcp') do set \"cp=%%p\"\r\n"
               "call :jobs\r\nchcp %cp% >nul\r\ngoto :eof\r\n:jobs\r\n__ENCFUNC__\r\nexit /b\r\n"
               ":ENCFUNC\r\necho %3\r\n"),
          "list", "in\tt\tCaf\xE9.mkv\n"),
     {{"list", 1, warning, "template.bat sets no code page", 6}}},
    {"EightBitListWithAnotherChcp",
     with(with_batch("chcp 1252 >nul"), "list", "in\tt\tCaf\xE9.mkv\nin\tt\tb.mkv\n"), {}},
    {"EightBitListWithChcp65001", with(with_batch("chcp 65001 >nul"), "list", "in\tt\tCaf\xE9.mkv\n"),
     {{"list", 1, warning, "8-bit code page"}}},
    {"Utf8NamesWithoutChcpSaidOnce",
     with_list(list_of_outputs({"a.mkv", cafe, "Cr\xC3\xA8me.mkv", "\xC3\x89t\xC3\xA9.mkv"})),
     {{"list", 2, warning, "does not switch the console to UTF-8", 6}}},
    {"ChcpInCapitals", with(with_batch("CHCP 65001 >NUL"), "list", list_of_outputs({cafe})), {}},
    {"ChcpBehindAnAt", with(with_batch("@chcp 65001>nul"), "list", list_of_outputs({cafe})), {}},
    {"ChcpInARemComment", with(with_batch("rem chcp 65001 >nul"), "list", list_of_outputs({cafe})),
     {{"list", 1, warning, "does not switch the console to UTF-8"}}},
    {"ChcpInAnAtRemComment",
     with(with_batch("@REM chcp 65001 >nul"), "list", list_of_outputs({cafe})),
     {{"list", 1, warning, "does not switch the console to UTF-8"}}},
    {"ChcpInADoubleColonComment",
     with(with_batch(":: chcp 65001 >nul"), "list", list_of_outputs({cafe})),
     {{"list", 1, warning, "does not switch the console to UTF-8"}}},

    // What the command interpreter does to a name on its way to :ENCFUNC.
    {"BangWithoutDelayedExpansion", with_list(list_of_outputs({"Wow!.mkv"})), {}},
    {"BangWithDelayedExpansionBehindAnAt",
     with(with_batch("@setlocal enabledelayedexpansion"), "list", list_of_outputs({"Wow!.mkv"})),
     {{"list", 1, warning, "enables delayed expansion (on its line 1)", 9}}},
    {"BangWithDelayedExpansionAfterACommandStartingWithRem",
     with(with_batch("remark.cmd & setlocal EnableDelayedExpansion"), "list",
          list_of_outputs({"Wow!.mkv"})),
     {{"list", 1, warning, "enables delayed expansion"}}},
    {"BangWithDelayedExpansionInARemark",
     with(with_batch("rem setlocal EnableDelayedExpansion"), "list", list_of_outputs({"Wow!.mkv"})),
     {}},
    {"BangWithDelayedExpansionInADoubleColonComment",
     with(with_batch(":: setlocal EnableDelayedExpansion"), "list", list_of_outputs({"Wow!.mkv"})),
     {}},
    {"EveryOperatorWhereTheNameGoesUnquoted",
     with(with_batch("@echo off", "echo %~n3"), "list",
          list_of_outputs({"a&b", "a|b", "a<b", "a>b", "a^b"})),
     {{"list", 1, warning, "holds '&', and template.bat uses %~n3 outside double quotes", 7},
      {"list", 2, warning, "holds '|', which Windows does not allow", 7},
      {"list", 2, warning, "holds '|', and template.bat uses %~n3 outside double quotes", 7},
      {"list", 3, warning, "holds '<', which Windows does not allow", 7},
      {"list", 3, warning, "holds '<', and template.bat uses %~n3 outside double quotes", 7},
      {"list", 4, warning, "holds '>', which Windows does not allow", 7},
      {"list", 4, warning, "holds '>', and template.bat uses %~n3 outside double quotes", 7},
      {"list", 5, warning, "holds '^'", 7},
      {"template.bat", 5, warning, "%~n3 outside double quotes takes the quotes off", 6}}},
    {"OperatorsWhereTheNameStaysQuoted", with_list(list_of_outputs({"Tom & Jerry.mkv"})), {}},
    {"CaretAndPercentWhereTheBatchReadsTheNameFromTheScript",
     with(with(with_batch("@echo off",
                          "for /f \"usebackq tokens=1,* delims=:\" %%a in (\"%~1\") do if "
                          "\"%%a\"==\"# output\" set \"out=%%b\""),
               "template.v.avs", "# output: __OUTFILE__\r\nv __INFILE__ __TIMETRIM__\r\n"),
          "list", list_of_outputs({"Ep ^1 100%.mkv"})),
     {}},
    {"PercentWhereTheBatchDoesNotReadTheScriptsName",
     with(with(kit, "template.v.avs", "# output: __OUTFILE__\r\nv __INFILE__ __TIMETRIM__\r\n"),
          "list", list_of_outputs({"100%.mkv"})),
     {{"list", 1, warning, "holds '%'", 9}}},
    {"CaretAndPercentWhereTheScriptDoesNotCarryTheName",
     with(with_batch("@echo off",
                     "for /f \"usebackq tokens=1,* delims=:\" %%a in (\"%~1\") do if "
                     "\"%%a\"==\"# output\" set \"out=%%b\""),
          "list", list_of_outputs({"Ep ^1 100%.mkv"})),
     {{"list", 1, warning, "holds '^'", 9}, {"list", 1, warning, "holds '%'", 15}}},

    // The line that hands enc.bat to encprep-run.
    {"RunnerWithoutAnEncoder",
     with(kit, "template.bat",
          "\"%~dp0encprep-run.exe\" \"%~f0\" --output {output} & exit /b\r\n__ENCFUNC__\r\n"
          "exit /b\r\n:ENCFUNC\r\n"),
     {{"template.bat", 1, warning, "the line that starts encprep-run names no encoder after "
                                   "\"--\": encprep-run runs no job without an encoder"}},
     "but enc.bat would fail every job: encprep-run is given no encoder"},
    {"RunnerWithAnEncoderSetNowhere", with(kit, "template.bat", runner_batch("@echo off\r\n")),
     {{"template.bat", 2, warning, "runs %ENCODER%, which template.bat sets nowhere"}}},
    {"RunnerWithAnEncoderSetToNothing",
     with(kit, "template.bat", runner_batch("set \"ENCODER=\"\r\n")),
     {{"template.bat", 2, warning, "runs %ENCODER%, which line 1 sets to nothing"}}},
    {"RunnerCalledWithItsEncoder",
     with(kit, "template.bat", runner_batch("", "\"C:\\Program Files\\Enc\\enc.exe\"")), {},
     "0 errors, 0 warnings: a run would succeed"},
    // Called, and with the variable in another case (cmd's variables ignore
    // it): still the runner's line.
    // A runner line that ends enc.bat: what follows the jobs never runs.
    // The kit's jumps past the call lines to the lines after the jobs.
    {"LineAfterTheJobsBehindARunnerThatEnds",
     with(kit, "template.bat",
          "@echo off\r\n\"%~dp0encprep-run.exe\" \"%~f0\" -- \"C:\\Enc\\enc.exe\" --video {video} "
          "--output {output} & if errorlevel 1 (exit /b 1) else exit /b 0\r\n__ENCFUNC__\r\n"
          "rem a note\r\nshutdown /s /t 60\r\nexit /b\r\n:ENCFUNC\r\necho %3\r\n"),
     {{"template.bat", 5, warning, "never runs: the line that starts encprep-run (line 2) ends "
                                   "enc.bat first"}}},
    // No :ENCFUNC below the call lines: down to the last line, none runs.
    {"LastLinesBehindARunnerThatEndsWithNoLabel",
     with(kit, "template.bat",
          "@echo off\r\n\"%~dp0encprep-run.exe\" \"%~f0\" -- \"C:\\Enc\\enc.exe\" --video {video} "
          "--output {output} & exit /b\r\n__ENCFUNC__\r\necho the jobs are done\r\n"
          "shutdown /s /t 60"),
     {{"template.bat", 0, warning, "defines no :ENCFUNC label: encprep-run runs the night"},
      {"template.bat", 4, warning, "never runs: the line that starts encprep-run (line 2) ends "
                                   "enc.bat first"},
      {"template.bat", 5, warning, "never runs: the line that starts encprep-run (line 2) ends "
                                   "enc.bat first"}}},
    {"LineAfterTheJobsBehindTheKitsRunner",
     with(kit, "template.bat",
          "@echo off\r\n\"%~dp0encprep-run.exe\" \"%~f0\" -- \"C:\\Enc\\enc.exe\" --video {video} "
          "--output {output} & if errorlevel 2 (exit /b 2) else if errorlevel 1 (set \"S=1\" & "
          "goto AFTER_JOBS) else (set \"S=0\" & goto AFTER_JOBS)\r\n__ENCFUNC__\r\n:AFTER_JOBS\r\nshutdown /s /t 60\r\nexit /b %S%\r\n"
          ":ENCFUNC\r\necho %3\r\n"),
     {}},
    {"LineBetweenTheJobsAndTheKitsLabel",
     with(kit, "template.bat",
          "@echo off\r\n\"%~dp0encprep-run.exe\" \"%~f0\" -- \"C:\\Enc\\enc.exe\" --video {video} "
          "--output {output} & if errorlevel 1 (goto :after_jobs) else goto AFTER_JOBS\r\n"
          "__ENCFUNC__\r\nrem a note\r\necho the jobs are done\r\n:AFTER_JOBS\r\n"
          "shutdown /s /t 60\r\nexit /b\r\n:ENCFUNC\r\necho %3\r\n"),
     {{"template.bat", 5, warning, "never runs: the line that starts encprep-run (line 2) goes "
                                   "on at :after_jobs, below it; move this line below that "
                                   "label"}}},
    {"CalledRunnerWithoutAnOutput",
     with(kit, "template.bat",
          "@echo off\r\ncall \"%~dp0encprep-run.exe\" \"%~f0\" -- \"C:\\Enc\\enc.exe\" "
          "--video {video} & exit /b\r\n__ENCFUNC__\r\nexit /b\r\n:ENCFUNC\r\n"),
     {{"template.bat", 2, warning, "the line that starts encprep-run has no {output}"}},
     "but enc.bat would fail every job: encprep-run is given no {output}"},
    {"CalledRunnerWithAnEncoderInMixedCaseSetNowhere",
     with(kit, "template.bat", runner_batch("@echo off\r\ncall ", "\"%Encoder%\"")),
     {{"template.bat", 2, warning, "runs %ENCODER%, which template.bat sets nowhere"}},
     "but enc.bat would fail every job: encprep-run is given no encoder"},
    {"RunnerOnlyNamedInAnEcho",
     with(kit, "template.bat",
          "@echo off\r\necho see encprep-run --help\r\n__ENCFUNC__\r\ngoto :eof\r\n:ENCFUNC\r\n"
          "echo %1 %2 \"%~3\"\r\n"),
     {}},

    // Placeholders and the marker, each of them.
    {"EveryPlaceholderInTheBatchTemplate",
     with_batch("echo __INFILE__", "echo __OUTFILE__ & echo __TIMETRIM__"),
     {{"template.bat", 1, warning, "\"__INFILE__\" is not replaced", 6},
      {"template.bat", 5, warning, "\"__OUTFILE__\" is not replaced", 6},
      {"template.bat", 5, warning, "\"__TIMETRIM__\" is not replaced", 25}}},
    {"EveryPlaceholderMistyped",
     with(kit, "template.v.avs", "v __INFILE_ __TIMETRIM_ _OUTFILE__ __timetrim__\n"),
     {{"template.v.avs", 0, warning, "holds none of __INFILE__, __OUTFILE__, __TIMETRIM__"},
      {"template.v.avs", 1, warning, "\"__INFILE_\" looks like a placeholder", 3},
      {"template.v.avs", 1, warning, "\"__TIMETRIM_\" looks like a placeholder", 13},
      {"template.v.avs", 1, warning, "\"_OUTFILE__\" looks like a placeholder", 25},
      {"template.v.avs", 1, warning, "\"__timetrim__\" looks like a placeholder", 36}}},

    // Encodings of the templates, and lengths in bytes where the text is not UTF-8.
    {"Utf16BatchTemplateIsNoUtf8WithBom",
     with(kit, "template.bat", utf16le("@echo off\r\n__ENCFUNC__\r\n:ENCFUNC\r\n")),
     {{"template.bat", 0, warning, "holds no __ENCFUNC__ marker"},
      {"template.bat", 0, warning, "defines no :ENCFUNC label"},
      {"template.bat", 1, warning, "is UTF-16", 1},
      {"template.bat", 1, warning, "a NUL byte ends the template", 4}}},
    {"Utf16ListWithoutALineEnd", with_list("\xFF\xFEi\0n\0\t\0t\0\t\0o\0"s),
     {{"list", 1, warning, "is UTF-16", 1}},
     "0 errors, 1 warning: encprep would succeed, but enc.bat would fail every job: the list is "
     "UTF-16, which cuts every name short"},
    {"Utf8BatchTemplateWithBom", with(kit, "template.bat", bom + kit.at("template.bat")),
     {{"template.bat", 1, warning, "UTF-8 byte order mark", 1}}},
    {"EightBitColumnsCountBytes", with_list("in\t\xA9\xA9\tx%.mkv\n"),
     {{"list", 1, warning, "holds '%'", 8}}},
    {"Utf8ColumnsCountCharacters", with_list("in\t\xC2\xA9\xC2\xA9\tx%.mkv\n"),
     {{"list", 1, warning, "holds '%'", 8}}},

    // How the batch template takes the output name, and where it goes.
    {"OutputNameQuotedTwice", with_batch("@echo off", "encoder %1 %2 \"%3\""),
     {{"template.bat", 5, warning, "\"%3\" puts quotes around a name that arrives in quotes", 16}}},
    {"OutputNameUnquoted", with_batch("@echo off", "encoder %1 %2 %~3"),
     {{"template.bat", 5, warning, "%~3 outside double quotes takes the quotes off", 15}}},
    {"OutputNameAsItArrives", with_batch("@echo off", "encoder %1 %2 %3 --log \"%%3.log\""), {}},
    {"ExitWithoutSlashBInTheSubroutine",
     with_batch("@echo off", "encoder %1 %2 %3\r\nif errorlevel 1 exit /b 1\r\nif errorlevel 2 exit 2"),
     {{"template.bat", 7, warning, "\"exit\" without /b in :ENCFUNC ends enc.bat itself"}}},
    {"PauseInTheSubroutine", with_batch("@echo off", "encoder %1 %2 %3 & pause"),
     {{"template.bat", 5, warning, "\"pause\" in :ENCFUNC waits for a key after every job"}}},
    // Reached behind a condition, in brackets, after a comment line.
    {"PauseReachedBehindConditions",
     with_batch("@echo off", "encoder %1 %2 %3\r\nif errorlevel 1 (pause)\r\nif errorlevel 2 pause\r\n"
                             "if not exist %3 pause\r\n:: the encoder failed\r\n"
                             "if /i \"%~x3\"==\".mkv\" (echo mkv) else (pause)"),
     {{"template.bat", 6, warning, "\"pause\" in :ENCFUNC"},
      {"template.bat", 7, warning, "\"pause\" in :ENCFUNC"},
      {"template.bat", 8, warning, "\"pause\" in :ENCFUNC"},
      {"template.bat", 10, warning, "\"pause\" in :ENCFUNC"}}},
    {"ExitReachedBehindConditions",
     with_batch("@echo off", "encoder %1 %2 %3\r\nif errorlevel 1 (exit)\r\nif not exist %3 exit 1\r\n"
                             ":: the encoder failed\r\nif errorlevel 1 (echo failed) else (exit)"),
     {{"template.bat", 6, warning, "\"exit\" without /b"},
      {"template.bat", 7, warning, "\"exit\" without /b"},
      {"template.bat", 9, warning, "\"exit\" without /b"}}},
    {"PauseAndExitAfterTheJobs",
     with(kit, "template.bat", "@echo off\r\n__ENCFUNC__\r\npause\r\nexit\r\n:ENCFUNC\r\necho %3\r\n"), {}},
    {"NothingLeavesBeforeTheSubroutine",
     with(kit, "template.bat", "@echo off\r\n__ENCFUNC__\r\n:ENCFUNC\r\necho %3\r\n"),
     {{"template.bat", 3, warning, "runs on into :ENCFUNC and calls it once more"}}},
    {"OnlyAConditionalGotoBeforeTheSubroutine",
     with(kit, "template.bat",
          "@echo off\r\n__ENCFUNC__\r\nif exist x goto :eof\r\n:ENCFUNC\r\necho %3\r\n"),
     {{"template.bat", 4, warning, "runs on into :ENCFUNC"}}},
    {"SubroutineAboveTheCallLines",
     with(kit, "template.bat", ":ENCFUNC\r\necho %3\r\ngoto :eof\r\n__ENCFUNC__\r\n"),
     {{"template.bat", 1, warning, "runs into :ENCFUNC before the first call line"}}},
    {"SubroutineAboveTheCallLinesJumpedOver",
     with(kit, "template.bat",
          "@echo off\r\ngoto jobs\r\n:ENCFUNC\r\necho %3\r\ngoto :eof\r\n:jobs\r\n__ENCFUNC__\r\n"),
     {}},
    {"ChcpBelowTheCallLines",
     with(with(kit, "template.bat",
               "@echo off\r\n__ENCFUNC__\r\nchcp 65001 >nul\r\ngoto :eof\r\n:ENCFUNC\r\necho %3\r\n"),
          "list", list_of_outputs({cafe})),
     {{"list", 1, warning, "does not switch the console to UTF-8"},
      {"template.bat", 3, warning, "chcp 65001 below the call lines switches too late"}}},
    {"ChcpInTheSubroutine",
     with(with_batch("@echo off", "chcp 65001 >nul\r\necho %3"), "list", list_of_outputs({cafe})),
     {{"list", 1, warning, "does not switch the console to UTF-8"},
      {"template.bat", 5, warning, "chcp 65001 in :ENCFUNC switches too late"}}},
    {"ChcpInASubroutineAboveTheCallLines",
     with(with(kit, "template.bat",
               "@echo off\r\ngoto jobs\r\n:ENCFUNC\r\nchcp 65001 >nul\r\necho %3\r\ngoto :eof\r\n"
               ":jobs\r\n__ENCFUNC__\r\n"),
          "list", list_of_outputs({cafe})),
     {{"list", 1, warning, "does not switch the console to UTF-8"},
      {"template.bat", 4, warning, "chcp 65001 in :ENCFUNC switches too late"}}},
    {"Utf8TextInComments",
     with_batch("rem Encoder: C:\\Enc\xC3\xB6" "der\r\n:: Caf\xC3\xA9\r\n@rem \xC3\x89t\xC3\xA9"), {}},
    {"Utf8TextBeforeChcp",
     with_batch("set \"ENCODER=C:\\Enc\xC3\xB6" "der\\enc.exe\"\r\nchcp 65001 >nul"),
     {{"template.bat", 1, warning, "holds UTF-8 text before chcp 65001 (line 2)"}}},
    {"Utf8TextWithoutChcp", with_batch("set \"ENCODER=C:\\Enc\xC3\xB6" "der\\enc.exe\""),
     {{"template.bat", 1, warning, "holds UTF-8 text, but template.bat does not switch"}}},
    {"EightBitTextAfterChcp",
     with_batch("chcp 65001 >nul\r\nset \"ENCODER=C:\\Enc\xF6" "der\\enc.exe\""),
     {{"template.bat", 2, warning, "holds 8-bit (ANSI) text after chcp 65001 (line 1)"}}},
    {"BatchTemplateWithLfLineEnds",
     with(kit, "template.bat", "@echo off\n__ENCFUNC__\ngoto :eof\n:ENCFUNC\necho %1 %2 %3\n"),
     {{"template.bat", 1, warning, "ends in LF alone (5 such lines)"}}},
    {"Utf16ScriptTemplate", with(kit, "template.v.avs", utf16le("v __INFILE__ __OUTFILE__\r\n")),
     {{"template.v.avs", 0, warning, "is UTF-16"}}},

    // The list as spreadsheets and editors save it.
    {"CommaSeparatedList", with_list("in.ts,Trim(0, 10),out.mkv\n"),
     {{"list", 1, warning, "separates its cells with ',', not TABs, as a spreadsheet's CSV export "
                           "does: save it from the spreadsheet as \"Text (Tab delimited)\", open "
                           "that file in Notepad, Replace \" with nothing"},
      {"list", 1, error, "fewer than three fields"}}},
    {"SemicolonSeparatedListEveryLineNamed", with_list("in.ts;t;out.mkv\nin.ts;t;b.mkv\n"),
     {{"list", 1, warning, "separates its cells with ';', not TABs"},
      {"list", 1, error, "fewer than three fields"},
      {"list", 2, warning, "separates its cells with ';', not TABs"},
      {"list", 2, error, "fewer than three fields"}},
     "list: invalid (2 lines of 2); warnings on its lines show once it is valid"},
    {"EveryInvalidLineNamed", with_list("a\tb\tc\n\nx\ty\na\tb\tc\n\tq\tr\n"),
     {{"list", 2, error, "empty line"},
      {"list", 3, error, "fewer than three fields", 4},
      {"list", 5, error, "line starts with a TAB", 1}},
     "list: invalid (3 lines of 5)"},
    // The quotes make the line invalid: the recipe comes with the error.
    {"QuotedCellsOfASpreadsheet", with_list("\"in.ts\"\tt\t\"out.mkv\"\n"),
     {{"list", 1, warning, "a cell stands in double quotes, as a spreadsheet writes one: encprep "
                           "takes no quoting; save it from the spreadsheet as \"Text (Tab "
                           "delimited)\"", 1},
      {"list", 1, error, "output file holds '\"'", 11}}},
    {"RowOfTabsOnly", with_list("in\tt\tout\n\t\t\n"),
     {{"list", 2, warning, "holds nothing but TABs, as a spreadsheet saves an empty row"},
      {"list", 2, error, "line starts with a TAB"}}},
    {"TrimAndOutputSwapped", with_list("in.ts\tout.mkv\tTrim(0, 100)\n"),
     {{"list", 1, warning, "the trim value \"out.mkv\" and the output file \"Trim(0, 100)\" look "
                           "swapped", 7}}},
    {"TrimInTheOutputColumn", with_list("in.ts\tx\tTrim(0,100)\n"),
     {{"list", 1, warning, "output file \"Trim(0,100)\" looks like a trim value", 9}}},
    {"OutputNameInTheTrimColumn", with_list("in.ts\tout.mkv\tpart two\n"),
     {{"list", 1, warning, "trim value \"out.mkv\" looks like a file name", 7}}},
    {"FourLetterExtensionsInTheTrimColumn",
     with_list("in.ts\tout.webm\tpart two\nin.ts\tout.m2ts\tpart three\n"),
     {{"list", 1, warning, "trim value \"out.webm\" looks like a file name", 7},
      {"list", 2, warning, "trim value \"out.m2ts\" looks like a file name", 7}}},
    {"ColumnHeaderOfAOneJobExport",
     with_list("Input\tTrim\tOutput\nD:\\rec\\a.ts\tTrim(0,10)\tE:\\out\\a.mkv\n"),
     {{"list", 1, warning, "looks like a column header"}}},
    {"FirstJobWithABareOutputNameIsNoHeader",
     with_list("D:\\rec\\a.ts\tTrim(0,10)\tShow\nD:\\rec\\b.ts\tTrim(0,10)\tE:\\out\\b.mkv\n"), {}},
    {"OneCommaIsNoCsvExport", with_list("in.ts Trim(0, 10) out.mkv\n"),
     {{"list", 1, error, "fewer than three fields"}}},
    {"TrimOfBareNumbersInTwoCells", with_list("rec\\a.ts\t0\t100\tout\\a.mkv\n"),
     {{"list", 1, warning, "the trim value is split over two cells (\"0\" and \"100\"), as a "
                           "spreadsheet splits a cell at its comma, so the output file is \"100\"", 10}}},
    {"NumbersBeforeANoteAreNoSplitTrim", with_list("a.ts\t0\tb.mkv\t100\tnote\n"), {}},
    {"OutputThatIsOnlyANumber", with_list("rec\\a.ts\t0\t100\n"),
     {{"list", 1, warning, "output file \"100\" is only a number, like a trim value", 12}}},
    {"NamesEndingInASeparatorAreFolders",
     with_list("rec\\\tt\tout\\\nrec/\tt\tD:\\new/\nrec\\a.ts\tt\tC:\\\n"),
     {{"list", 1, warning, "input file \"rec\\\" ends in '\\', so it names a folder, not a file", 1},
      {"list", 1, warning, "output file \"out\\\" ends in '\\', so it names a folder, not a file: "
                           "the encoder cannot write a file in its place", 8},
      {"list", 2, warning, "input file \"rec/\" ends in '/'", 1},
      {"list", 2, warning, "output file \"D:\\new/\" ends in '/'", 8},
      {"list", 3, warning, "output file \"C:\\\" ends in '\\'", 12}}},
    {"TrimSplitOverTwoCells", with_list("in.ts\tTrim(0\t 100)\tout.mkv\n"),
     {{"list", 1, warning, "the trim value is split over two cells (\"Trim(0\" and \" 100)\")", 7},
      {"list", 1, warning, "output file starts with a space", 14}}},
    {"LinesInTwoEncodings", with_list("in\tt\tCaf\xC3\xA9.mkv\nin\tt\tCaf\xE9.mkv\n"),
     {{"list", 1, warning, "8-bit (ANSI) code page such as Windows-1252", 6},
      {"list", 2, warning, "is in an 8-bit (ANSI) code page, but line 1 is UTF-8"}}},
    {"LettersLostToQuestionMarks",
     with_list(list_of_outputs({"Pok?mon.mkv", "???.mkv", "What?.mkv"})),
     {{"list", 1, warning, "holds '?' where a letter belongs: Notepad saved the list as ANSI", 9},
      {"list", 2, warning, "holds '?' where a letter belongs", 6},
      {"list", 3, warning, "holds '?', which Windows does not allow", 10}}},

    // One file on Windows, spelled in two ways.
    {"OneFileSpelledInTwoWays",
     with(with_batch("chcp 65001 >nul"), "list",
          list_of_outputs({"E:\\out\\a.mkv", "E:/out/a.mkv", "E:\\out\\.\\b.mkv", "E:\\out\\b.mkv",
                           "E:\\x\\..\\out\\\\c.mkv", "e:\\OUT\\c.mkv", "\xC3\x89t\xC3\xA9.mkv",
                           "\xC3\xA9t\xC3\xA9.mkv", "\xD0\x94.mkv", "\xD0\xB4.mkv"})),
     {{"list", 2, warning, "differs only in '/' against '\\' from the output of line 1", 6},
      {"list", 4, warning, "differs only in \".\\\" or \"..\\\" parts or doubled separators from "
                           "the output of line 3", 6},
      {"list", 6, warning, "differs only in case and \".\\\" or \"..\\\" parts", 6},
      {"list", 8, warning, "differs only in case from the output of line 7", 6},
      {"list", 10, warning, "differs only in case from the output of line 9", 6}}},
    {"NamesThatOnlyLookAlike",
     with_list(list_of_outputs({"..\\a.mkv", "a.mkv", "x\\a.mkv", "\xC3\x9F.mkv", "ss.mkv"})),
     {{"list", 4, warning, "does not switch the console to UTF-8"}}},

    {"OwnFilesByTheFoldersFullPathAndTheLock",
     with_list(list_of_outputs({"enc.lock", "{path}\\enc.bat", "{path}\\sub\\list"})),
     {{"list", 1, warning, "\"enc.lock\" is a file of the job folder", 6},
      {"list", 2, warning, "enc.bat\" is a file of the job folder", 6}}},
    {"OutputsNamedLikeTheJobFoldersOwnFiles",
     with_list(list_of_outputs({"enc.bat", ".\\000000.V.AVS", "LIST", "000005.a.avs",
                                "sub\\enc.bat", "enc.bat.mkv"})),
     {{"list", 1, warning, "\"enc.bat\" is a file of the job folder that encprep reads or writes", 6},
      {"list", 2, warning, "\".\\000000.V.AVS\" is a file of the job folder", 6},
      {"list", 3, warning, "\"LIST\" is a file of the job folder", 6},
      {"list", 4, warning, "\"000005.a.avs\" is a file of the job folder", 6}}},
    // The same files by the way back into the folder ({folder} is its name)
    // and by their data stream; another stream of a file is a name of its own.
    {"OtherSpellingsOfTheJobFoldersOwnFiles",
     with_list(list_of_outputs({"..\\{folder}\\enc.bat", "..\\{FOLDER}\\LIST",
                                "enc.bat::$DATA", "list::$data", "template.bat::$DATA",
                                "..\\{folder}x\\enc.bat", "..\\other\\list", "enc.bat:x"})),
     {{"list", 1, warning, "is a file of the job folder", 6},
      {"list", 2, warning, "is a file of the job folder", 6},
      {"list", 3, warning, "\"enc.bat::$DATA\" is a file of the job folder", 6},
      {"list", 4, warning, "\"list::$data\" is a file of the job folder", 6},
      {"list", 5, warning, "\"template.bat::$DATA\" is a file of the job folder", 6},
      {"list", 8, warning, "holds ':' past the drive letter", 13}}},

    // The folder as an earlier run left it.
    {"BatchOfAnEarlierList",
     with(kit, "enc.bat",
          "@echo off\r\ncall :ENCFUNC 000000.v.avs 000000.a.avs \"old 1.mkv\"\r\n"
          "call :ENCFUNC 000001.v.avs 000001.a.avs \"old 2.mkv\"\r\n"
          "call :ENCFUNC 000002.v.avs 000002.a.avs \"old 3.mkv\"\r\n"),
     {{"enc.bat", 0, warning, "was written from another list or template.bat than these: run "
                              "now, it encodes the 3 jobs of that run (outputs \"old 1.mkv\" to "
                              "\"old 3.mkv\"), not what these give; run encprep first"}}},
    {"BatchOfThisList", with(kit, "enc.bat", kit_batch), {}},
    // encprep-run holds the whole file against what a run writes, so a line
    // added at the end makes it another enc.bat.
    {"BatchOfThisListWithALineAdded", with(kit, "enc.bat", kit_batch + "pause\r\n"),
     {{"enc.bat", 0, warning, "was written from another list or template.bat than these: run "
                              "now, it encodes the 2 jobs of that run (outputs \"outA\" to "
                              "\"outB\"), not what these give"}}},
    {"BatchOfAnEarlierRunBesideAnInvalidList",
     with(with_list("in\tt\n"), "enc.bat",
          "call :ENCFUNC 000000.v.avs 000000.a.avs \"old.mkv\"\r\n"),
     {{"list", 1, error, "fewer than three fields"},
      {"enc.bat", 0, warning, "is left from an earlier run, and the inputs here give no new "
                              "one: run now, it encodes the 1 job of that run (output \"old.mkv\")"}}},
    {"ListMissingBesideNamesThatOnlyStartLikeIt",
     with(with(without(kit, "list"), "listing", "a\tb\tc\n"), "list2.txt", "a\tb\tc\n"),
     {{"list", 0, error, "is missing from"}}, "", {}, {}, {}, {}, "there is a"},
};

#ifndef _WIN32
// Where links from the checked folder point: a folder of its own, so that a
// run that writes through a link changes nothing the test did not make.
const finding_case posix_cases[] = {
    {"FifoThatIsNoOutputName", kit, {}, "", {}, {}, {"pipe", "000002.v.avs"}},
    {"DeviceThatIsNoOutputName", kit, {}, "", {}, {{"null", "/dev/null"}}},
    {"LinkNamedLikeAScript", kit, {{"000000.v.avs", 0, warning, "is a link"}}, "", {},
     {{"000000.v.avs", "{elsewhere}/file"}}},
    {"DanglingLinkNamedLikeAScript", kit, {{"000001.a.avs", 0, warning, "is a link"}}, "", {},
     {{"000001.a.avs", "{elsewhere}/none"}}},
    {"LinkNamedLikeTheBatch", kit,
     {{"enc.bat", 0, warning, "is a link"}, {"enc.bat", 0, warning, "was written from another"}},
     "", {},
     {{"enc.bat", "{elsewhere}/file"}}},
    {"LinkPastTheList", kit, {}, "", {}, {{"000002.v.avs", "{elsewhere}/file"}}},
    {"FifoNamedLikeAScript", kit, {{"000001.v.avs", 0, error, "is not a regular file"}}, "", {},
     {}, {"000001.v.avs"}},
    {"FifoNamedLikeTheBatch", kit, {{"enc.bat", 0, error, "is not a regular file"}}, "", {}, {},
     {"enc.bat"}},
    {"FifoAsTheList", without(kit, "list"), {{"list", 0, error, "is not a regular file"}}, "", {},
     {}, {"list"}},
    {"FifoAsATemplate", without(kit, "template.a.avs"),
     {{"template.a.avs", 0, error, "is not a regular file"}}, "", {}, {}, {"template.a.avs"}},
    {"DeviceAsTheList", without(kit, "list"), {{"list", 0, error, "is not a regular file"}}, "",
     {}, {{"list", "/dev/zero"}}},
    {"HardLinkNamedLikeAScript", kit, {{"000000.v.avs", 0, warning, "is a link"}}, "", {}, {}, {},
     {{"000000.v.avs", "{elsewhere}"}}},
};
#endif

// A finding line: "FILE[:LINE[:COLUMN]]: error: MESSAGE".
struct seen {
    // The file part of a finding, with its trailing line and column numbers already taken off; a
    // drive path such as "D:\x" keeps its colon, because no number follows that colon.
    std::string file;
    // 0 stands for a number the finding does not give, the same meaning want::line and
    // want::column give their 0.
    std::uint64_t line = 0, column = 0;
    kind severity = warning;
    std::string message;
};

bool parse_finding(const std::string& text, seen& out)
{
    // The error marker is looked for first, and the first marker that occurs anywhere in the line
    // decides both the severity and where the message starts.
    for (const auto& [marker, severity] : {std::pair{": error: ", error}, {": warning: ", warning}}) {
        const std::size_t at = text.find(marker);
        if (at == std::string::npos)
            continue;
        out.severity = severity;
        out.message = text.substr(at + std::string(marker).size());
        std::string where = text.substr(0, at);
        // Up to two trailing numbers; a drive's colon is followed by none.
        std::uint64_t numbers[2];
        int count = 0;
        for (std::size_t colon; count < 2 && (colon = where.rfind(':')) != std::string::npos;) {
            const std::string tail = where.substr(colon + 1);
            // An empty or non-numeric tail ends the peeling: "C:\out" stops at once, since its
            // tail "\out" holds no digit, and "list:" stops on the empty tail.
            if (tail.empty() || tail.find_first_not_of("0123456789") != std::string::npos)
                break;
            // The tail holds only digits, so std::stoull cannot meet a character it does not take.
            numbers[count++] = std::stoull(tail);
            where.erase(colon);
        }
        out.file = where;
        // A lone number is the line.
        if (count == 1)
            out.line = numbers[0];
        // With two numbers, the one peeled first (the rightmost) is the column and the one before
        // it the line.
        if (count == 2)
            out.line = numbers[1], out.column = numbers[0];
        return true;
    }
    // Neither marker: not a finding, so expect_findings leaves the line out of its count.
    return false;
}

// Splits `output` at each '\n' and keeps the lines parse_finding takes as findings, then compares
// them one by one, in order, with `wanted`. Text after the last '\n' is never parsed, which is why
// findings_text ends every line with one.
void expect_findings(const std::string& output, const std::vector<want>& wanted)
{
    std::vector<seen> found;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        seen finding;
        if (parse_finding(output.substr(start, end - start), finding))
            found.push_back(finding);
    }
    // The counts must match before the loop indexes found[i]; ASSERT ends this check at once
    // instead of reading past the end of `found`, and the whole output is printed to show what was
    // there.
    ASSERT_EQ(found.size(), wanted.size()) << output;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        // Every failure below then names the finding by its place (counted from 1) and its
        // message.
        SCOPED_TRACE("finding " + std::to_string(i + 1) + ": " + found[i].message);
        EXPECT_EQ(found[i].file, wanted[i].file);
        EXPECT_EQ(found[i].line, wanted[i].line);
        EXPECT_EQ(found[i].severity, wanted[i].severity);
        // The words only need to occur in the message, so a row pins which rule fired without
        // pinning its whole wording.
        EXPECT_NE(found[i].message.find(wanted[i].words), std::string::npos) << wanted[i].words;
        // A column of 0 in the want leaves the parsed column unchecked, even when the finding
        // gives one.
        if (wanted[i].column != 0) {
            EXPECT_EQ(found[i].column, wanted[i].column);
        }
    }
}

// Holds no state of its own; it exists so that TEST_P can take a finding_case as its parameter.
class CheckFinding : public testing::TestWithParam<finding_case> {};

// Writes the row's files into a fresh folder, runs encprep-check there and matches its findings
// and summary, then runs encprep in the same folder: the check's exit status must match encprep's,
// and must be 1 exactly when the row expects an error.
TEST_P(CheckFinding, NamesEachFindingAndForetellsTheRun)
{
    const finding_case& c = GetParam();
    // `elsewhere` is a second folder for the targets of links and hard links, so that a run
    // writing through a link changes only files the test made.
    temp_folder folder, elsewhere;
    // "{folder}" in a file stands for the folder's name, "{FOLDER}" for it in
    // capitals, "{path}" for its absolute path.
    const std::string folder_name = folder.path.filename().string();
    // Each byte is upper-cased through unsigned char, so "{FOLDER}" spells the folder's name in
    // capitals for rows that test case-blind matches of the way back into the folder.
    std::string folder_name_upper;
    for (char letter : folder_name)
        folder_name_upper += static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    // `auto` without a reference copies each name and its bytes, so the replacements below change
    // only the copy that is written and never the shared table row.
    for (auto [name, bytes] : c.given) {
        // Each search starts over from the beginning of `bytes` until the mark no longer occurs,
        // so every occurrence of each of the three marks is replaced.
        for (const auto& [mark, value] :
             {std::pair{std::string("{folder}"), folder_name}, {"{FOLDER}", folder_name_upper},
              {"{path}", folder.path.string()}})
            for (std::size_t at; (at = bytes.find(mark)) != std::string::npos;)
                bytes.replace(at, mark.size(), value);
        // The bytes are written as they are, with whatever line ends and encodings the row chose.
        write_file(folder.path / name, bytes);
    }
    // Made after the files: a row that names a directory must not also give a file of that name.
    for (const std::string& dir : c.dirs)
        fs::create_directory(folder.path / dir);
    // The file that "{elsewhere}/file" links and "{elsewhere}" hard links point to;
    // "{elsewhere}/none" is never made, which leaves DanglingLinkNamedLikeAScript's link dangling.
    write_file(elsewhere.path / "file", "not the folder's\n");
    // A target of "{elsewhere}" links to the file outside the folder; any other target names a
    // file of the folder, so that file must be in the row's `given`, since the files are written
    // above.
    for (const auto& [name, target] : c.hard_links)
        fs::create_hard_link(target == "{elsewhere}" ? elsewhere.path / "file" : folder.path / target,
                             folder.path / name);
#ifndef _WIN32
    // The target is copied so it can be rewritten: "{elsewhere}" is 11 characters, so a target
    // "{elsewhere}/file" becomes the other folder's path followed by "/file". A target such as
    // "/dev/null" is used as given.
    for (auto [name, target] : c.links) {
        if (target.starts_with("{elsewhere}"))
            target.replace(0, 11, elsewhere.path.string());
        fs::create_symlink(target, folder.path / name);
    }
    // The pipe is only made here, with owner read and write; ASSERT ends the test at once if
    // mkfifo fails, since every later expectation needs the pipe.
    for (const std::string& fifo : c.fifos)
        ASSERT_EQ(mkfifo((folder.path / fifo).c_str(), 0600), 0);
#endif

    // Filled with the check's output, which expect_findings and the summary and never_says
    // searches all read.
    std::string output;
    // The rows' inputs and folders are made up: Windows' lookups of them
    // have tests of their own.
    const int verdict =
        run_capturing(ENCPREP_CHECK_EXE, folder.path, {"--all", "--no-lookups"}, output);
    // With --all nothing is folded into a "... and N more" line, so every finding the check makes
    // is one of these lines and must be one of the row's wants.
    expect_findings(output, c.findings);
    // An empty summary_words asserts nothing about the summary, because the empty string occurs in
    // every output.
    if (!c.summary_words.empty()) {
        EXPECT_NE(output.find(c.summary_words), std::string::npos) << output;
    }
    // Guards rows where a finding must not appear, such as
    // ListMissingBesideNamesThatOnlyStartLikeIt, whose output must not say "there is a" about the
    // listing or list2.txt beside the missing list.
    if (!c.never_says.empty()) {
        EXPECT_EQ(output.find(c.never_says), std::string::npos) << output;
    }

    // encprep runs after the check, so the scripts and enc.bat it writes cannot change what the
    // check saw.
    const int status = run_in(ENCPREP_EXE, folder.path);
    // Any non-zero status of encprep counts as a failed run, which the check must have foretold
    // with its status 1.
    EXPECT_EQ(verdict, status == 0 ? 0 : 1) << output;
    // The check's status depends only on errors: a row that expects warnings alone, however many,
    // needs status 0.
    bool any_error = false;
    for (const want& w : c.findings)
        any_error = any_error || w.severity == error;
    EXPECT_EQ(verdict, any_error ? 1 : 0);
}

// The name googletest appends to each instantiated test, taken from the row.
std::string case_name(const testing::TestParamInfo<finding_case>& info)
{
    return info.param.name;
}

// One test per row of `cases`, each named
// Table/CheckFinding.NamesEachFindingAndForetellsTheRun/<row name>.
INSTANTIATE_TEST_SUITE_P(Table, CheckFinding, testing::ValuesIn(cases), case_name);
#ifndef _WIN32
// The rows with links, pipes and devices, which need the POSIX calls above.
INSTANTIATE_TEST_SUITE_P(Posix, CheckFinding, testing::ValuesIn(posix_cases), case_name);
#endif

// The batch that stands in while a run is unfinished must fail when run:
// whatever calls enc.bat then sees that nothing was encoded.
TEST(UnfinishedBatch, EndsWithAFailingStatus)
{
    EXPECT_TRUE(unfinished_batch.ends_with("\r\nexit /b 1\r\n"));
    // A "pause" would leave an unattended run waiting for a key.
    EXPECT_EQ(unfinished_batch.find("pause"), std::string_view::npos);
}

// The check's core with Windows' lookups given as facts: a stand-in that
// knows the drive roots and the folder D:\there, whose files named
// "empty..." are empty and "link..." links, and records what it is asked.
std::vector<std::string> probed;

path_kind fake_probe(std::string_view path, bool)
{
    probed.emplace_back(path);
    // The two drive roots and D:\there are the only folders; D:\gone and every other folder are
    // missing, which OutputFolderMissing relies on.
    if (path == "D:\\" || path == "E:\\" || path == "D:\\there")
        return path_kind::folder;
    if (path.starts_with("D:\\there\\empty"))
        return path_kind::empty_file;
    if (path.starts_with("D:\\there\\link"))
        return path_kind::link;
    if (path.starts_with("D:\\there\\"))
        return path_kind::file;
    return path_kind::missing;
}

check_folder folder_with_list(std::string list)
{
    check_folder folder;
    // The braced list deduces std::pair of a check_file pointer and a const char* from its first
    // element, so each pair names the member to fill and the kit's file to fill it from.
    for (auto [input, name] : {std::pair{&folder.list, "list"}, {&folder.video, "template.v.avs"},
                               {&folder.audio, "template.a.avs"}, {&folder.batch, "template.bat"}})
        *input = {true, "", name == std::string("list") ? list : kit.at(name)};
    folder.probe = fake_probe;
    return folder;
}

// Joins the report's findings into the text shape encprep-check prints, ending each line with '\n'
// so that expect_findings parses the last one too.
std::string findings_text(const check_report& report)
{
    std::string out;
    for (const std::string& line : report.findings)
        out += line + "\n";
    return out;
}

TEST(CheckLookups, LengthLimitAndDriveRoots)
{
    // 259 characters pass, 260 do not; in an 8-bit list every byte is one.
    const std::string base = "D:\\there\\";
    // `length` is the whole path's length: the base "D:\there\" is 9 characters and ".mkv" 4, so
    // the fill is length minus 13; path_of(259, 'i') gives 9 + 246 + 4 = 259 characters.
    const auto path_of = [&](std::size_t length, char fill) {
        return base + std::string(length - base.size() - 4, fill) + ".mkv";
    };
    const std::string list = path_of(259, 'i') + "\tt\t" + path_of(259, 'o') + "\n" +
                             path_of(260, 'i') + "\tt\t" + path_of(260, 'o') + "\n" +
                             path_of(260, '\xE9') + "\tt\tE:\\x.mkv\n" +
                             "D:\\there\\a.ts\tt\tD:\\b.mkv\n";
    // `probed` is one global shared by every test in this file, so it is emptied before this test
    // records which paths the core looks up.
    probed.clear();
    const check_report report = check_run(folder_with_list(list));
    expect_findings(findings_text(report),
                    {{"list", 2, warning, "input file is 260 characters long", 1},
                     {"list", 2, warning, "output file is 260 characters long", 264},
                     {"list", 3, warning, "input file is 260 characters long", 1},
                     {"list", 0, warning, "2 outputs already exist (line 1 "}});
    // "D:\b.mkv" and "E:\x.mkv" lie in the drives' roots, looked up as such.
    EXPECT_NE(std::find(probed.begin(), probed.end(), "D:\\"), probed.end());
    EXPECT_NE(std::find(probed.begin(), probed.end(), "E:\\"), probed.end());
}

// The last line: encprep's status, and what enc.bat would do tonight where
// the findings tell.
TEST(CheckVerdict, WhatEncBatWouldDoTonight)
{
    // One case of the last summary line: the list and template.bat given, the findings expected in
    // order, and the verdict the summary's last line must equal in full.
    struct row {
        const char* name;
        std::string list, batch;
        std::vector<want> findings;
        std::string verdict;
    };
    const std::string missing_encoder = runner_batch("set \"ENCODER=C:\\Enc\\enc.exe\"\r\n");
    // Lies in D:\there\, which fake_probe reports as a file, so the encoder is there and no
    // encoder finding appears.
    const std::string encoder_there = runner_batch("set \"ENCODER=D:\\there\\enc.exe\"\r\n");
    // The kit's own template.bat, which calls its :ENCFUNC itself instead of handing the jobs to
    // encprep-run.
    const std::string batch_only = kit.at("template.bat");
    // rfind finds the last ":ENCFUNC", which is the label line that runner_batch ends with
    // ("__ENCFUNC__" holds no colon before its name); erasing from there leaves the template
    // ending in "exit /b\r\n" with no label at all.
    std::string runner_without_label = encoder_there;
    runner_without_label.erase(runner_without_label.rfind(":ENCFUNC"));
    // The rows go from what stops every job (the encoder, a missing marker) to what fails or skips
    // some jobs (inputs, output folders, outputs already there), with the verdict each one should
    // give.
    const row rows[] = {
        {"EncoderNotThere", "D:\\there\\a.ts\tt\tE:\\a.mkv\n", missing_encoder,
         {{"template.bat", 1, warning, "the encoder \"C:\\Enc\\enc.exe\" that ENCODER names is not there"}},
         "0 errors, 1 warning: encprep would succeed, but enc.bat would fail every job: the "
         "encoder is not there"},
        {"EncoderNamedOnTheRunnersLine", "D:\\there\\a.ts\tt\tE:\\a.mkv\n",
         runner_batch("", "C:\\Enc\\enc.exe"),
         {{"template.bat", 1, warning, "the encoder \"C:\\Enc\\enc.exe\" is not there"}},
         "0 errors, 1 warning: encprep would succeed, but enc.bat would fail every job: the "
         "encoder is not there"},
        {"EncoderInLowerCaseNotThere", "D:\\there\\a.ts\tt\tE:\\a.mkv\n",
         runner_batch("set \"ENCODER=C:\\Enc\\enc.exe\"\r\n", "\"%encoder%\""),
         {{"template.bat", 1, warning, "the encoder \"C:\\Enc\\enc.exe\" that ENCODER names is not there"}},
         "0 errors, 1 warning: encprep would succeed, but enc.bat would fail every job: the "
         "encoder is not there"},
        // encprep-run runs the jobs itself; only a call line run by hand needs the label.
        {"RunnerWithoutALabel", "D:\\there\\a.ts\tt\tE:\\a.mkv\n", runner_without_label,
         {{"template.bat", 0, warning,
           "defines no :ENCFUNC label: encprep-run runs the night without it, but a call line "
           "of enc.bat run by hand fails"}},
         "0 errors, 1 warning: a run would succeed"},
        // What stops the jobs first is said: with no marker, no job is called at all.
        {"NoMarkerAndNoEncoder", "D:\\there\\a.ts\tt\tE:\\a.mkv\n",
         "set \"ENCODER=C:\\Enc\\enc.exe\"\r\n:ENCFUNC\r\n",
         {{"template.bat", 0, warning, "holds no __ENCFUNC__ marker"},
          {"template.bat", 1, warning, "the encoder \"C:\\Enc\\enc.exe\" that ENCODER names is not there"}},
         "0 errors, 2 warnings: encprep would succeed, but enc.bat would encode nothing: "
         "template.bat holds no __ENCFUNC__ marker"},
        {"OutputFolderMissing",
         "D:\\there\\a.ts\tt\tD:\\gone\\a.mkv\nD:\\there\\b.ts\tt\tD:\\gone\\b.mkv\n"
         "D:\\there\\c.ts\tt\tE:\\c.mkv\n",
         batch_only, {{"list", 1, warning, "the folder \"D:\\gone\" of the output file is not there"}},
         "0 errors, 1 warning: encprep would succeed, but enc.bat would fail 2 of 3 jobs (2 output "
         "folders are not there)"},
        {"EveryInputMissing", "D:\\gone\\a.ts\tt\tE:\\a.mkv\nD:\\gone\\b.ts\tt\tE:\\b.mkv\n",
         batch_only,
         {{"list", 1, warning, "input file \"D:\\gone\\a.ts\" is not there"},
          {"list", 2, warning, "input file \"D:\\gone\\b.ts\" is not there"}},
         "0 errors, 2 warnings: encprep would succeed, but enc.bat would fail every job (2 input "
         "files are not there)"},
        {"InputThatIsAFolder", "D:\\there\tt\tE:\\a.mkv\nD:\\there\\b.ts\tt\tE:\\b.mkv\n",
         batch_only,
         {{"list", 1, warning, "input file \"D:\\there\" is a folder (as seen from this computer): "
                               "the encoder cannot read a recording from it", 1}},
         "0 errors, 1 warning: encprep would succeed, but enc.bat would fail 1 of 2 jobs (1 input "
         "file is a folder)"},
        {"OutputsThereAlready",
         "D:\\there\\a.ts\tt\tD:\\there\\1.mkv\nD:\\there\\a.ts\tt\tE:\\2.mkv\n"
         "D:\\there\\a.ts\tt\tD:\\there\\3.mkv\nD:\\there\\a.ts\tt\tD:\\there\\4.mkv\n"
         "D:\\there\\a.ts\tt\tD:\\there\\5.mkv\nD:\\gone\\a.ts\tt\tE:\\6.mkv\n",
         encoder_there,
         {{"list", 6, warning, "input file \"D:\\gone\\a.ts\" is not there"},
          {"list", 0, warning, "4 outputs already exist (line 1 \"D:\\there\\1.mkv\", line 3 "
                               "\"D:\\there\\3.mkv\", line 4 \"D:\\there\\4.mkv\" and 1 more): "
                               "encprep-run skips the job of an output that is there and keeps "
                               "the file as it is; delete an output to encode its job again"}},
         "0 errors, 2 warnings: encprep would succeed, but enc.bat would fail 1 of 6 jobs (1 input "
         "file is not there) and skip 4 jobs whose output is there"},
        // A batch of its own runs the encoder on them: last week's files go.
        {"OutputsThereWithoutTheRunner",
         "D:\\there\\a.ts\tt\tD:\\there\\1.mkv\nD:\\there\\a.ts\tt\tE:\\2.mkv\n"
         "D:\\there\\a.ts\tt\tD:\\there\\empty.mkv\nD:\\there\\a.ts\tt\tD:\\there\\link.mkv\n",
         batch_only,
         {{"list", 0, warning, "3 outputs already exist (line 1 \"D:\\there\\1.mkv\", line 3 "
                               "\"D:\\there\\empty.mkv\", line 4 \"D:\\there\\link.mkv\"): "
                               "template.bat runs the encoder on them itself, which writes over "
                               "each or stops in the middle of the night to ask whether to; move "
                               "them away first, or run the jobs with encprep-run as the kit's "
                               "template.bat does, which skips them"}},
         "0 errors, 1 warning: a run would succeed; enc.bat would write over 3 outputs that are "
         "there"},
        // encprep-run takes only a file with something in it for a job done.
        {"EmptyFileAndLinkAtOutputsWithTheRunner",
         "D:\\there\\a.ts\tt\tD:\\there\\1.mkv\nD:\\there\\a.ts\tt\tD:\\there\\empty.mkv\n"
         "D:\\there\\a.ts\tt\tD:\\there\\link.mkv\nD:\\there\\a.ts\tt\tE:\\4.mkv\n",
         encoder_there,
         {{"list", 0, warning, "3 outputs already exist (line 1 \"D:\\there\\1.mkv\", line 2 "
                               "\"D:\\there\\empty.mkv\" (empty), line 3 \"D:\\there\\link.mkv\" "
                               "(a link)): encprep-run skips the job of an output that is there "
                               "and keeps the file as it is, but fails the job where an empty "
                               "file or a link has the output's name (2 jobs); delete an output "
                               "to encode its job again"}},
         "0 errors, 1 warning: encprep would succeed, but enc.bat would fail 2 of 4 jobs (1 "
         "output is an empty file, 1 output is a link) and skip 1 job whose output is there"},
        {"OnlyAnEmptyFileAtAnOutput", "D:\\there\\a.ts\tt\tD:\\there\\empty.mkv\n",
         encoder_there,
         {{"list", 0, warning, "1 output already exists (line 1 \"D:\\there\\empty.mkv\" "
                               "(empty)): encprep-run skips"}},
         "0 errors, 1 warning: encprep would succeed, but enc.bat would fail every job (1 "
         "output is an empty file)"},
        // The runner refuses a shortcut before its first job, whatever the outputs.
        {"ShortcutAsTheEncoder", "D:\\there\\a.ts\tt\tD:\\there\\1.mkv\n",
         runner_batch("set \"ENCODER=D:\\there\\Encoder.LNK\"\r\n"),
         {{"template.bat", 1, warning, "the encoder \"D:\\there\\Encoder.LNK\" that ENCODER "
                                       "names is a shortcut (.lnk), not the program: "
                                       "encprep-run refuses it and runs no job"},
          {"list", 0, warning, "1 output already exists"}},
         "0 errors, 2 warnings: encprep would succeed, but enc.bat would run no job: "
         "encprep-run refuses a shortcut (.lnk) as the encoder"},
        {"OneOutputThereAlready", "D:\\there\\a.ts\tt\tD:\\there\\1.mkv\n", encoder_there,
         {{"list", 0, warning, "1 output already exists (line 1 \"D:\\there\\1.mkv\")"}},
         "0 errors, 1 warning: a run would succeed; enc.bat would skip 1 job whose output is there"},
    };
    // Each row runs on its own fresh core input; the only state shared between rows is `probed`,
    // which this test does not read.
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        check_folder folder = folder_with_list(r.list);
        // Only the bytes change; the batch stays readable with an empty second field, as
        // folder_with_list set it.
        folder.batch.bytes = r.batch;
        // `true` shows every line, so no "... and N more" line hides a finding the row expects.
        const check_report report = check_run(folder, true);
        expect_findings(findings_text(report), r.findings);
        // ASSERT stops the row before back() would be called on an empty summary.
        ASSERT_FALSE(report.summary.empty());
        // The verdict is compared whole: it is an element of the summary and carries no '\n',
        // unlike the verdicts searched for in printed output.
        EXPECT_EQ(report.summary.back(), r.verdict);
    }
}

// The stand-in enc.bat is said to be encprep's work in progress while the
// folder's lock is held, and a run that ended early once it is not.
TEST(CheckVerdict, StandInBatchWhileEncprepWritesAndAfter)
{
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "ended");
        check_folder folder = folder_with_list("D:\\there\\a.ts\tt\tE:\\a.mkv\n");
        folder.old_batch = {true, "", std::string(unfinished_batch)};
        folder.batch_running = running;
        std::vector<want> wanted;
        // The lock's error comes before the enc.bat warning, so it is pushed first:
        // expect_findings compares in order.
        if (running)
            wanted.push_back({"enc.lock", 0, error, "is running in this folder now"});
        wanted.push_back({"enc.bat", 0, warning,
                          std::string("is the stand-in encprep puts there while it writes the "
                                      "jobs; it encodes nothing: ") +
                              (running ? "encprep is writing them now; wait until it ends"
                                       : "the run that put it there ended before it finished")});
        // With every line shown, these are all the findings: the list's one line and the kit's
        // templates add none under fake_probe.
        expect_findings(findings_text(check_run(folder, true)), wanted);
    }
}

// Double-clicked, the program says how to see every line of its own accord.
TEST(CheckVerdict, CountedLinesSayHowToSeeThemAll)
{
    check_folder folder =
        folder_with_list(list_of_outputs({"D:\\a%", "D:\\b%", "D:\\c%", "D:\\d%", "D:\\e%"}));
    // Without a probe no lookup is made, so the five '%' warnings are all the findings there are.
    folder.probe = nullptr;
    // The fourth argument is the hint the counted line ends with in place of "encprep-check --all
    // shows every one"; the empty sink leaves the findings in the report, where findings_text can
    // read them.
    const check_report report = check_run(folder, false, {}, "type A at the end to see every one");
    const std::string text = findings_text(report);
    EXPECT_NE(text.find("list: ... and 2 more lines like it: lines 4-5 (type A at the end to see "
                        "every one)"),
              std::string::npos)
        << text;
    EXPECT_EQ(report.hidden, 2u);
    // A single finding is shown as it is, so nothing is counted and `hidden` is 0.
    folder.list.bytes = list_of_outputs({"D:\\a%"});
    EXPECT_EQ(check_run(folder, false).hidden, 0u);
}

// Spellings of the folder's own files that take the folder's path: the core
// given the folder D:\Jobs\Night.
TEST(CheckOwnFiles, SpellingsFromTheFoldersPath)
{
    // The first five spell the folder's own files through D:\Jobs\Night: by the extended-length
    // form, in other case with the ::$DATA stream, rooted on the current drive, relative to drive
    // D, and through "..\NIGHT". The last three name none: the extended-length form takes ".."
    // literally, and E: is another drive.
    check_folder folder = folder_with_list(list_of_outputs(
        {"\\\\?\\D:\\Jobs\\Night\\enc.bat", "\\\\?\\d:\\jobs\\night\\TEMPLATE.BAT::$DATA",
         "\\Jobs\\Night\\list", "D:000002.a.avs", "D:\\Jobs\\Night\\..\\NIGHT\\enc.lock",
         "\\\\?\\D:\\Jobs\\Night\\..\\enc.bat", "E:\\Jobs\\Night\\enc.bat", "E:enc.bat"}));
    // No probe and no lookups, so only the comparisons with the folder's own files can give
    // findings.
    folder.probe = nullptr;
    // The folder's path the spellings are resolved against; drive D: and the rooted "\Jobs\Night"
    // match only because it is on D:.
    folder.where = "D:\\Jobs\\Night";
    expect_findings(findings_text(check_run(folder, true)),
                    {{"list", 1, warning, "is a file of the job folder", 6},
                     {"list", 2, warning, "is a file of the job folder", 6},
                     {"list", 3, warning, "is a file of the job folder", 6},
                     {"list", 4, warning, "is a file of the job folder", 6},
                     {"list", 5, warning, "is a file of the job folder", 6}});
}

#ifdef _WIN32
// A short (8.3) name of one of the folder's own files, as the file system
// made it: only the system can tell which file it names.
TEST(CheckLookups, ShortNameOfTheFoldersOwnFile)
{
    // Writes the whole kit into a real folder, so the file system gives template.v.avs whatever
    // short name it makes.
    temp_folder folder;
    for (const auto& [name, bytes] : kit)
        write_file(folder.path / name, bytes);
    // GetShortPathNameW returns the short path's length, without the terminating NUL, when it fits
    // in MAX_PATH characters, and 0 on failure; the resize cuts the buffer to that length, which
    // leaves it empty on failure.
    std::wstring short_path(MAX_PATH, L'\0');
    short_path.resize(GetShortPathNameW((folder.path / "template.v.avs").c_str(), short_path.data(),
                                        MAX_PATH));
    const std::string short_name = fs::path(short_path).filename().string();
    // An empty name (the call failed) or the long name itself (the volume makes no 8.3 names)
    // leaves nothing to test, so the test is skipped, not failed.
    if (short_name.empty() || short_name == "template.v.avs")
        GTEST_SKIP() << "this file system gives template.v.avs no short name";
    // The output is the short name, a file already there; the input "in" is made empty next so no
    // missing-input warning adds itself to the two expected.
    write_file(folder.path / "list", "in\tt\t" + short_name + "\n");
    write_file(folder.path / "in", "");
    std::string output;
    // No --no-lookups, so Windows itself resolves the short name; the status is 0 because both
    // findings are warnings.
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {}, output), 0);
    // A batch of its own runs the encoder over the template, which is there.
    expect_findings(output,
                    {{"list", 1, warning, '"' + short_name + "\" is a file of the job folder", 6},
                     {"list", 0, warning, "1 output already exists (line 1 \"" + short_name +
                                              "\"): template.bat runs the encoder"}});
}

// Windows' own lookups: relative paths from the job folder, where enc.bat
// runs the encoder.
TEST(CheckLookups, RelativePathsFromTheJobFolder)
{
    temp_folder folder;
    for (const auto& [name, bytes] :
         with_list("sub\\in.ts\tt\tout\\a.mkv\ngone.ts\tt\tsub\nsub\\in.ts\tt\tsub\\b.mkv\n"
                   "rec\tt\tc.mkv\n"))
        write_file(folder.path / name, bytes);
    fs::create_directory(folder.path / "sub");
    fs::create_directory(folder.path / "rec");
    write_file(folder.path / "sub" / "in.ts", "");
    std::string output;
    // Every finding is a warning, so the check still exits 0.
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {}, output), 0);
    expect_findings(output,
                    {{"list", 1, warning, "the folder \"out\" of the output file is not there "
                                          "(looked up from the job folder", 13},
                     {"list", 2, warning, "input file \"gone.ts\" is not there (looked up from "
                                          "the job folder", 1},
                     {"list", 2, warning, "output file \"sub\" is an existing folder", 11},
                     {"list", 4, warning, "input file \"rec\" is a folder (looked up from the job "
                                          "folder", 1}});
    EXPECT_NE(output.find("encprep would succeed, but enc.bat would fail 3 of 4 jobs (1 input file "
                          "is a folder, 1 output folder is not there, 1 output file is a folder)\n"),
              std::string::npos)
        << output;
    // Not looked up at all when the list is meant for another computer.
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {"--no-lookups"}, output), 0);
    expect_findings(output, {});
}

// Outputs that are there already, found by Windows: encprep-run skips the
// job of a file with something in it and fails that of an empty one; a
// batch of its own runs the encoder over both.
TEST(CheckLookups, OutputsThatExistWithEitherTemplate)
{
    // One folder for both rows: done.mkv holds bytes and half.mkv is empty, and new.mkv does not
    // exist.
    temp_folder folder;
    // The encoder lies in the folder, so a lookup finds it and no encoder warning joins the
    // expected one.
    const std::string encoder = (folder.path / "enc.exe").string();
    const std::string runner = runner_batch("set \"ENCODER=" + encoder + "\"\r\n");
    for (const auto& [name, bytes] :
         with_list("in.ts\tt\tdone.mkv\nin.ts\tt\tnew.mkv\nin.ts\tt\thalf.mkv\n"))
        write_file(folder.path / name, bytes);
    // in.ts exists for every job; half.mkv is written empty, which the runner fails a job for,
    // while done.mkv gets bytes next and counts as done.
    for (const char* name : {"in.ts", "half.mkv", "enc.exe"})
        write_file(folder.path / name, "");
    // A file with something in it: the runner skips its job, and the kit's template would encode
    // over it.
    write_file(folder.path / "done.mkv", "encoded\n");
    const struct {
        const char* name;
        std::string batch;
        std::string finding, verdict;
    } rows[] = {
        {"runner", runner,
         "2 outputs already exist (line 1 \"done.mkv\", line 3 \"half.mkv\" (empty)): encprep-run "
         "skips the job of an output that is there and keeps the file as it is, but fails the job "
         "where an empty file or a link has the output's name (1 job)",
         "0 errors, 1 warning: encprep would succeed, but enc.bat would fail 1 of 3 jobs (1 "
         "output is an empty file) and skip 1 job whose output is there\n"},
        {"batch of its own", kit.at("template.bat"),
         "2 outputs already exist (line 1 \"done.mkv\", line 3 \"half.mkv\"): template.bat runs "
         "the encoder on them itself",
         "0 errors, 1 warning: a run would succeed; enc.bat would write over 2 outputs that are "
         "there\n"},
    };
    // Only template.bat is rewritten between rows; the list, the inputs and the outputs stay as
    // written above.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write_file(folder.path / "template.bat", row.batch);
        std::string output;
        // The existing outputs are warnings, so the check exits 0 with either template.
        EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {}, output), 0);
        expect_findings(output, {{"list", 0, warning, row.finding}});
        EXPECT_NE(output.find(row.verdict), std::string::npos) << output;
    }
}
#endif

} // namespace
