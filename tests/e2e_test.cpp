// End to end: the built tool runs in a fresh folder, and every file it
// leaves there is compared byte for byte, with its exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "batch.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {


// One row of the table below, run once by EndToEnd. The constructor defaults the last four
// members, so most rows give only a name, the inputs, a status and the writes. Because the
// defaults are positional, a row that needs links or arguments must pass {} for every earlier
// member it skips, as ListIsALinkToItself does for dirs.
struct e2e_case {
    e2e_case(const char* name, files given, int status, files writes,
             std::vector<std::string> dirs = {}, std::map<std::string, std::string> links = {},
             std::vector<std::string> args = {}, std::uint64_t file_size_limit = 0)
        : name(name), given(std::move(given)), status(status), writes(std::move(writes)),
          dirs(std::move(dirs)), links(std::move(links)), args(std::move(args)),
          file_size_limit(file_size_limit)
    {
    }
    // Becomes the test's name through the instantiation's name generator, so it must be unique in
    // the table and use only letters, digits and underscores, as gtest requires. It is also the
    // key looked up in check_says.
    const char* name;
    files given;                              // written into the folder first
    // The exit status expected from encprep. It also sets the verdict expected from encprep-check:
    // 0 stays 0 and any other status expects 1, except on rows with a file-size limit.
    int status;
    // Overlaid on given when the expected folder is built, so a name in both takes these bytes. A
    // name only in given must come through the run unchanged.
    files writes;                             // what the run creates or replaces
    std::vector<std::string> dirs;            // directories made before the run
    std::map<std::string, std::string> links; // symbolic links made before the run
    std::vector<std::string> args;            // command-line arguments
    std::uint64_t file_size_limit;            // bytes a file may reach, if not 0
};

// The small kit most cases share: LF video template, CR LF audio template,
// a batch template with one marker on its own line.
const std::string video_template = "v __INFILE__|__TIMETRIM__|__OUTFILE__\n";
// Ends in CR LF while the video template ends in LF alone, so the expected scripts show that each
// template's line ends are copied as they stand.
const std::string audio_template = "a __INFILE__ __TIMETRIM__\r\n";
// The marker sits on its own line, followed by CR LF; batch() below rebuilds this same text with
// the call lines in the marker's place.
const std::string batch_template = "@echo off\r\n__ENCFUNC__\r\ngoto :eof\r\n:ENCFUNC\r\n";

// The four inputs every ordinary run reads, with the list text passed through byte for byte. Rows
// then swap or drop entries with with() and without().
files kit(const std::string& list)
{
    return {{"list", list},
            {"template.v.avs", video_template},
            {"template.a.avs", audio_template},
            {"template.bat", batch_template}};
}



// Zero-pads to six digits, for example 7 gives "000007". Longer numbers are never cut, because the
// pad count stops at 0: 1234567 stays "1234567".
std::string number(int index)
{
    std::string digits = std::to_string(index);
    return std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits;
}

// Index 1 gives "000001.v.avs" and "000001.a.avs", the names the run gives each job's scripts.
std::string video_name(int index) { return number(index) + ".v.avs"; }
std::string audio_name(int index) { return number(index) + ".a.avs"; }

// The video script the shared template yields for one job, with each placeholder replaced by its
// field. For example ("inA", "trimA", "outA") gives "v inA|trimA|outA\n".
std::string video(const std::string& in, const std::string& trim, const std::string& out)
{
    return "v " + in + "|" + trim + "|" + out + "\n";
}

// The audio template has no __OUTFILE__, so only the input and trim reach this script, and its CR
// LF is kept.
std::string audio(const std::string& in, const std::string& trim)
{
    return "a " + in + " " + trim + "\r\n";
}

// One call line for one job and one marker. For job 0 with output "outA" it gives: call :ENCFUNC
// 000000.v.avs 000000.a.avs "outA" followed by CR LF. Only the output name is quoted, which is why
// a double quote in that field makes the list invalid.
std::string call(int index, const std::string& out)
{
    return "call :ENCFUNC " + video_name(index) + " " + audio_name(index) + " \"" + out + "\"\r\n";
}

// The shared batch template with the marker replaced by calls. The CR LF after calls is the one
// that followed the marker, so an empty list leaves "@echo off\r\n\r\ngoto :eof..." with a blank
// line.
std::string batch(const std::string& calls)
{
    return "@echo off\r\n" + calls + "\r\ngoto :eof\r\n:ENCFUNC\r\n";
}

// The three fields of one list line, in the list's column order: input, trim, output.
struct job {
    std::string in, trim, out;
};

// Everything a complete run over `jobs` writes with the shared kit.
files outputs(const std::vector<job>& jobs)
{
    // Keys are script names and enc.bat; each job adds two scripts, numbered from 0 in list order.
    files written;
    std::string calls;
    // The index is an int because number() takes one; the cast keeps the comparison between signed
    // values.
    for (int i = 0; i < static_cast<int>(jobs.size()); ++i) {
        const job& j = jobs[static_cast<std::size_t>(i)];
        written[video_name(i)] = video(j.in, j.trim, j.out);
        written[audio_name(i)] = audio(j.in, j.trim);
        // Call lines collect in job order, so enc.bat lists the jobs as the list gives them.
        calls += call(i, j.out);
    }
    // Built only after the loop, once every call line is known; with no jobs it still holds the
    // template with the marker gone.
    written["enc.bat"] = batch(calls);
    return written;
}

// A run that stops after its first script leaves this enc.bat.
files only_videos(const std::vector<job>& jobs)
{
    // Models a run that stops after writing the video scripts: enc.bat holds unfinished_batch and
    // only these jobs' video scripts exist. Passing fewer jobs than the list has models a stop
    // partway through the videos; for example {three_jobs[0]} means only 000000.v.avs was written.
    files written{{"enc.bat", std::string(unfinished_batch)}};
    for (int i = 0; i < static_cast<int>(jobs.size()); ++i) {
        const job& j = jobs[static_cast<std::size_t>(i)];
        written[video_name(i)] = video(j.in, j.trim, j.out);
    }
    return written;
}

// Every script of a complete run, but with enc.bat still at unfinished_batch: the state after the
// batch itself could not be written in full.
files scripts(const std::vector<job>& jobs)
{
    return with(outputs(jobs), "enc.bat", std::string(unfinished_batch));
}

// The job vectors and their list texts must describe the same lines, since rows pair, for example,
// kit(two_jobs_list) with outputs(two_jobs).
const std::vector<job> two_jobs = {{"inA", "trimA", "outA"}, {"inB", "trimB", "outB"}};
const std::string two_jobs_list = "inA\ttrimA\toutA\ninB\ttrimB\toutB\n";
const std::vector<job> three_jobs = {two_jobs[0], two_jobs[1], {"inC", "trimC", "outC"}};
const std::string three_jobs_list = two_jobs_list + "inC\ttrimC\toutC\n";

// length counts the bytes before the line end, and length must be at least 5. For example,
// line_of(1022) gives an output of 1017 'o's, which is out_1017. The table expects 1022 bytes to
// be accepted before a line end and 1023 to fail, while a last line with no line end may reach
// 1023.
std::string line_of(std::size_t length)
{
    // "in", TAB, "t", TAB, then the output name fills the line.
    return "in\tt\t" + std::string(length - 5, 'o');
}

// The output field of line_of(1022); out_1017 + "o" is the one of line_of(1023).
const std::string out_1017(1017, 'o');
// Put on both sides of the marker, it makes enc.bat about 1.2 MB, so the batch cannot go out in a
// single small write.
const std::string big_batch_text(600'000, 'x');

// Each row lists the folder before the run, the expected status and the files the run must leave.
// A failing row with writes {} expects the folder to end exactly as given. Directories and links
// from dirs and links take the places of files, so a row can block a chosen output name, such as
// 000001.v.avs, and check how far the run got before it stopped.
const e2e_case cases[] = {
    // The run as a user sees it, and the list rules that decide validity.
    {"TypicalRunWritesTwoScriptsPerJobAndTheBatch", kit(two_jobs_list), 0, outputs(two_jobs)},
    {"EmptyListWritesOnlyTheBatch", kit(""), 0, outputs({})},
    {"LastLineWithoutLineEnd", kit("in\tt\tout"), 0, outputs({{"in", "t", "out"}})},
    {"OneLineEndAfterTheLastJob", kit("in\tt\tout\n"), 0, outputs({{"in", "t", "out"}})},
    {"TwoLineEndsAfterTheLastJob", kit("in\tt\tout\n\n"), failed_status, {}},
    {"EmptyLineBetweenJobs", kit("inA\ttA\toutA\n\ninB\ttB\toutB\n"), failed_status, {}},
    {"OnlyAnEmptyLine", kit("\n"), failed_status, {}},
    {"CrLfLineEndsLeaveNoCrInAField", kit("inA\ttrimA\toutA\r\ninB\ttrimB\toutB\r\n"), 0,
     outputs(two_jobs)},
    {"LoneCrIsAnOrdinaryByte", kit("in\tt\tout\rx\n"), 0, outputs({{"in", "t", "out\rx"}})},
    {"CtrlZEndsTheList", kit("in\tt\tout\n\x1A\n\nnot a job\n"), 0, outputs({{"in", "t", "out"}})},
    {"CtrlZInsideAFieldEndsIt", kit("in\tt\tou\x1At\n"), 0, outputs({{"in", "t", "ou"}})},
    {"RunsOfTabsSeparateLikeOne", kit("in\t\t\tt\t\tout\n"), 0, outputs({{"in", "t", "out"}})},
    {"TwoTabsCannotMakeAnEmptyField", kit("in\t\tout\n"), failed_status, {}},
    {"LineStartingWithTab", kit("\tin\tt\tout\n"), failed_status, {}},
    {"LineEndingAfterItsSecondTabs", kit("in\tt\t\n"), failed_status, {}},
    {"TwoFields", kit("in\tt\n"), failed_status, {}},
    {"FourthColumnIsIgnored", kit("in\tt\tout\tmore\tand more\n"), 0,
     outputs({{"in", "t", "out"}})},
    {"SpacesStayInTheirFields", kit(" my movie.avi \t 0 \t out put \n"), 0,
     outputs({{" my movie.avi ", " 0 ", " out put "}})},
    {"NulEndsEachStoredField", kit(std::string("in\0x\tt\0y\tout\0z\n", 15)), 0,
     outputs({{"in", "t", "out"}})},
    {"LineOf1022BeforeItsLineEnd", kit(line_of(1022) + "\n"), 0, outputs({{"in", "t", out_1017}})},
    {"LineOf1023BeforeItsLineEnd", kit(line_of(1023) + "\n"), failed_status, {}},
    {"LastLineOf1023WithoutLineEnd", kit(line_of(1023)), 0,
     outputs({{"in", "t", out_1017 + "o"}})},
    {"LastLineOf1024WithoutLineEnd", kit(line_of(1024)), failed_status, {}},
    {"OverlongLineAmongJobs", kit("in\tt\tout\n" + line_of(2000) + "\nin\tt\tout\n"),
     failed_status, {}},
    {"CrLfDoesNotCountTowardTheLimit", kit(line_of(1022) + "\r\n"), 0,
     outputs({{"in", "t", out_1017}})},
    {"ArgumentsChangeNothing", kit(two_jobs_list), 0, outputs(two_jobs), {}, {},
     {"--help", "list", "two words"}},

    // Missing inputs at each stage, and what stays.
    {"NoList", without(kit(""), "list"), failed_status, {}},
    {"NoVideoTemplateKeepsTheOldBatch",
     with(without(kit(two_jobs_list), "template.v.avs"), "enc.bat", "old batch"), failed_status,
     {}},
    {"NoVideoTemplateWithEmptyList", without(kit(""), "template.v.avs"), failed_status, {}},
    // Every input is read before the first write: a missing one changes nothing.
    {"NoAudioTemplateKeepsTheOldBatch",
     with(without(kit(two_jobs_list), "template.a.avs"), "enc.bat", "old batch"), failed_status,
     {}},
    {"NoBatchTemplateKeepsTheOldBatch",
     with(without(kit(two_jobs_list), "template.bat"), "enc.bat", "old batch"), failed_status,
     {}},
    {"NoBatchTemplateWithEmptyListKeepsTheOldBatch",
     with(without(kit(""), "template.bat"), "enc.bat", "old batch"), failed_status, {}},

    // Outputs of an earlier run.
    {"OutputsAreReplacedFromTheStart",
     with(with(kit("in\tt\tout\n"), "000000.v.avs", std::string(200, 'x')), "enc.bat",
          std::string(300, 'y')),
     0, outputs({{"in", "t", "out"}})},
    {"ScriptsNumberedBeyondTheListStay",
     with(with(kit("in\tt\tout\n"), "000001.v.avs", "old"), "000007.a.avs", "old"), 0,
     outputs({{"in", "t", "out"}})},

    // Templates: substitution edge cases, a NUL, empty ones.
    {"SubstitutionEdgeCases",
     with(kit("__OUTFILE__\tT\tO\n"), "template.v.avs",
          "__INFILE__OUTFILE__|__INFILE____OUTFILE__|___TIMETRIM__|__infile__|__ENCFUNC__|"
          "__TIMETRIM__ __TIMETRIM__|__OUTFILE__"),
     0,
     with(outputs({{"__OUTFILE__", "T", "O"}}), "000000.v.avs",
          "__OUTFILE__OUTFILE__|__OUTFILE__O|_T|__infile__|__ENCFUNC__|T T|O")},
    {"TemplateIsCutAtItsFirstNul",
     with(kit("in\tt\tout\n"), "template.a.avs", std::string("a __INFILE__\0__OUTFILE__", 24)),
     0, with(outputs({{"in", "t", "out"}}), "000000.a.avs", "a in")},
    {"EmptyTemplatesGiveEmptyFiles",
     with(with(kit(two_jobs_list), "template.v.avs", ""), "template.bat", ""), 0,
     with(with(with(outputs(two_jobs), "000000.v.avs", ""), "000001.v.avs", ""), "enc.bat", "")},

    // The batch template's markers.
    {"MarkerTwiceListsEveryJobTwice",
     with(kit(two_jobs_list), "template.bat", "__ENCFUNC__\n__ENCFUNC__"), 0,
     with(outputs(two_jobs), "enc.bat",
          call(0, "outA") + call(1, "outB") + "\n" + call(0, "outA") + call(1, "outB"))},
    {"OverlappingMarkerIsNotExpanded",
     with(kit("in\tt\tout\n"), "template.bat", "__ENCFUNC__ENCFUNC__\n"), 0,
     with(outputs({{"in", "t", "out"}}), "enc.bat", call(0, "out") + "ENCFUNC__\n")},
    {"BatchKeepsScriptPlaceholdersAndLowerCaseMarkers",
     with(kit("in\tt\tout\n"), "template.bat", "__INFILE__ __encfunc__ __ENCFUNC__"), 0,
     with(outputs({{"in", "t", "out"}}), "enc.bat", "__INFILE__ __encfunc__ " + call(0, "out"))},
    {"MarkersVanishWithAnEmptyList", with(kit(""), "template.bat", "a__ENCFUNC__b"), 0,
     {{"enc.bat", "ab"}}},
    // More template than one piece enc.bat is written in.
    {"BatchLargerThanOneWritePiece",
     with(kit("in\tt\tout\n"), "template.bat", big_batch_text + "__ENCFUNC__" + big_batch_text), 0,
     with(outputs({{"in", "t", "out"}}), "enc.bat", big_batch_text + call(0, "out") + big_batch_text)},
    {"PercentReachesTheCallLine", kit("in\tt\t100% %PATH%\n"), 0,
     outputs({{"in", "t", "100% %PATH%"}})},
    // A double quote would end the output's quotes on its call line and run
    // the rest as commands: the list is invalid. Other fields never reach enc.bat.
    {"QuoteInAnOutputNameFailsTheList", kit("in\tt\tout\nin\tt\tsay \"hi\" & echo\n"),
     failed_status, {}},
    {"QuotesInOtherFieldsStay", kit("\"in\"\t\"t\"\tout\n"), 0,
     outputs({{"\"in\"", "\"t\"", "out"}})},

    // Inputs and outputs that are not what they should be.
    {"ListIsADirectory", without(kit(""), "list"), failed_status, {}, {"list"}},
    {"ListIsALinkToItself", without(kit(""), "list"), failed_status, {}, {}, {{"list", "list"}}},
    {"VideoTemplateIsADirectory", without(kit(two_jobs_list), "template.v.avs"), failed_status,
     {}, {"template.v.avs"}},
    {"BatchTemplateIsADirectory", without(kit(two_jobs_list), "template.bat"), failed_status,
     {}, {"template.bat"}},
    {"FirstVideoScriptNameTakenByADirectory", kit(three_jobs_list), failed_status,
     only_videos({}), {"000000.v.avs"}},
    {"MiddleVideoScriptNameTakenByADirectory", kit(three_jobs_list), failed_status,
     only_videos({three_jobs[0]}), {"000001.v.avs"}},
    {"LastVideoScriptNameTakenByADirectory", kit(three_jobs_list), failed_status,
     only_videos({three_jobs[0], three_jobs[1]}), {"000002.v.avs"}},
    {"LastAudioScriptNameTakenByADirectory", kit(three_jobs_list), failed_status,
     with(with(only_videos(three_jobs), "000000.a.avs", audio("inA", "trimA")), "000001.a.avs",
          audio("inB", "trimB")),
     {"000002.a.avs"}},
    {"AudioScriptNameTakenByADirectory", kit(two_jobs_list), failed_status,
     only_videos(two_jobs), {"000000.a.avs"}},
    {"BatchNameTakenByADirectoryStopsBeforeAnyScript", kit(two_jobs_list), failed_status, {},
     {"enc.bat"}},
    // Outputs are never written through a link: the link gives way to a file
    // of the run's own, wherever it pointed.
    {"LinkNamedLikeAScriptIsReplaced", kit(two_jobs_list), 0, outputs(two_jobs), {},
     {{"000001.v.avs", "/dev/full"}}},
    {"LinkNamedLikeTheBatchIsReplaced", kit(two_jobs_list), 0, outputs(two_jobs), {},
     {{"enc.bat", "/dev/full"}}},
    {"DanglingLinkNamedLikeAScriptIsReplaced", kit(two_jobs_list), 0, outputs(two_jobs), {},
     {{"000000.a.avs", "no-such-folder/x"}}},
    // Room for every script but not for the whole batch: it is not left cut
    // short but put back to the one that encodes nothing.
    {"BatchPastTheFileSizeLimitIsLeftUnfinished",
     with(kit(two_jobs_list), "template.bat", std::string(3000, 'x') + "__ENCFUNC__"),
     failed_status, scripts(two_jobs), {}, {}, {}, 2048},
};

// What encprep-check prints on each row where it finds something, word for
// word ("{folder}" stands for the folder's absolute path); on every other row
// it finds nothing.
const std::map<std::string, std::string> check_says = {
    {"AudioScriptNameTakenByADirectory",
     "000000.a.avs: error: a directory has this name, so the run cannot write it\n"
     "list: 2 jobs, ASCII\n"
     "a run writes 5 files: 000000.v.avs to 000001.v.avs, 000000.a.avs to 000001.a.avs, enc.bat\n"
     "enc.bat gets 2 call lines (1 marker times 2 jobs)\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"BatchKeepsScriptPlaceholdersAndLowerCaseMarkers",
     "template.bat: warning: defines no :ENCFUNC label: every call line in enc.bat will fail\n"
     "template.bat:1:1: warning: \"__INFILE__\" is not replaced in template.bat (only __ENCFUNC__ is) and reaches enc.bat as it stands; in :ENCFUNC use %1 (video script), %2 (audio script) and %3 (output file)\n"
     "template.bat:1:12: warning: \"__encfunc__\" looks like the __ENCFUNC__ marker but is copied unchanged\n"
     "list: 1 job, ASCII\n"
     "a run writes 3 files: 000000.v.avs, 000000.a.avs, enc.bat\n"
     "enc.bat gets 1 call line (1 marker times 1 job)\n"
     "0 errors, 3 warnings: encprep would succeed, but enc.bat would "
     "fail every job: template.bat defines no :ENCFUNC label\n"},
    {"BatchLargerThanOneWritePiece",
     "template.bat: warning: defines no :ENCFUNC label: every call line in enc.bat will fail\n"
     "list: 1 job, ASCII\n"
     "a run writes 3 files: 000000.v.avs, 000000.a.avs, enc.bat\n"
     "enc.bat gets 1 call line (1 marker times 1 job)\n"
     "0 errors, 1 warning: encprep would succeed, but enc.bat would "
     "fail every job: template.bat defines no :ENCFUNC label\n"},
    {"BatchNameTakenByADirectoryStopsBeforeAnyScript",
     "enc.bat: error: a directory has this name, so the run cannot write it\n"
     "list: 2 jobs, ASCII\n"
     "a run writes 5 files: 000000.v.avs to 000001.v.avs, 000000.a.avs to 000001.a.avs, enc.bat\n"
     "enc.bat gets 2 call lines (1 marker times 2 jobs)\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"BatchPastTheFileSizeLimitIsLeftUnfinished",
     "template.bat: warning: defines no :ENCFUNC label: every call line in enc.bat will fail\n"
     "list: 2 jobs, ASCII\n"
     "a run writes 5 files: 000000.v.avs to 000001.v.avs, 000000.a.avs to 000001.a.avs, enc.bat\n"
     "enc.bat gets 2 call lines (1 marker times 2 jobs)\n"
     "0 errors, 1 warning: encprep would succeed, but enc.bat would "
     "fail every job: template.bat defines no :ENCFUNC label\n"},
    {"BatchTemplateIsADirectory",
     "template.bat: error: cannot be read: it is a directory\n"
     "list: 2 jobs, ASCII\n"
     "a run writes 5 files: 000000.v.avs to 000001.v.avs, 000000.a.avs to 000001.a.avs, enc.bat\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"CtrlZEndsTheList",
     "list:2:1: warning: Ctrl-Z ends the list here; the 12 bytes after it are ignored\n"
     "list: 1 job, ASCII\n"
     "a run writes 3 files: 000000.v.avs, 000000.a.avs, enc.bat\n"
     "enc.bat gets 1 call line (1 marker times 1 job)\n"
     "0 errors, 1 warning: a run would succeed\n"},
    {"CtrlZInsideAFieldEndsIt",
     "list:1:8: warning: Ctrl-Z ends the list here; the 2 bytes after it are ignored\n"
     "list: 1 job, ASCII\n"
     "a run writes 3 files: 000000.v.avs, 000000.a.avs, enc.bat\n"
     "enc.bat gets 1 call line (1 marker times 1 job)\n"
     "0 errors, 1 warning: a run would succeed\n"},
    {"EmptyLineBetweenJobs",
     "list:2: error: empty line\n"
     "list: invalid (1 line of 3); warnings on its lines show once it is valid\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"EmptyTemplatesGiveEmptyFiles",
     "template.v.avs: warning: holds none of __INFILE__, __OUTFILE__, __TIMETRIM__: every video script will be the same\n"
     "template.bat: warning: holds no __ENCFUNC__ marker: enc.bat will call no job\n"
     "template.bat: warning: defines no :ENCFUNC label: every call line in enc.bat will fail\n"
     "list: 2 jobs, ASCII\n"
     "a run writes 5 files: 000000.v.avs to 000001.v.avs, 000000.a.avs to 000001.a.avs, enc.bat\n"
     "enc.bat gets 0 call lines (0 markers times 2 jobs)\n"
     "0 errors, 3 warnings: encprep would succeed, but enc.bat would "
     "encode nothing: template.bat holds no __ENCFUNC__ marker\n"},
    {"FirstVideoScriptNameTakenByADirectory",
     "000000.v.avs: error: a directory has this name, so the run cannot write it\n"
     "list: 3 jobs, ASCII\n"
     "a run writes 7 files: 000000.v.avs to 000002.v.avs, 000000.a.avs to 000002.a.avs, enc.bat\n"
     "enc.bat gets 3 call lines (1 marker times 3 jobs)\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"LastAudioScriptNameTakenByADirectory",
     "000002.a.avs: error: a directory has this name, so the run cannot write it\n"
     "list: 3 jobs, ASCII\n"
     "a run writes 7 files: 000000.v.avs to 000002.v.avs, 000000.a.avs to 000002.a.avs, enc.bat\n"
     "enc.bat gets 3 call lines (1 marker times 3 jobs)\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"LastLineOf1024WithoutLineEnd",
     "list:1:1024: error: line too long: 1024 bytes, at most 1023\n"
     "list: invalid (1 line of 1); warnings on its lines show once it is valid\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"LastVideoScriptNameTakenByADirectory",
     "000002.v.avs: error: a directory has this name, so the run cannot write it\n"
     "list: 3 jobs, ASCII\n"
     "a run writes 7 files: 000000.v.avs to 000002.v.avs, 000000.a.avs to 000002.a.avs, enc.bat\n"
     "enc.bat gets 3 call lines (1 marker times 3 jobs)\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"LineEndingAfterItsSecondTabs",
     "list:1:6: error: fewer than three fields\n"
     "list: invalid (1 line of 1); warnings on its lines show once it is valid\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"LineOf1023BeforeItsLineEnd",
     "list:1:1023: error: line too long: 1023 bytes, at most 1022\n"
     "list: invalid (1 line of 1); warnings on its lines show once it is valid\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"LineStartingWithTab",
     "list:1:1: error: line starts with a TAB\n"
     "list: invalid (1 line of 1); warnings on its lines show once it is valid\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"ListIsADirectory",
     "list: error: cannot be read: it is a directory\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"LinkNamedLikeAScriptIsReplaced",
     "000001.v.avs: warning: is a link: the run puts a file of its own in its place, and what it links to stays as it is\n"
     "list: 2 jobs, ASCII\n"
     "a run writes 5 files: 000000.v.avs to 000001.v.avs, 000000.a.avs to 000001.a.avs, enc.bat\n"
     "enc.bat gets 2 call lines (1 marker times 2 jobs)\n"
     "0 errors, 1 warning: a run would succeed\n"},
    {"LinkNamedLikeTheBatchIsReplaced",
     "enc.bat: warning: is a link: the run puts a file of its own in its place, and what it links to stays as it is\n"
     "list: 2 jobs, ASCII\n"
     "a run writes 5 files: 000000.v.avs to 000001.v.avs, 000000.a.avs to 000001.a.avs, enc.bat\n"
     "enc.bat gets 2 call lines (1 marker times 2 jobs)\n"
     "0 errors, 1 warning: a run would succeed\n"},
    {"DanglingLinkNamedLikeAScriptIsReplaced",
     "000000.a.avs: warning: is a link: the run puts a file of its own in its place, and what it links to stays as it is\n"
     "list: 2 jobs, ASCII\n"
     "a run writes 5 files: 000000.v.avs to 000001.v.avs, 000000.a.avs to 000001.a.avs, enc.bat\n"
     "enc.bat gets 2 call lines (1 marker times 2 jobs)\n"
     "0 errors, 1 warning: a run would succeed\n"},
    {"PercentReachesTheCallLine",
     "list:1:9: warning: output file holds '%', which the command interpreter expands in enc.bat: the name arrives changed; keep '%' out of output names\n"
     "list: 1 job, ASCII\n"
     "a run writes 3 files: 000000.v.avs, 000000.a.avs, enc.bat\n"
     "enc.bat gets 1 call line (1 marker times 1 job)\n"
     "0 errors, 1 warning: a run would succeed\n"},
    {"QuoteInAnOutputNameFailsTheList",
     "list:2:10: error: output file holds '\"', which ends its quotes in enc.bat (and no Windows file name holds one)\n"
     "list: invalid (1 line of 2); warnings on its lines show once it is valid\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"QuotesInOtherFieldsStay",
     "list:1:1: warning: input file stands in double quotes, as a spreadsheet writes a cell: encprep takes no quoting, so they stay part of it; save it from the spreadsheet as \"Text (Tab delimited)\", open that file in Notepad, Replace \" with nothing (Replace All), then Save As \"UTF-8\" with the name list (Save as type: All files)\n"
     "list:1:6: warning: trim value stands in double quotes, as a spreadsheet writes a cell: encprep takes no quoting, so they stay part of it; save it from the spreadsheet as \"Text (Tab delimited)\", open that file in Notepad, Replace \" with nothing (Replace All), then Save As \"UTF-8\" with the name list (Save as type: All files)\n"
     "list: 1 job, ASCII\n"
     "a run writes 3 files: 000000.v.avs, 000000.a.avs, enc.bat\n"
     "enc.bat gets 1 call line (1 marker times 1 job)\n"
     "0 errors, 2 warnings: a run would succeed\n"},
    {"ListIsALinkToItself",
     "list: error: cannot be read: it could not be opened or read\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"LoneCrIsAnOrdinaryByte",
     "list:1:9: warning: a CR without a LF does not end a line (1 such CR): what follows it stays on the same line, so jobs run together; save the list with Windows (CR LF) or Unix (LF) line ends\n"
     "list: 1 job, ASCII\n"
     "a run writes 3 files: 000000.v.avs, 000000.a.avs, enc.bat\n"
     "enc.bat gets 1 call line (1 marker times 1 job)\n"
     "0 errors, 1 warning: a run would succeed\n"},
    {"OutputsAreReplacedFromTheStart",
     "enc.bat: warning: was written from another list or template.bat than these: run now, it encodes the 0 jobs of that run, not what these give; run encprep first\n"
     "list: 1 job, ASCII\n"
     "a run writes 3 files: 000000.v.avs, 000000.a.avs, enc.bat\n"
     "enc.bat gets 1 call line (1 marker times 1 job)\n"
     "0 errors, 1 warning: a run would succeed\n"},
    {"MarkerTwiceListsEveryJobTwice",
     "template.bat: warning: defines no :ENCFUNC label: every call line in enc.bat will fail\n"
     "template.bat:1: warning: ends in LF alone (1 such line), as some editors save: the command interpreter then misses labels such as :ENCFUNC, so call and goto fail or land elsewhere; save template.bat with Windows (CR LF) line ends\n"
     "list: 2 jobs, ASCII\n"
     "a run writes 5 files: 000000.v.avs to 000001.v.avs, 000000.a.avs to 000001.a.avs, enc.bat\n"
     "enc.bat gets 4 call lines (2 markers times 2 jobs)\n"
     "0 errors, 2 warnings: encprep would succeed, but enc.bat would "
     "fail every job: template.bat defines no :ENCFUNC label\n"},
    {"MarkersVanishWithAnEmptyList",
     "template.bat: warning: defines no :ENCFUNC label: every call line in enc.bat will fail\n"
     "list: 0 jobs, ASCII\n"
     "a run writes 1 file: enc.bat\n"
     "enc.bat gets 0 call lines (1 marker times 0 jobs)\n"
     "0 errors, 1 warning: a run would succeed\n"},
    {"MiddleVideoScriptNameTakenByADirectory",
     "000001.v.avs: error: a directory has this name, so the run cannot write it\n"
     "list: 3 jobs, ASCII\n"
     "a run writes 7 files: 000000.v.avs to 000002.v.avs, 000000.a.avs to 000002.a.avs, enc.bat\n"
     "enc.bat gets 3 call lines (1 marker times 3 jobs)\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"NoAudioTemplateKeepsTheOldBatch",
     "template.a.avs: error: cannot be read: it is missing from {folder}\n"
     "enc.bat: warning: was written from another list or template.bat than these: run now, it encodes the 0 jobs of that run, not what these give; run encprep first\n"
     "list: 2 jobs, ASCII\n"
     "a run writes 5 files: 000000.v.avs to 000001.v.avs, 000000.a.avs to 000001.a.avs, enc.bat\n"
     "enc.bat gets 2 call lines (1 marker times 2 jobs)\n"
     "1 error, 1 warning: a run would end with -1\n"},
    {"NoBatchTemplateKeepsTheOldBatch",
     "template.bat: error: cannot be read: it is missing from {folder}\n"
     "enc.bat: warning: is left from an earlier run, and the inputs here give no new one: run now, it encodes the 0 jobs of that run\n"
     "list: 2 jobs, ASCII\n"
     "a run writes 5 files: 000000.v.avs to 000001.v.avs, 000000.a.avs to 000001.a.avs, enc.bat\n"
     "1 error, 1 warning: a run would end with -1\n"},
    {"NoBatchTemplateWithEmptyListKeepsTheOldBatch",
     "template.bat: error: cannot be read: it is missing from {folder}\n"
     "enc.bat: warning: is left from an earlier run, and the inputs here give no new one: run now, it encodes the 0 jobs of that run\n"
     "list: 0 jobs, ASCII\n"
     "a run writes 1 file: enc.bat\n"
     "1 error, 1 warning: a run would end with -1\n"},
    {"NoList",
     "list: error: cannot be read: it is missing from {folder}\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"NoVideoTemplateKeepsTheOldBatch",
     "template.v.avs: error: cannot be read: it is missing from {folder}\n"
     "enc.bat: warning: was written from another list or template.bat than these: run now, it encodes the 0 jobs of that run, not what these give; run encprep first\n"
     "list: 2 jobs, ASCII\n"
     "a run writes 5 files: 000000.v.avs to 000001.v.avs, 000000.a.avs to 000001.a.avs, enc.bat\n"
     "enc.bat gets 2 call lines (1 marker times 2 jobs)\n"
     "1 error, 1 warning: a run would end with -1\n"},
    {"NoVideoTemplateWithEmptyList",
     "template.v.avs: error: cannot be read: it is missing from {folder}\n"
     "list: 0 jobs, ASCII\n"
     "a run writes 1 file: enc.bat\n"
     "enc.bat gets 0 call lines (1 marker times 0 jobs)\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"NulEndsEachStoredField",
     "list:1:3: warning: a NUL byte cuts this field short\n"
     "list: 1 job, ASCII\n"
     "a run writes 3 files: 000000.v.avs, 000000.a.avs, enc.bat\n"
     "enc.bat gets 1 call line (1 marker times 1 job)\n"
     "0 errors, 1 warning: a run would succeed\n"},
    {"OnlyAnEmptyLine",
     "list:1: error: empty line\n"
     "list: invalid (1 line of 1); warnings on its lines show once it is valid\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"OverlappingMarkerIsNotExpanded",
     "template.bat: warning: defines no :ENCFUNC label: every call line in enc.bat will fail\n"
     "template.bat:1: warning: ends in LF alone (1 such line), as some editors save: the command interpreter then misses labels such as :ENCFUNC, so call and goto fail or land elsewhere; save template.bat with Windows (CR LF) line ends\n"
     "template.bat:1:12: warning: \"ENCFUNC__\" looks like the __ENCFUNC__ marker but is copied unchanged\n"
     "list: 1 job, ASCII\n"
     "a run writes 3 files: 000000.v.avs, 000000.a.avs, enc.bat\n"
     "enc.bat gets 1 call line (1 marker times 1 job)\n"
     "0 errors, 3 warnings: encprep would succeed, but enc.bat would "
     "fail every job: template.bat defines no :ENCFUNC label\n"},
    {"OverlongLineAmongJobs",
     "list:2:1023: error: line too long: 2000 bytes, at most 1022\n"
     "list: invalid (1 line of 3); warnings on its lines show once it is valid\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"ScriptsNumberedBeyondTheListStay",
     "000001.v.avs: warning: left from an earlier run (2 such scripts, 000001.v.avs to 000007.a.avs): the new enc.bat will not call it\n"
     "list: 1 job, ASCII\n"
     "a run writes 3 files: 000000.v.avs, 000000.a.avs, enc.bat\n"
     "enc.bat gets 1 call line (1 marker times 1 job)\n"
     "0 errors, 1 warning: a run would succeed\n"},
    {"SpacesStayInTheirFields",
     "list:1:1: warning: input file starts with a space, which stays part of it\n"
     "list:1:14: warning: input file ends with a space, which stays part of it\n"
     "list:1:16: warning: trim value starts with a space, which stays part of it\n"
     "list:1:18: warning: trim value ends with a space, which stays part of it\n"
     "list:1:20: warning: output file starts with a space, which stays part of it\n"
     "list:1:28: warning: output file ends a name with a space, which Windows drops: the file is created under another name than the list gives; remove it\n"
     "list: 1 job, ASCII\n"
     "a run writes 3 files: 000000.v.avs, 000000.a.avs, enc.bat\n"
     "enc.bat gets 1 call line (1 marker times 1 job)\n"
     "0 errors, 6 warnings: a run would succeed\n"},
    {"SubstitutionEdgeCases",
     "template.v.avs:1:11: warning: \"OUTFILE__\" looks like a placeholder but is copied unchanged\n"
     "template.v.avs:1:57: warning: \"__infile__\" looks like a placeholder but is copied unchanged\n"
     "list: 1 job, ASCII\n"
     "a run writes 3 files: 000000.v.avs, 000000.a.avs, enc.bat\n"
     "enc.bat gets 1 call line (1 marker times 1 job)\n"
     "0 errors, 2 warnings: a run would succeed\n"},
    {"TemplateIsCutAtItsFirstNul",
     "template.a.avs:1:13: warning: a NUL byte ends the template here; the 11 bytes after it are never written\n"
     "list: 1 job, ASCII\n"
     "a run writes 3 files: 000000.v.avs, 000000.a.avs, enc.bat\n"
     "enc.bat gets 1 call line (1 marker times 1 job)\n"
     "0 errors, 1 warning: a run would succeed\n"},
    {"TwoFields",
     "list:1:5: error: fewer than three fields\n"
     "list: invalid (1 line of 1); warnings on its lines show once it is valid\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"TwoLineEndsAfterTheLastJob",
     "list:2: error: empty line\n"
     "list: invalid (1 line of 2); warnings on its lines show once it is valid\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"TwoTabsCannotMakeAnEmptyField",
     "list:1:8: error: fewer than three fields\n"
     "list: invalid (1 line of 1); warnings on its lines show once it is valid\n"
     "1 error, 0 warnings: a run would end with -1\n"},
    {"VideoTemplateIsADirectory",
     "template.v.avs: error: cannot be read: it is a directory\n"
     "list: 2 jobs, ASCII\n"
     "a run writes 5 files: 000000.v.avs to 000001.v.avs, 000000.a.avs to 000001.a.avs, enc.bat\n"
     "enc.bat gets 2 call lines (1 marker times 2 jobs)\n"
     "1 error, 0 warnings: a run would end with -1\n"},
};

// An empty fixture; each test reads its row through GetParam().
class EndToEnd : public testing::TestWithParam<e2e_case> {};

// Each row runs in a fresh folder: the inputs and obstacles are made, encprep-check runs and must
// leave the folder as it was, then encprep runs. The whole folder is compared at the end, so a
// stray or missing file fails the row as much as a wrong byte does.
TEST_P(EndToEnd, LeavesExactlyTheExpectedFiles)
{
    const e2e_case& c = GetParam();
#ifdef _WIN32
    // A row with links or a size limit is skipped whole on Windows, not run in part.
    if (!c.links.empty() || c.file_size_limit != 0)
        GTEST_SKIP() << "symbolic links to /dev/full and file-size limits exist on POSIX only";
#endif
    temp_folder folder;
    // Inputs are written before any directory or link is made, so a name given here would be
    // overwritten by neither.
    for (const auto& [name, bytes] : c.given)
        write_file(folder.path / name, bytes);
    // Starts from the inputs, so any file the run should not touch is expected back unchanged.
    files expected = c.given;
    for (const std::string& dir : c.dirs) {
        fs::create_directory(folder.path / dir);
        // Directories have no bytes, so a text marker stands for one in the expected listing.
        expected[dir] = "<directory>";
    }
    for (const auto& [name, target] : c.links) {
        fs::create_symlink(target, folder.path / name);
        // The entry names the link's target, so a link that the run replaced with a regular file
        // shows up as a difference unless writes gives that name its new bytes.
        expected[name] = "<link to " + target + ">";
    }
    // Applied last, so the run's output wins over an input or link of the same name, for example
    // enc.bat given as "old batch".
    for (const auto& [name, bytes] : c.writes)
        expected[name] = bytes;

    // encprep-check, run first, writes nothing and foresees the status, but
    // for a disk that fills up.
    const files before = snapshot(folder.path);
    // Taken after every input and obstacle exists, so the comparison below catches only what
    // encprep-check itself changed.
    std::string said;
    // said receives everything encprep-check prints; its status is the verdict.
    const int verdict = run_capturing(ENCPREP_CHECK_EXE, folder.path, {"--no-lookups"}, said);
    EXPECT_EQ(snapshot(folder.path), before);
    // encprep-check runs with no file-size limit, so on the limited row it reports success while
    // encprep fails; its verdict is checked only where both run unlimited.
    if (c.file_size_limit == 0) {
        // A failing run such as one with failed_status expects verdict 1; a clean run expects 0.
        EXPECT_EQ(verdict, c.status == 0 ? 0 : 1);
    }
    // Rows named in check_says must get that text exactly, line for line and in order.
    if (const auto says = check_says.find(c.name); says != check_says.end()) {
        std::string expected = says->second;
        // 8 is the length of "{folder}". Each pass searches from the start again, so every
        // occurrence is replaced with the absolute path of this row's folder.
        for (std::size_t at; (at = expected.find("{folder}")) != std::string::npos;)
            expected.replace(at, 8, folder.path.string());
        EXPECT_EQ(said, expected);
    } else {
        // Rows not in check_says may print summary lines, but nothing marked as a warning or an
        // error; the printed text is shown when this fails.
        EXPECT_EQ(said.find(": warning: "), std::string::npos) << said;
        EXPECT_EQ(said.find(": error: "), std::string::npos) << said;
    }

    // The limits pair is {address-space cap, file-size cap}, as the memory test below uses it;
    // this row's file-size cap goes in the second place and 0 sets none.
    EXPECT_EQ(run_in(ENCPREP_EXE, folder.path, c.args, {0, c.file_size_limit}), c.status);
    // The whole folder must equal expected: inputs, obstacles and outputs together.
    EXPECT_EQ(snapshot(folder.path), expected);
}

// One test per row of cases, named by the row's name field instead of an index, so a failure names
// its row.
INSTANTIATE_TEST_SUITE_P(Table, EndToEnd, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<e2e_case>& info) {
                             return std::string(info.param.name);
                         });

// A batch far larger than one write piece that fills the disk part-way is
// not left cut short either.
TEST(EndToEndLarge, LargeBatchPastTheFileSizeLimitIsLeftUnfinished)
{
#ifdef _WIN32
    // Without setrlimit the limit cannot be set, so the test is skipped whole.
    GTEST_SKIP() << "the file-size limit is set with POSIX setrlimit";
#endif
    // 6000 jobs, each with an output of 11 + 120 + up to 4 bytes. That makes each call line about
    // 180 bytes and enc.bat about 1 MB, four times the 256 KiB cap, while each script stays near
    // 150 bytes, far below it.
    temp_folder folder;
    std::vector<job> jobs;
    std::string list;
    for (int i = 0; i < 6000; ++i) {
        jobs.push_back({"in", "t", "E:\\encoded\\" + std::string(120, 'n') + std::to_string(i)});
        list += "in\tt\t" + jobs.back().out + "\n";
    }
    // The expected folder starts from the inputs, as in the table test.
    files expected = kit(list);
    for (const auto& [name, bytes] : kit(list))
        write_file(folder.path / name, bytes);
    // Every script fits under the cap, so all are expected in full, with enc.bat back at
    // unfinished_batch.
    for (const auto& [name, bytes] : scripts(jobs))
        expected[name] = bytes;

    // 256 << 10 is 262144 bytes: a per-file cap the batch passes, so its write fails part-way.
    EXPECT_EQ(run_in(ENCPREP_EXE, folder.path, {}, {0, 256 << 10}), failed_status);
    EXPECT_EQ(snapshot(folder.path), expected);
}

// enc.bat goes out in pieces: a write that fails in the first, a middle or
// the last of them leaves the batch that encodes nothing, never one cut
// short.
TEST(EndToEndLarge, FailedWriteOfAnyPieceOfTheBatchLeavesItUnfinished)
{
#ifdef _WIN32
    GTEST_SKIP() << "the file-size limit is set with POSIX setrlimit";
#endif
    // The enc.bat this yields is 600000 bytes, a 47-byte call line, 600000 bytes, another call
    // line and 100000 bytes, about 1300094 bytes in all.
    const std::string part(600'000, 'x');
    const std::string batch_text = part + "__ENCFUNC__" + part + "__ENCFUNC__" + part.substr(0, 100'000);
    const std::vector<job> one_job = {{"in", "t", "out"}};
    // About 600 KB, 600 KB and 100 KB go out in turn.
    for (const std::uint64_t limit : {300'000, 900'000, 1'250'000}) {
        // Names the cap in any failure, since all three runs share the same assertions.
        SCOPED_TRACE(limit);
        temp_folder folder;
        const files given = with(kit("in\tt\tout\n"), "template.bat", batch_text);
        for (const auto& [name, bytes] : given)
            write_file(folder.path / name, bytes);
        files expected = given;
        for (const auto& [name, bytes] : scripts(one_job))
            expected[name] = bytes;
        // Whichever piece fails, the scripts are complete and enc.bat is unfinished_batch, never a
        // prefix of the batch.
        EXPECT_EQ(run_in(ENCPREP_EXE, folder.path, {}, {0, limit}), failed_status);
        EXPECT_EQ(snapshot(folder.path), expected);
    }
    // Without a limit the same folder gives the whole batch.
    temp_folder folder;
    for (const auto& [name, bytes] : with(kit("in\tt\tout\n"), "template.bat", batch_text))
        write_file(folder.path / name, bytes);
    EXPECT_EQ(run_in(ENCPREP_EXE, folder.path), 0);
    // Each of the two markers becomes the single job's call line, and the text around them is
    // copied unchanged.
    EXPECT_EQ(read_file(folder.path / "enc.bat"), part + call(0, "out") + part + call(0, "out") +
                                                      part.substr(0, 100'000));
}

// Memory that runs out ends the run like any failure: status 255, no signal,
// nothing written. Millions of tiny jobs need far more than the cap.
TEST(EndToEndLarge, MemoryExhaustionEndsTheRunSilently)
{
#ifdef _WIN32
    GTEST_SKIP() << "the address-space limit is set with POSIX setrlimit";
#endif
    // The list is 4000000 lines of 6 bytes, 24 MB on disk.
    temp_folder folder;
    std::string list;
    for (int i = 0; i < 4'000'000; ++i)
        list += "a\tb\tc\n";
    const files given = kit(list);
    for (const auto& [name, bytes] : given)
        write_file(folder.path / name, bytes);

    // 96 << 20 is 100663296 bytes of address space, with no file-size cap; the run must end with
    // failed_status, not with a signal.
    EXPECT_EQ(run_in(ENCPREP_UNSANITIZED_EXE, folder.path, {}, {std::uint64_t{96} << 20, 0}),
              failed_status);
    // Not even the unfinished batch may appear: the run must fail before its first write.
    EXPECT_EQ(snapshot(folder.path), given);
}

#ifdef _WIN32
// After a run that stopped, enc.bat encodes nothing and says so with its
// status and on standard error, for a run still going and one that ended,
// without waiting for a key.
TEST(BatchInCommandInterpreter, UnfinishedBatchEncodesNothingAndFails)
{
    // The example folder gives a full set of inputs for the real command interpreter to run
    // against.
    temp_folder folder;
    fs::copy(native_path(ENCPREP_EXAMPLES), folder.path);
    // The first audio script cannot be written: the run stops after the videos.
    fs::create_directory(folder.path / "000000.a.avs");
    // ASSERT rather than EXPECT: the rest tests only that unfinished batch, so it must not go on
    // from any other state.
    ASSERT_EQ(run_in(ENCPREP_EXE, folder.path), failed_status);
    ASSERT_EQ(read_file(folder.path / "enc.bat"), unfinished_batch);

    // The state the batch must leave untouched, checked at the end.
    const files stopped = snapshot(folder.path);

    // COMSPEC names the command interpreter; without it the batch cannot be started.
    const char* comspec = std::getenv("COMSPEC");
    ASSERT_NE(comspec, nullptr);
    std::string output, errors;
    // The batch reads its standard input from nul, so any wait for a key meets end of input
    // instead of blocking. Its exit status must be 1.
    EXPECT_EQ(
        run_command_line_capturing(comspec, "cmd /c enc.bat <nul", folder.path, output, &errors),
        1);
    // Nothing may go to standard output; the whole message goes to standard error.
    EXPECT_EQ(output, "");
    // As the console shows it (the capture reads CR LF as LF).
    EXPECT_EQ(errors,
              "encprep has not finished preparing the jobs in this folder, so nothing is encoded.\n"
              "If encprep is still running, wait until it ends, then start enc.bat again.\n"
              "If it has ended, run encprep-check in this folder to see why, then run encprep "
              "again.\n");
    // Running the unfinished batch must create, change and remove nothing in the folder.
    EXPECT_EQ(snapshot(folder.path), stopped);
}
#endif

} // namespace
