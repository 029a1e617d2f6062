// encprep-check: its findings, word for word, and its verdict against the
// tool's exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "batch.h"
#include "test_util.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {


// The four input files of a valid folder: a two-job list of three TAB-separated fields, video and
// audio templates that each use a placeholder, and a batch template with both the __ENCFUNC__
// marker and the :ENCFUNC label. Checking it unchanged yields two_jobs + succeeds, so each case
// alters only what it tests and every other line of its expected report stays the same.
const files kit = {{"list", "inA\ttrimA\toutA\ninB\ttrimB\toutB\n"},
                   {"template.v.avs", "v __INFILE__ __TIMETRIM__\n"},
                   {"template.a.avs", "a __INFILE__\n"},
                   {"template.bat", "__ENCFUNC__\r\ngoto :eof\r\n:ENCFUNC\r\n"}};


// Concatenates text `times` times; zero or a negative count gives an empty string.
// OverlongUtf8Line uses it for 374 three-byte characters, 1122 bytes, which with the 4 bytes of
// "a\tb\t" make the 1126 bytes and 378 characters its expected message names.
std::string repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}


// The summary the check prints for kit's list, the same text summary(2, "ASCII") builds; cases
// that leave the list alone append it after their findings and before the verdict line.
const std::string two_jobs = "list: 2 jobs, ASCII\n"
                             "a run writes 5 files: 000000.v.avs to 000001.v.avs, "
                             "000000.a.avs to 000001.a.avs, enc.bat\n"
                             "enc.bat gets 2 call lines (1 marker times 2 jobs)\n";
// Verdict lines end every expected report; one_error fits exactly one error, so a case with more
// errors, such as StartedInTheWrongFolder with 4, spells its verdict out.
const std::string succeeds = "0 errors, 0 warnings: a run would succeed\n";
const std::string one_error = "1 error, 0 warnings: a run would end with -1\n";

// Builds the verdict line for n warnings and no errors, with the singular only for n == 1:
// warnings(7) gives "0 errors, 7 warnings: a run would succeed\n". Rows where encprep would
// succeed but enc.bat would not work pass their own verdict text.
std::string warnings(int n, const std::string& verdict = "a run would succeed")
{
    return "0 errors, " + std::to_string(n) + (n == 1 ? " warning" : " warnings") + ": " +
           verdict + "\n";
}

// The code page that reads an ANSI list as saved: Windows knows its own.
#ifdef _WIN32
const std::string ansi_chcp = "\"chcp " + std::to_string(GetACP()) +
                              " >nul\" (this computer's ANSI code page)";
#else
// Without GetACP the expected text is fixed, so it has to match word for word what the tool prints
// off Windows for AnsiNamesWithChcp65001 to pass there.
const std::string ansi_chcp =
    "\"chcp 1252 >nul\" (the ANSI code page of Western systems; yours may differ)";
#endif

// How a spreadsheet's list becomes one encprep reads, as the check says it.
const std::string spreadsheet_recipe =
    "save it from the spreadsheet as \"Text (Tab delimited)\", open that file in Notepad, "
    "Replace \" with nothing (Replace All), then Save As \"UTF-8\" with the name list (Save as "
    "type: All files)";

// The summary of a run over `jobs` jobs in a list of `encoding`.
std::string summary(int jobs, const std::string& encoding)
{
    // The last script index goes after five zeros as one digit: summary(3, ...) gives
    // "000000.v.avs to 000002.v.avs" and 7 files (2 times 3 plus 1). Callers pass 2 to 5 jobs; a
    // single job is reported without "to", so OneJob and ListWithCrOnlyLineEnds write that text
    // out by hand.
    const std::string last = std::to_string(jobs - 1);
    // The call-line sentence fixes one marker, so a template with another marker count, as in
    // BatchTemplateMistakes or BatchWithoutMarkerOrLabel, needs its summary written out.
    return "list: " + std::to_string(jobs) + " jobs, " + encoding + "\n" +
           "a run writes " + std::to_string(2 * jobs + 1) + " files: 000000.v.avs to 00000" +
           last + ".v.avs, 000000.a.avs to 00000" + last + ".a.avs, enc.bat\n" +
           "enc.bat gets " + std::to_string(jobs) + " call lines (1 marker times " +
           std::to_string(jobs) + " jobs)\n";
}

// Line by line, the findings on lines that quote their input and trim cells.
std::string repeat_lines(int lines)
{
    std::string out;
    // Column 1 is the quoted input file and column 6 the quoted trim: "\"in\"" takes four bytes,
    // the TAB the fifth, so the trim's opening quote sits at column 6. The input finding comes
    // first on each line, as the check orders findings by column.
    for (int line = 1; line <= lines; ++line)
        for (const auto& [column, field] : {std::pair{1, "input file"}, {6, "trim value"}})
            out += "list:" + std::to_string(line) + ":" + std::to_string(column) + ": warning: " +
                   field + " stands in double quotes, as a spreadsheet writes a cell: encprep "
                   "takes no quoting, so they stay part of it; " + spreadsheet_recipe + "\n";
    return out;
}

// A batch template whose :ENCFUNC uses the output name as written.
files with_batch(const std::string& encfunc_line)
{
    return with(kit, "template.bat", "@echo off\r\n__ENCFUNC__\r\ngoto :eof\r\n:ENCFUNC\r\n" + encfunc_line + "\r\n");
}

// One row of the table: the folder's contents, the exit status the check must return and the exact
// text it must print.
struct check_case {
    // Becomes the gtest parameter name, so it must be unique among the rows and hold only letters,
    // digits and underscores.
    const char* name;
    // File name to bytes, written into a fresh temporary folder; the empty set in
    // StartedInTheWrongFolder leaves the folder empty, so all four inputs are reported missing.
    files given;
    // 0 for every row whose verdict says a run would succeed, 1 for every row that finds an error;
    // usage errors, which give 2, are tested on their own below.
    int status;
    // Every occurrence is replaced before comparing, so messages that name the folder match on any
    // machine.
    std::string output; // "{folder}" stands for the folder's absolute path
    // Created after the files, so a name the tool reads or writes can be a directory instead:
    // TemplateIsADirectory omits template.bat from `given` and makes a directory of it, and
    // OutputNameTakenByADirectory blocks one of the scripts a run would write.
    std::vector<std::string> dirs = {};
};

// Each expected output is the whole report: findings in the order the check prints them, then the
// summary, then the verdict. When the list itself is invalid, an "invalid (N line of M)" line
// stands where the summary would, and warnings on its lines are held back. Columns count from 1:
// in ListWithCrOnlyLineEnds the first CR is at column 12, after inA, a TAB, tA, a TAB and outA.
const check_case cases[] = {
    {"CleanKit", kit, 0, two_jobs + succeeds},
    {"NoList", without(kit, "list"), 1,
     "list: error: cannot be read: it is missing from {folder}\n" + one_error},
    {"ListSavedAsListTxt", with(without(kit, "list"), "List.txt", "a\tb\tc\n"), 1,
     "list: error: cannot be read: it is missing from {folder}; there is a \"List.txt\" "
     "(Windows may hide the extension an editor added): rename it to \"list\"\n" + one_error},
    {"EmptyLine", with(kit, "list", "a\tb\tc\n\na\tb\tc\n"), 1,
     "list:2: error: empty line\n" "list: invalid (1 line of 3); warnings on its lines show once it is valid\n" + one_error},
    {"LineStartingWithTab", with(kit, "list", "\ta\tb\tc\n"), 1,
     "list:1:1: error: line starts with a TAB\n" "list: invalid (1 line of 1); warnings on its lines show once it is valid\n" + one_error},
    {"TwoFields", with(kit, "list", "a\tb\n"), 1,
     "list:1:4: error: fewer than three fields\n" "list: invalid (1 line of 1); warnings on its lines show once it is valid\n" + one_error},
    {"OverlongLine", with(kit, "list", "a\tb\t" + std::string(1096, 'c') + "\n"), 1,
     "list:1:1023: error: line too long: 1100 bytes, at most 1022\n" "list: invalid (1 line of 1); warnings on its lines show once it is valid\n" + one_error},
    // 378 characters of three bytes each: the length in both, the column in characters.
    {"OverlongUtf8Line", with(kit, "list", "a\tb\t" + repeat("\xE3\x81\x82", 374) + "\n"), 1,
     "list:1:345: error: line too long: 1126 bytes (378 characters in UTF-8), at most 1022\n"
     "list: invalid (1 line of 1); warnings on its lines show once it is valid\n" + one_error},
    {"NoAudioTemplate", without(kit, "template.a.avs"), 1,
     "template.a.avs: error: cannot be read: it is missing from {folder}\n" + two_jobs + one_error},
    {"StartedInTheWrongFolder", {}, 1,
     "list: error: cannot be read: it is missing from {folder}; none of encprep's four input "
     "files is here: start encprep in the folder that holds the list and the templates\n"
     "template.v.avs: error: cannot be read: it is missing from {folder}\n"
     "template.a.avs: error: cannot be read: it is missing from {folder}\n"
     "template.bat: error: cannot be read: it is missing from {folder}\n"
     "4 errors, 0 warnings: a run would end with -1\n"},
    {"OutputNameTakenByADirectory", kit, 1,
     "000001.v.avs: error: a directory has this name, so the run cannot write it\n" + two_jobs +
         one_error,
     {"000001.v.avs"}},
    // Only scripts the run writes matter: one numbered past the list does not.
    {"DirectoryPastTheListIsNoError", kit, 0, two_jobs + succeeds, {"000002.v.avs"}},
    {"TemplateIsADirectory", without(kit, "template.bat"), 1,
     "template.bat: error: cannot be read: it is a directory\n"
     "list: 2 jobs, ASCII\n"
     "a run writes 5 files: 000000.v.avs to 000001.v.avs, 000000.a.avs to 000001.a.avs, "
     "enc.bat\n" + one_error,
     {"template.bat"}},
    {"ListWarnings",
     with(kit, "list",
          " in\tt \tC:\\100%.mkv\nin\tt\tC:\\100%.mkv\nin\tt\tsay hi\nin\0x\tt\to\n\x1Arest"s),
     0,
     "list:1:1: warning: input file starts with a space, which stays part of it\n"
     "list:1:6: warning: trim value ends with a space, which stays part of it\n"
     "list:1:14: warning: output file holds '%', which the command interpreter expands in "
     "enc.bat: the name arrives changed; keep '%' out of output names\n"
     "list:2:6: warning: output file \"C:\\100%.mkv\" is also the output of line 1: the later "
     "encoding overwrites the earlier\n"
     "list:2:12: warning: output file holds '%', which the command interpreter expands in "
     "enc.bat: the name arrives changed; keep '%' out of output names\n"
     "list:4:3: warning: a NUL byte cuts this field short\n"
     "list:5:1: warning: Ctrl-Z ends the list here; the 4 bytes after it are ignored\n"
     "list: 4 jobs, ASCII\n"
     "a run writes 9 files: 000000.v.avs to 000003.v.avs, 000000.a.avs to 000003.a.avs, "
     "enc.bat\n"
     "enc.bat gets 4 call lines (1 marker times 4 jobs)\n" +
         warnings(7)},

    // What Notepad and spreadsheets write.
    {"ListWithUtf8Bom", with(kit, "list", "\xEF\xBB\xBFinA\ttrimA\toutA\ninB\ttrimB\toutB\n"), 0,
     "list:1:1: warning: starts with a UTF-8 byte order mark (Notepad's \"UTF-8 with BOM\"): "
     "its 3 bytes become the start of line 1's input file name; save the list as \"UTF-8\"\n" +
         summary(2, "UTF-8 with a byte order mark") + warnings(1)},
    {"ListInUtf16", with(kit, "list", "\xFF\xFEi\0n\0\t\0t\0\t\0o\0\r\0\n\0"s), 1,
     "list:1:1: warning: is UTF-16 (Notepad's \"Unicode\", a spreadsheet's \"Unicode Text\"): "
     "encprep reads bytes, and the NUL byte in every character cuts every field short, most to nothing, so enc.bat would encode nothing; save "
     "the list as UTF-8\n"
     "list:2:2: error: fewer than three fields\n"
     "list: invalid (1 line of 2); warnings on its lines show once it is valid\n"
     "1 error, 1 warning: a run would end with -1\n"},
    {"ListWithCrOnlyLineEnds", with(kit, "list", "inA\ttA\toutA\rinB\ttB\toutB\r"), 0,
     "list:1:12: warning: a CR without a LF does not end a line (2 such CRs): what follows it "
     "stays on the same line, so jobs run together; save the list with Windows (CR LF) or "
     "Unix (LF) line ends\n"
     "list: 1 job, ASCII\n"
     "a run writes 3 files: 000000.v.avs, 000000.a.avs, enc.bat\n"
     "enc.bat gets 1 call line (1 marker times 1 job)\n" +
         warnings(1)},
    {"SpreadsheetExport",
     with(kit, "list",
          "Input\tTrim\tOutput\tNotes\r\n\"D:\\a b.ts\"\tTrim(1,2)\tC:\\x.mkv\tok\r\n"
          "c.ts\t\tC:\\y.mkv\tre-cut\r\n"),
     0,
     "list:1: warning: looks like a column header (\"Input\", \"Output\"), but every line is a "
     "job: this one becomes job 1 with output file \"Output\"; delete the line\n"
     "list:2:1: warning: input file stands in double quotes, as a spreadsheet writes a cell: "
     "encprep takes no quoting, so they stay part of it; " + spreadsheet_recipe + "\n"
     "list:3: warning: has an empty cell: a run of TABs separates like one, so the cells after "
     "it move left and the output file is \"re-cut\"; fill the cell (or delete the column)\n" +
         summary(3, "ASCII") + warnings(3)},
    // TAB runs that align columns, a fourth column, a drive colon and an
    // ampersand inside quotes are what ordinary lists hold.
    {"OrdinaryListsStayQuiet",
     with(with_batch("encoder %1 %2 \"%~3\" \"%~dpn3.log\""), "list",
          "a.ts\t\t\tTrim(0,1)\tC:\\Tom & Jerry.mkv\tfirst\n"
          "longer name.ts\tTrim(2,3)\t\tC:\\b.mkv\tsecond\n"
          "c.ts\tTrim(4,5)\tC:\\c.mkv\tthird\n"),
     0, summary(3, "ASCII") + succeeds},

    // Names Windows and the command interpreter take otherwise.
    {"OutputNamesWindowsRejects",
     with(kit, "list",
          "in\tt\tC:\\a?.mkv\nin\tt\tC:\\a:b.mkv\nin\tt\tC:\\con.mkv\nin\tt\tC:\\x.\n"
          "in\tt\tC:\\y \n"),
     0,
     "list:1:10: warning: output file holds '?', which Windows does not allow in a file name: "
     "the encoder cannot create it\n"
     "list:2:10: warning: output file holds ':' past the drive letter: Windows takes the rest "
     "for a hidden stream of another file, or refuses the name; use another character\n"
     "list:3:9: warning: output file names a device (CON, NUL, AUX, PRN, COM1 to COM9, LPT1 "
     "to LPT9 are devices in every folder, with any extension): the encoding goes to the "
     "device, not to a file; rename it\n"
     "list:4:10: warning: output file ends a name with a dot, which Windows drops: the file is "
     "created under another name than the list gives; remove it\n"
     "list:5:10: warning: output file ends a name with a space, which Windows drops: the file "
     "is created under another name than the list gives; remove it\n" +
         summary(5, "ASCII") + warnings(5)},
    {"OutputsThatCollide",
     with(kit, "list", "a.ts\tt\tShow.mkv\nb.ts\tt\tSHOW.mkv\nc.ts\tt\tA.TS\nd.ts\tt\tShow.mkv\n"),
     0,
     "list:2:8: warning: output file \"SHOW.mkv\" differs only in case from the output of "
     "line 1 (\"Show.mkv\"): Windows takes both for one file, so the later encoding "
     "overwrites the earlier\n"
     "list:3:8: warning: output file \"A.TS\" is the input file of line 1: the encoding "
     "overwrites a source it may still need\n"
     "list:4:8: warning: output file \"Show.mkv\" is also the output of line 1: the later "
     "encoding overwrites the earlier\n" +
         summary(4, "ASCII") + warnings(3)},
    {"CaretAndBangWithDelayedExpansion",
     with(with(kit, "template.bat", "setlocal EnableDelayedExpansion\r\n__ENCFUNC__\r\ngoto :eof\r\n:ENCFUNC\r\n"),
          "list", "in\tt\tEp ^1.mkv\nin\tt\tWow!.mkv\n"),
     0,
     "list:1:9: warning: output file holds '^': call doubles every caret inside quotes, so "
     ":ENCFUNC gets the name with \"^^\"; keep '^' out of output names\n"
     "list:2:9: warning: output file holds '!', and template.bat enables delayed expansion "
     "(on its line 1): the interpreter takes !...! for a variable and drops a lone '!', so the name "
     "arrives changed\n" +
         summary(2, "ASCII") + warnings(2)},
    {"AmpersandWhereTheBatchUsesTheNameUnquoted",
     with(with_batch("echo Encoding %~n3"), "list", "in\tt\tSpace & Time.mkv\nin\tt\tb.mkv\n"), 0,
     "list:1:12: warning: output file holds '&', and template.bat uses %~n3 outside double "
     "quotes (on its line 5): there the text after it runs as a command; write \"%~n3\" in quotes\n"
     "template.bat:5:15: warning: %~n3 outside double quotes takes the quotes off the output "
     "name: a name with blanks splits into several words, and one with & | < > runs the rest as "
     "a command; put it in double quotes (or write %3 as it arrives)\n" +
         summary(2, "ASCII") + warnings(2)},
    {"Utf8NamesWithoutChcp", with(kit, "list", "in\tt\ta.mkv\nin\tt\tCaf\xC3\xA9.mkv\n"), 0,
     "list:2:6: warning: output names are UTF-8, but template.bat does not switch the console "
     "to UTF-8: the command interpreter reads enc.bat in the console's code page and the "
     "names reach the encoder garbled; put \"chcp 65001 >nul\" near the top of template.bat\n" +
         summary(2, "UTF-8") + warnings(1)},
    {"AnsiNamesWithChcp65001",
     with(with(kit, "template.bat", "@chcp  65001 >nul\r\n__ENCFUNC__\r\ngoto :eof\r\n:ENCFUNC\r\n"), "list",
          "in\tt\tCaf\xE9.mkv\nin\tt\tb.mkv\n"),
     0,
     "list:1:6: warning: output names are in an 8-bit code page (such as Windows-1252 or "
     "Shift-JIS), not UTF-8, but template.bat switches the console to UTF-8 (chcp 65001 on its "
     "line 1): the names reach the encoder garbled; save the list as UTF-8, or keep it ANSI "
     "and write " + ansi_chcp + " in place of that chcp\n" +
         summary(2, "an 8-bit code page (ANSI or OEM), not UTF-8") + warnings(1)},

    // A template that hands enc.bat to encprep-run: names pass as UTF-16, so
    // neither the code page nor %, ^ or ! in them matter; without {output}
    // on its line, encprep-run would run no job.
    {"RunnerLineTakesNamesWhole",
     with(with(kit, "template.bat",
               "@echo off\r\nset \"ENCODER=\"C:\\E (x86)\\enc.exe\"\"\r\n"
               "\"%~dp0encprep-run.exe\" \"%~f0\" -- \"%ENCODER%\" --out {output} & exit /b\r\n"
               "__ENCFUNC__\r\nexit /b\r\n:ENCFUNC\r\n"),
          "list", "in\tt\tCaf\xC3\xA9 100% ^^.mkv\nin\tt\tb.mkv\n"),
     0, summary(2, "UTF-8") + succeeds},
    {"RunnerLineWithoutOutput",
     with(kit, "template.bat",
          "\"%~dp0encprep-run.exe\" \"%~f0\" -- enc.exe --out {final} & exit /b\r\n"
          "__ENCFUNC__\r\nexit /b\r\n:ENCFUNC\r\n"),
     0,
     "template.bat:1: warning: the line that starts encprep-run has no {output}: encprep-run "
     "runs no job without it; pass {output} with your encoder's output option\n" +
         two_jobs +
         warnings(1, "encprep would succeed, but enc.bat would fail every job: encprep-run is "
                     "given no {output}")},

    // The templates.
    {"TemplateWarnings",
     with(with(kit, "template.v.avs", "__infile__ __INFILE_ __INFILE__OUTFILE__ __OUTFILE\n"),
          "template.a.avs", "no placeholders\n\0__INFILE__"s),
     0,
     "template.v.avs:1:1: warning: \"__infile__\" looks like a placeholder but is copied "
     "unchanged\n"
     "template.v.avs:1:12: warning: \"__INFILE_\" looks like a placeholder but is copied "
     "unchanged\n"
     "template.v.avs:1:32: warning: \"OUTFILE__\" looks like a placeholder but is copied "
     "unchanged\n"
     "template.v.avs:1:42: warning: \"__OUTFILE\" looks like a placeholder but is copied "
     "unchanged\n"
     "template.a.avs: warning: holds none of __INFILE__, __OUTFILE__, __TIMETRIM__: every audio "
     "script will be the same\n"
     "template.a.avs:2:1: warning: a NUL byte ends the template here; the 10 bytes after it are "
     "never written\n" +
         two_jobs + warnings(6)},
    {"BatchWithoutMarkerOrLabel", with(kit, "template.bat", "echo __ENCFUNC_\r\ncall :ENCFUNC\r\n:ENCFUNC2\r\n"),
     0,
     "template.bat: warning: holds no __ENCFUNC__ marker: enc.bat will call no job\n"
     "template.bat: warning: defines no :ENCFUNC label: every call line in enc.bat will fail\n"
     "template.bat:1:6: warning: \"__ENCFUNC_\" looks like the __ENCFUNC__ marker but is copied "
     "unchanged\n"
     "list: 2 jobs, ASCII\n"
     "a run writes 5 files: 000000.v.avs to 000001.v.avs, 000000.a.avs to 000001.a.avs, "
     "enc.bat\n"
     "enc.bat gets 0 call lines (0 markers times 2 jobs)\n" +
         warnings(3, "encprep would succeed, but enc.bat would encode nothing: template.bat "
                     "holds no __ENCFUNC__ marker")},
    // Overlapping markers expand once; a label on the last line of an LF file counts.
    {"LabelOnTheLastLineAndOverlappingMarkers",
     with(kit, "template.bat", "__ENCFUNC__ENCFUNC__\r\nexit /b\r\n  :encfunc"), 0,
     "template.bat:1:12: warning: \"ENCFUNC__\" looks like the __ENCFUNC__ marker but is copied "
     "unchanged\n" + two_jobs + warnings(1)},
    {"BatchTemplateMistakes",
     with(kit, "template.bat",
          "\xEF\xBB\xBF@echo off\r\n:: __ENCFUNC__\r\n__ENCFUNC__\r\ngoto :eof\r\n:ENCFUNC\r\n"
          "echo __INFILE__\r\n"),
     0,
     "template.bat:1:1: warning: starts with a UTF-8 byte order mark: the command interpreter "
     "takes its 3 bytes for part of the first command, so line 1 fails; save template.bat as "
     "\"UTF-8\" without BOM, or as ANSI\n"
     "template.bat:2:4: warning: __ENCFUNC__ in a comment still becomes the call lines, and "
     "only the first of them is commented out: every other job runs from here too; remove the "
     "marker from this line\n"
     "template.bat:6:6: warning: \"__INFILE__\" is not replaced in template.bat (only "
     "__ENCFUNC__ is) and reaches enc.bat as it stands; in :ENCFUNC use %1 (video script), %2 "
     "(audio script) and %3 (output file)\n"
     "list: 2 jobs, ASCII\n"
     "a run writes 5 files: 000000.v.avs to 000001.v.avs, 000000.a.avs to 000001.a.avs, "
     "enc.bat\n"
     "enc.bat gets 4 call lines (2 markers times 2 jobs)\n" +
         warnings(3)},
    {"LabelInAnyCaseAfterBlanks", with(kit, "template.bat", "__ENCFUNC__\r\nexit /b\r\n  :encfunc\r\n"), 0,
     two_jobs + succeeds},

    // What earlier runs left.
    {"ScriptsOfAnEarlierRun",
     with(with(with(kit, "000002.v.avs", ""), "1000000.a.avs", ""), "0000003.v.avs", ""), 0,
     "000002.v.avs: warning: left from an earlier run (2 such scripts, 000002.v.avs to "
     "1000000.a.avs): the new enc.bat will not call it\n" +
         two_jobs + warnings(1)},
    {"BatchOfARunThatStopped", with(kit, "enc.bat", std::string(unfinished_batch)), 0,
     "enc.bat: warning: is the stand-in encprep puts there while it writes the jobs; it "
     "encodes nothing: the run that put it there ended before it finished; fix what the "
     "errors here say, then run encprep again\n" +
         two_jobs + warnings(1)},
    {"CtrlZAsTheLastByteHidesNothing", with(kit, "list", "inA\ttrimA\toutA\ninB\ttrimB\toutB\n\x1A"),
     0, two_jobs + succeeds},
    {"OneJob", with(kit, "list", "in\tt\tout\n"), 0,
     "list: 1 job, ASCII\na run writes 3 files: 000000.v.avs, 000000.a.avs, enc.bat\n"
     "enc.bat gets 1 call line (1 marker times 1 job)\n" +
         succeeds},
    // Two findings of one kind on each line: lines are counted, not findings.
    {"TwoFindingsOfAKindOnEachLine",
     with(kit, "list", "\"in\"\t\"t\"\tout1\n\"in\"\t\"t\"\tout2\n\"in\"\t\"t\"\tout3\n"
                       "\"in\"\t\"t\"\tout4\n\"in\"\t\"t\"\tout5\n"),
     0,
     repeat_lines(3) + "list: ... and 2 more lines like it: lines 4-5 (encprep-check --all shows every one)\n" +
         summary(5, "ASCII") + warnings(10)},
    {"EmptyList", with(kit, "list", ""), 0,
     "list: 0 jobs, ASCII\na run writes 1 file: enc.bat\n"
     "enc.bat gets 0 call lines (1 marker times 0 jobs)\n" +
         succeeds},
};

// The fixture adds nothing of its own; each row of cases runs the same body through GetParam.
class Check : public testing::TestWithParam<check_case> {};

TEST_P(Check, PrintsItsFindingsAndVerdict)
{
    const check_case& c = GetParam();
    // A fresh folder per row keeps one case's files and directories from reaching another.
    temp_folder folder;
    for (const auto& [name, bytes] : c.given)
        write_file(folder.path / name, bytes);
    // Made after the files are written; the rows use names that `given` does not hold.
    for (const std::string& dir : c.dirs)
        fs::create_directory(folder.path / dir);
    // Taken once setup is done, so the comparison at the end covers only what the check itself
    // does to the folder.
    const auto before = snapshot(folder.path);

    std::string expected = c.output;
    // Replaces every "{folder}" with the absolute path, 8 being the length of "{folder}"; each
    // search starts again from the front of the string.
    for (std::size_t at; (at = expected.find("{folder}")) != std::string::npos;)
        expected.replace(at, 8, folder.path.string());
    std::string output;
    // Every row runs with --no-lookups; the console tests below run without it and create the
    // input files their lists name, so their reports stay free of other findings.
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {"--no-lookups"}, output), c.status);
    // An exact match: wording, order, blank lines and the trailing newline all count.
    EXPECT_EQ(output, expected);
    // The check only reads: the snapshot after it ran must equal the one before, even for rows
    // whose verdict says a run would succeed.
    EXPECT_EQ(snapshot(folder.path), before);
}

// Names each instance after its row, as Table/Check.PrintsItsFindingsAndVerdict/<name>, so a
// failure points straight at the case.
INSTANTIATE_TEST_SUITE_P(Table, Check, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<check_case>& info) {
                             return std::string(info.param.name);
                         });

// The kit goes into a subfolder so the folder argument can be tested; the folder the check starts
// in then holds none of the four input files.
TEST(CheckCommandLine, HelpVersionFolderAndUsageErrors)
{
    temp_folder folder;
    fs::create_directory(folder.path / "jobs");
    for (const auto& [name, bytes] : kit)
        write_file(folder.path / "jobs" / name, bytes);
    std::string output;

    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {"--help"}, output), 0);
    // rfind(text, 0) == 0 holds only when the output starts with the usage line, so the rest of
    // the help text may change freely.
    EXPECT_EQ(output.rfind("usage: encprep-check [--all] [--no-lookups] [DIR | DIR/list]\n", 0), 0u);
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {"--version"}, output), 0);
    // ENCPREP_VERSION joins the literals at compile time, so the expected line follows whatever
    // version the build defines.
    EXPECT_EQ(output, "encprep-check " ENCPREP_VERSION "\n");
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {"--no-lookups", "jobs"}, output), 0);
    // With a folder argument, the folder as given and the platform's separator stand before each
    // file name, so the report reads "jobs/list: 2 jobs, ..." with a slash or a backslash.
    EXPECT_EQ(output, "jobs" + std::string(1, fs::path::preferred_separator) + two_jobs + succeeds);
    // "/?" gives the same help text as --help.
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {"/?"}, output), 0);
    EXPECT_EQ(output.rfind("usage: encprep-check [--all] [--no-lookups] [DIR | DIR/list]\n", 0), 0u);

    // Exit status 2 marks a usage error: an unknown option, a second folder argument, or a folder
    // that does not exist.
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {"--frobnicate"}, output), 2);
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {"jobs", "jobs"}, output), 2);
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {"no such folder"}, output), 2);
    // Only the last call's output is compared: a folder that does not exist leaves nothing in the
    // captured output.
    EXPECT_EQ(output, "");
}

#ifdef _WIN32
// A folder named in any script, given as an argument (or dropped on the
// program), is checked and printed as it was given.
TEST(CheckOnWindows, FolderOfAnyNameAsArgument)
{
    temp_folder folder;
    // A folder name made of non-ASCII UTF-8 bytes, passed to the check unchanged as its argument.
    const std::string name = "Caf\xC3\xA9 \xE3\x82\xB8\xE3\x83\xA7\xE3\x83\x96";
    // Built from std::u8string so std::filesystem reads the bytes as UTF-8; a plain std::string
    // would be read in the ANSI code page and name another folder.
    const fs::path jobs = folder.path / std::u8string(name.begin(), name.end());
    fs::create_directory(jobs);
    for (const auto& [file, bytes] : kit)
        write_file(jobs / file, bytes);
    std::string output;
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {"--no-lookups", name}, output), 0);
    // The folder prints with the same UTF-8 bytes it was given, followed by a backslash, the
    // Windows separator.
    EXPECT_EQ(output, name + "\\" + two_jobs + succeeds);
}

// Names from an 8-bit (ANSI) list reach a file or pipe as UTF-8, like the
// rest of the report; the console gets UTF-16.
TEST(CheckOnWindows, AnsiNamesPrintAsUtf8IntoAPipe)
{
    temp_folder folder;
    // Both lines name the same output in one 8-bit byte, so the duplicate-output finding must
    // quote that name.
    for (const auto& [file, bytes] : with(kit, "list", "in\tt\tCaf\xE9.mkv\nin\tt\tCaf\xE9.mkv\n"))
        write_file(folder.path / file, bytes);
    std::string output;
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {"--no-lookups"}, output), 0);
    // Expected in its UTF-8 form, as the output goes into a pipe rather than a console; streaming
    // the output makes a failure show the whole report.
    EXPECT_NE(output.find("\"Caf\xC3\xA9.mkv\" is also the output of line 1"), std::string::npos)
        << output;
}

// Started with a console of its own, the check keeps it open until Enter.
TEST(CheckOnWindows, WaitsForEnterInAConsoleOfItsOwn)
{
    temp_folder folder;
    // This run omits --no-lookups, so the inputs the kit's list names, inA and inB, exist as empty
    // files and the report stays two_jobs + succeeds.
    for (const auto& [file, bytes] : with(with(kit, "inA", ""), "inB", ""))
        write_file(folder.path / file, bytes);
    std::string output;
    // "\r\n" is the Enter typed into the console; the captured output ends with the prompt and no
    // newline after it.
    EXPECT_EQ(run_in_own_console(ENCPREP_CHECK_EXE, folder.path, "\r\n", output), 0);
    EXPECT_EQ(output, two_jobs + succeeds + "\nPress Enter to close this window.");
}

// There, findings alike on many lines are counted with the way to see them
// all: type A, and the whole report follows before the window closes.
TEST(CheckOnWindows, OffersEveryLineInAConsoleOfItsOwn)
{
    temp_folder folder;
    for (const auto& [file, bytes] : with(kit, "list", "in\tt\t a.mkv\nin\tt\t b.mkv\nin\tt\t c.mkv\n"
                                                       "in\tt\t d.mkv\nin\tt\t e.mkv\n"))
        write_file(folder.path / file, bytes);
    // The list's input file, so lookups add no finding about it.
    write_file(folder.path / "in", "");
    const std::string offer =
        "\nType A and press Enter to see every line, or press Enter to close this window.";
    std::string output;
    EXPECT_EQ(run_in_own_console(ENCPREP_CHECK_EXE, folder.path, "\r\n", output), 0);
    // In a console of its own the hint says to type A instead of naming --all.
    EXPECT_NE(output.find("list: ... and 2 more lines like it: lines 4-5 (type A below to see "
                          "every one)\n"),
              std::string::npos)
        << output;
    // The first report ends with the offer, since lines were left out of it.
    EXPECT_TRUE(output.ends_with("0 errors, 5 warnings: a run would succeed\n" + offer)) << output;

    // As typed in a hurry: a capital with a blank on either side.
    EXPECT_EQ(run_in_own_console(ENCPREP_CHECK_EXE, folder.path, " A \r\n\r\n", output), 0);
    // The offer followed by the echoed newline marks where the first report ends and the full one
    // begins.
    const std::size_t whole = output.find(offer + "\n");
    ASSERT_NE(whole, std::string::npos) << output;
    // Everything after that point is the second, full report.
    const std::string second = output.substr(whole + offer.size() + 1);
    EXPECT_NE(second.find("list:5:"), std::string::npos) << output;
    // The full report counts no lines away.
    EXPECT_EQ(second.find("more lines like it"), std::string::npos) << output;
    // After the full report there is nothing left to show, so only the close prompt follows.
    EXPECT_TRUE(second.ends_with("0 errors, 5 warnings: a run would succeed\n\nPress Enter to "
                                 "close this window."))
        << output;
}
#endif

// Over the fuzzer's seed lists, the check's verdict is the tool's status.
TEST(CheckVerdict, MatchesTheToolOnEverySeedList)
{
    // Each file in the list subfolder of the fuzzer's seeds becomes the list, beside the kit's
    // templates.
    for (const fs::directory_entry& seed :
         fs::directory_iterator(native_path(ENCPREP_FUZZ_SEEDS) / "list")) {
        // Names the seed in any failure, since all seeds share one test.
        SCOPED_TRACE(seed.path().filename().string());
        temp_folder folder;
        for (const auto& [name, bytes] : with(kit, "list", read_file(seed.path())))
            write_file(folder.path / name, bytes);
        // The check runs first, while the folder holds only the four inputs; the tool then writes
        // scripts and enc.bat into it.
        const int verdict = run_in(ENCPREP_CHECK_EXE, folder.path);
        const int status = run_in(ENCPREP_EXE, folder.path);
        // The tool may fail with any nonzero status, such as the -1 the verdicts name, so it
        // collapses to the check's 1; success must be 0 on both sides.
        EXPECT_EQ(verdict, status == 0 ? 0 : 1);
    }
}

} // namespace
