// A night of encoding end to end: the shipped example kit, prepared by
// encprep, its jobs run by encprep-run with a stand-in encoder that writes
// its output from the scripts, fails, crashes or gets in the way on request,
// and logs each call. On Windows (under wine in the suite) enc.bat runs in
// the command interpreter, with only template.bat's ENCODER line changed to
// stand_in_encoder.exe; on Linux encprep-run runs enc.bat's jobs with
// stand_in_encoder.sh. The cases are the same on both.
//
// Not shown here, since wine has no window or power management to look at:
// the window's title, sleep kept off, QuickEdit, and the key awaited before
// a double-clicked window closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "test_util.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr char separator = '\\';
// How enc.bat reports that encprep ended with -1.
const std::string encprep_failed = "4294967295";
#else
constexpr char separator = '/';
const std::string encprep_failed = "255";
#endif

std::string utf8(const fs::path& path)
{
    const std::u8string bytes = path.u8string();
    return {bytes.begin(), bytes.end()};
}

fs::path from_utf8(const std::string& bytes)
{
    return fs::path(std::u8string(bytes.begin(), bytes.end()));
}

// A folder's files by their UTF-8 names, with their bytes; a folder as
// "<folder>", a symbolic link as "<link>".
files listing(const fs::path& dir)
{
    files found;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        found[utf8(entry.path().filename())] = entry.is_symlink()     ? "<link>"
                                               : entry.is_directory() ? "<folder>"
                                                                      : read_file(entry.path());
    return found;
}

std::string read_if_there(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `text` from `offset` on, CR LF as LF and, with `stamped`, without the date
// and time that start each line.
std::string lines_from(const std::string& text, std::size_t offset, bool stamped = false)
{
    std::string lines;
    bool line_start = true;
    for (std::size_t at = offset; at < text.size(); ++at) {
        if (stamped && line_start) {
            at += 20; // "2026-12-13 09:00:00 "
            if (at >= text.size())
                break;
        }
        line_start = text[at] == '\n';
        if (text[at] != '\r' || at + 1 == text.size() || text[at + 1] != '\n')
            lines += text[at];
    }
    return lines;
}

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t found = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++found;
    return found;
}

#ifdef _WIN32
// Under load, wine's cmd now and then fails to start a program, and then
// says it cannot recognise the command, as it says of a program that is not
// there. A night in which that befell encprep-run shows nothing about it:
// the test fails with this line, and tests/wine_run, which runs the suite
// under wine, runs that test again from the start.
const char wine_lost_a_start[] = "wine's cmd failed to start a program that is there";

bool under_wine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

void expect_no_lost_start(const std::string& errors, const fs::path& dir)
{
    const std::string said = "Can't recognize '";
    for (std::size_t at = 0; (at = errors.find(said, at)) != std::string::npos; ++at) {
        std::size_t begin = at + said.size();
        const std::size_t end = errors[begin] == '"' ? errors.find('"', ++begin)
                                                     : errors.find_first_of(" '", begin);
        std::string program = errors.substr(begin, end - begin);
        const fs::path path = from_utf8(program);
        if (fs::is_regular_file(path) || fs::is_regular_file(dir / path.filename()))
            ADD_FAILURE() << wine_lost_a_start << ": " << program;
    }
}
#endif

// A table row's name as its test's.
template <typename row>
std::string row_name(const testing::TestParamInfo<row>& info)
{
    return info.param.name;
}

// What one night showed and wrote.
struct night {
    int status;
    std::string console; // standard output
    std::string errors;  // standard error
    std::string log;     // what it added to enc.log, without the times
    std::string calls;   // what the stand-in added to stand-in.log
};

// A job folder made from the shipped kit (job), a folder for the outputs
// (out), and the stand-in encoder where a user's encoder would be.
class Night : public testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(native_path(ENCPREP_EXAMPLES), job);
        fs::create_directory(out);
#ifdef _WIN32
        // The kit starts the runner beside enc.bat, as the zip ships it.
        fs::copy_file(native_path(ENCPREP_RUN_EXE), job / "encprep-run.exe");
        const fs::path encoder = root.path / "Program Files (x86)" / "Stand-in Encoder (x64)";
        fs::create_directories(encoder);
        fs::copy_file(native_path(STAND_IN_ENCODER_EXE), encoder / "encoder.exe");
        encoder_path = utf8(encoder / "encoder.exe");
        use_encoder(encoder_path);
#else
        encoder_path = STAND_IN_ENCODER_SH;
        // No test night ever shuts the computer down: a stand-in first on
        // the PATH notes what it was asked and ends with the status in
        // shutdown.status, if there is one.
        const fs::path bin = root.path / "bin";
        fs::create_directory(bin);
        write_file(bin / "shutdown", "#!/bin/sh\necho \"$@\" >>\"" + utf8(shutdown_log) +
                                         "\"\nexit $(cat \"" + utf8(root.path / "shutdown.status") +
                                         "\" 2>/dev/null || echo 0)\n");
        fs::permissions(bin / "shutdown", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        saved_path = path ? path : "/usr/bin:/bin";
        setenv("PATH", (utf8(bin) + ":" + saved_path).c_str(), 1);
#endif
    }

#ifndef _WIN32
    void TearDown() override { setenv("PATH", saved_path.c_str(), 1); }
#endif

    // Puts `path` on template.bat's ENCODER line, the one line a user edits,
    // and on Linux hands it to encprep-run as the kit's line does.
    void use_encoder(const std::string& path)
    {
        encoder_path = path;
        std::string bat = read_file(job / "template.bat");
        const std::string line = "\r\nset \"ENCODER=";
        const std::size_t at = bat.find(line);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(bat.find(line, at + 1), std::string::npos) << "ENCODER is set twice";
        const std::size_t value = at + line.size();
        bat.replace(value, bat.find("\r\n", value) - value, path + "\"");
        write_file(job / "template.bat", bat);
    }

    // Options for the runner: on Windows put on the kit's runner line, as a
    // user would, on Linux given before "--".
    void runner_options(const std::string& text)
    {
#ifdef _WIN32
        std::string bat = read_file(job / "template.bat");
        const std::string line = "\"%~f0\" --parallel";
        const std::size_t at = bat.find(line);
        ASSERT_NE(at, std::string::npos);
        bat.insert(at + 7, text + " ");
        write_file(job / "template.bat", bat);
#else
        std::istringstream words(text);
        for (std::string word; words >> word;)
            options.push_back(word);
#endif
    }

    // How many jobs encode at once: the kit's PARALLEL line on Windows.
    void parallel(int n)
    {
#ifdef _WIN32
        std::string bat = read_file(job / "template.bat");
        const std::string line = "set \"PARALLEL=1\"";
        const std::size_t at = bat.find(line);
        ASSERT_NE(at, std::string::npos);
        bat.replace(at, line.size(), "set \"PARALLEL=" + std::to_string(n) + "\"");
        write_file(job / "template.bat", bat);
#else
        runner_options("--parallel " + std::to_string(n));
#endif
    }

    // The output's path for `name` in out; a share's path ("\\\\host\\...")
    // as it stands.
    std::string output(const std::string& name) const
    {
        return name.starts_with("\\\\") ? name : utf8(out) + separator + name;
    }

    // Writes a list of one job per name in out and runs encprep.
    void prepare(const std::vector<std::string>& names)
    {
        std::string list;
        for (std::size_t i = 0; i < names.size(); ++i)
            list += "D:\\capture\\" + std::to_string(i) + ".ts\tTrim(0, 99)\t" + output(names[i]) +
                    "\r\n";
        write_file(job / "list", list);
        ASSERT_EQ(run_in(ENCPREP_EXE, job), 0);
    }

    // What the stand-in writes for job `index`: its scripts' bytes.
    std::string encoded(int index) const
    {
        const std::string number = "00000" + std::to_string(index);
        return read_file(job / (number + ".v.avs")) + read_file(job / (number + ".a.avs"));
    }

    void rules(const std::string& text) { write_file(job / "stand-in.txt", text); }

    // The kit's encoder command on Linux, after "--".
    std::vector<std::string> encoder_command() const
    {
        return {encoder_path, "--video", "{video}", "--audio", "{audio}", "--output", "{output}"};
    }

    // A stand-in rule that starts encprep-run once more in the job folder.
    std::string second_runner() const
    {
#ifdef _WIN32
        const char* comspec = std::getenv("COMSPEC");
        return "\"" + std::string(comspec ? comspec : "cmd") + "\" /c enc.bat <nul";
#else
        std::string line = ENCPREP_RUN_EXE;
        line += " enc.bat --";
        for (const std::string& word : encoder_command())
            line += " '" + word + "'";
        return line;
#endif
    }

    // Runs a night in `dir` (the job folder if none): on Windows enc.bat by
    // `command` in the interpreter, on Linux encprep-run with `args`.
    night run(const std::string& command = "enc.bat", const fs::path& dir = {},
              std::vector<std::string> args = {})
    {
        const std::size_t log = read_if_there(job / "enc.log").size(),
                          calls = read_if_there(job / "stand-in.log").size();
        night n;
        temp_folder scratch;
#ifdef _WIN32
        (void)args;
        const char* comspec = std::getenv("COMSPEC");
        EXPECT_NE(comspec, nullptr);
        n.status = run_command_line_capturing(comspec ? comspec : "cmd",
                                              "cmd /c " + command + (keyboard ? "" : " <nul"),
                                              dir.empty() ? job : dir, n.console, &n.errors);
        if (under_wine())
            expect_no_lost_start(n.errors, job);
#else
        (void)command;
        if (args.empty()) {
            args = {"enc.bat"};
            args.insert(args.end(), options.begin(), options.end());
            args.push_back("--");
            for (const std::string& word : encoder_command())
                args.push_back(word);
        }
        n.status = run_redirected(ENCPREP_RUN_EXE, dir.empty() ? job : dir, args,
                                  scratch.path / "stdout", n.errors);
        n.console = read_file(scratch.path / "stdout");
#endif
        n.log = lines_from(read_if_there(job / "enc.log"), log, true);
        n.calls = lines_from(read_if_there(job / "stand-in.log"), calls);
        return n;
    }

    // The job folder as encprep left it, but for the logs a night adds.
    files prepared() const
    {
        return without(without(without(listing(job), "enc.log"), "stand-in.log"),
                       "stand-in.txt");
    }

    std::string call(int index, const std::string& partial, const std::string& result) const
    {
        const std::string number = "00000" + std::to_string(index);
        return number + ".v.avs " + number + ".a.avs " + output(partial) + ": " + result + "\n";
    }

    temp_folder root;
    const fs::path job = root.path / "job", out = root.path / "out";
    const fs::path shutdown_log = root.path / "shutdown.log";
    std::string encoder_path;
    bool keyboard = false; // Windows: the night reads the test's own input
#ifndef _WIN32
    std::string saved_path;
    std::vector<std::string> options; // the runner's, before "--"
#endif
};

TEST_F(Night, EncodesEveryJobAndSkipsThemNextTime)
{
    prepare({"first.mkv", "second.mkv", "third.mkv"});
    const files before = prepared();

    const night n = run();
    EXPECT_EQ(n.status, 0) << n.console << n.errors;
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)},
                                   {"second.mkv", encoded(1)},
                                   {"third.mkv", encoded(2)}}));
    EXPECT_EQ(n.calls, call(0, "first.partial.mkv", "written") +
                           call(1, "second.partial.mkv", "written") +
                           call(2, "third.partial.mkv", "written"));
    EXPECT_EQ(n.console, "Job 1 of 3: " + output("first.mkv") + "\n  done\n" +
                             "Job 2 of 3: " + output("second.mkv") + "\n  done\n" +
                             "Job 3 of 3: " + output("third.mkv") + "\n  done\n\n" +
                             "Jobs done: 3, skipped: 0, failed: 0 (details in enc.log)\n");
    EXPECT_EQ(n.log, "encprep-run starts 3 jobs of enc.bat\ndone: " + output("first.mkv") +
                         "\ndone: " + output("second.mkv") + "\ndone: " + output("third.mkv") +
                         "\nthe night ends: Jobs done: 3, skipped: 0, failed: 0\n");
    EXPECT_EQ(prepared(), before);

    const night again = run();
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.calls, "");
    EXPECT_EQ(count(again.console, "  already there: skipped\n"), 3u) << again.console;
    EXPECT_TRUE(
        again.console.ends_with("\nJobs done: 0, skipped: 3, failed: 0 (details in enc.log)\n"))
        << again.console;
    // The night before ended with its summary: nothing to note.
    EXPECT_EQ(again.console.find("Note:"), std::string::npos) << again.console;
    EXPECT_EQ(listing(out).size(), 3u);
}

// A job that fails or crashes: the others still run, nothing is left under
// its output's name, the summary names it with the encoder's status and the
// night ends with 1; the next night removes the partial it left before the
// encoder starts again, and encodes only that job.
struct broken_job {
    const char* name;
    const char* rule; // for the stand-in, on the second of three jobs
    std::string said; // how the runner reports the encoder's end
};

class NightBrokenJob : public Night, public testing::WithParamInterface<broken_job> {};

TEST_P(NightBrokenJob, OthersCompleteAndTheNextNightRedoesIt)
{
    const broken_job& c = GetParam();
    prepare({"first.mkv", "second.mkv", "third.mkv"});
    rules(std::string(c.rule) + " second\n");

    const night broken = run();
    EXPECT_EQ(broken.status, 1);
    const std::string half = encoded(1).substr(0, encoded(1).size() / 2);
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)},
                                   {"second.partial.mkv", half},
                                   {"third.mkv", encoded(2)}}));
    EXPECT_EQ(count(broken.calls, "\n"), 3u) << broken.calls;
    EXPECT_NE(broken.console.find("Job 2 of 3: " + output("second.mkv") + "\n  FAILED: " +
                                  c.said + "\n"),
              std::string::npos)
        << broken.console;
    // The window's last line is the count, below the jobs not done.
    EXPECT_TRUE(broken.console.ends_with("Not done:\n  job 2: " + output("second.mkv") + ": " +
                                         c.said +
                                         "\nJobs done: 2, skipped: 0, failed: 1 (details in "
                                         "enc.log)\n"))
        << broken.console;
    EXPECT_NE(broken.log.find("FAILED, " + c.said + ": " + output("second.mkv") + "\n"),
              std::string::npos)
        << broken.log;

    // The runner records the partials it started and left, and only those
    // does it ever remove.
#ifdef _WIN32
    const std::string line_end = "\r\n";
#else
    const std::string line_end = "\n";
#endif
    EXPECT_EQ(read_if_there(job / "enc.partials"), output("second.partial.mkv") + line_end);

    fs::remove(job / "stand-in.txt");
    const night again = run();
    EXPECT_EQ(again.status, 0);
    EXPECT_FALSE(fs::exists(job / "enc.partials"));
    // Not "over a file already there": the partial went first.
    EXPECT_EQ(again.calls, call(1, "second.partial.mkv", "written"));
    EXPECT_NE(again.log.find("removed the partial output of an earlier night: " +
                             output("second.partial.mkv") + "\n"),
              std::string::npos)
        << again.log;
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)},
                                   {"second.mkv", encoded(1)},
                                   {"third.mkv", encoded(2)}}));
}

const broken_job broken_jobs[] = {
    {"EncoderFails", "fail", "the encoder ended with 7"},
#ifdef _WIN32
    {"EncoderCrashes", "crash", "the encoder ended with -1073741819 (0xC0000005, it crashed)"},
#else
    {"EncoderCrashes", "crash", "the encoder was ended by signal 11"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Table, NightBrokenJob, testing::ValuesIn(broken_jobs),
                         row_name<broken_job>);

// Output names that the interpreter treats as more than characters arrive
// whole at the encoder, with an .exe encoder or through a launcher (.cmd on
// Windows, a shell script on Linux); a name a launcher cannot be given
// safely fails its job with a message, and the others run.
struct odd_name {
    const char* name;
    std::string output; // UTF-8
    bool launcher_refuses = false;
};

enum class encoder_kind { program, launcher, pasted_quotes };

class NightOddName
    : public Night,
      public testing::WithParamInterface<std::tuple<odd_name, encoder_kind>> {};

TEST_P(NightOddName, ArrivesExactAndIsSkippedOnceDone)
{
    const auto& [c, kind] = GetParam();
    if (kind == encoder_kind::launcher) {
#ifdef _WIN32
        const fs::path launcher = fs::path(from_utf8(encoder_path)).parent_path() / "encode.cmd";
        write_file(launcher, "@echo off\r\n\"%~dp0encoder.exe\" %*\r\n");
#else
        const fs::path launcher = root.path / "encode launcher.sh";
        write_file(launcher, "#!/bin/sh\nexec sh '" + encoder_path + "' \"$@\"\n");
        fs::permissions(launcher, fs::perms::owner_all);
#endif
        use_encoder(utf8(launcher));
    } else if (kind == encoder_kind::pasted_quotes) {
        // As "Copy as path" gives it, pasted into the quotes of the line.
        use_encoder("\"" + encoder_path + "\"");
    }
    prepare({"before.mkv", c.output, "after.mkv"});
    const fs::path name = from_utf8(c.output);
    const std::string partial = utf8(name.stem()) + ".partial" + utf8(name.extension());
#ifdef _WIN32
    const bool refused = kind == encoder_kind::launcher && c.launcher_refuses;
#else
    const bool refused = false; // no interpreter between
#endif

    const night first = run();
    EXPECT_EQ(first.status, refused ? 1 : 0) << first.console << first.errors;
    if (refused) {
        EXPECT_EQ(listing(out), (files{{"before.mkv", encoded(0)}, {"after.mkv", encoded(2)}}));
        EXPECT_NE(first.console.find("a .bat or .cmd encoder cannot be given it safely"),
                  std::string::npos)
            << first.console;
        return;
    }
    EXPECT_EQ(listing(out), (files{{"before.mkv", encoded(0)},
                                   {c.output, encoded(1)},
                                   {"after.mkv", encoded(2)}}));
    EXPECT_EQ(first.calls, call(0, "before.partial.mkv", "written") +
                               call(1, partial, "written") +
                               call(2, "after.partial.mkv", "written"));
    EXPECT_NE(first.console.find("Job 2 of 3: " + output(c.output) + "\n  done\n"),
              std::string::npos)
        << first.console;

    const night second = run();
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.calls, "");
    EXPECT_NE(second.console.find("Jobs done: 0, skipped: 3, failed: 0"), std::string::npos)
        << second.console;
}

const odd_name odd_names[] = {
    {"Spaces", "Holiday 2026 part 1.mkv"},
    {"Ampersand", "Tom & Jerry.mkv"},
    {"Carets", "a^b ^^c.mkv"},
    {"Percent", "100% %PATH% %1 done.mkv", true},
    {"Exclamation", "Wow! !x! done!.mkv"},
    {"Parentheses", "Film (2026)) (cut.mkv"},
    {"EqualsSemicolonComma", "a=b;c,d = e.mkv"},
    {"NonAscii", "Caf\xC3\xA9 Konzert \xE2\x80\x93 Z\xC3\xBCrich \xE6\x97\xA5\xE6\x9C\xAC.mkv"},
    {"NoExtension", "plain name"},
    {"AllAtOnce", "x & ^ ! ( ) = ; , \xC3\xA9 % y.mkv", true},
};

INSTANTIATE_TEST_SUITE_P(
    Table, NightOddName,
    testing::Combine(testing::ValuesIn(odd_names),
                     testing::Values(encoder_kind::program, encoder_kind::launcher,
                                     encoder_kind::pasted_quotes)),
    [](const testing::TestParamInfo<std::tuple<odd_name, encoder_kind>>& info) {
        const encoder_kind kind = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) +
               (kind == encoder_kind::program    ? "Program"
                : kind == encoder_kind::launcher ? "Launcher"
                                                 : "PastedQuotes");
    });

// An encoder that ended with 0 but left no output under the output's name:
// it wrote nothing, or what took the name while it encoded (a folder, or a
// file of the user's; a scanner holding the file does the same on Windows)
// is kept, the rename tried again for a while, and the encode kept whole
// under its partial name. The job counts failed, the others run.
struct not_made {
    const char* name;
    const char* rule; // for the stand-in, on the second of three jobs
    files left;       // what the job leaves in out
    const char* said; // "{partial}" stands for the partial's path
};

class NightOutputNotMade : public Night, public testing::WithParamInterface<not_made> {};

TEST_P(NightOutputNotMade, CountsFailedAndKeepsWhatIsThere)
{
    const not_made& c = GetParam();
    prepare({"first.mkv", "second.mkv", "third.mkv"});
    rules(std::string(c.rule) + " second\n");
    files left;
    for (const auto& [name, bytes] : c.left)
        left[name] = bytes == "{encoded}" ? encoded(1) : bytes;
    left["first.mkv"] = encoded(0);
    left["third.mkv"] = encoded(2);
    std::string why = c.said;
    why.replace(why.find("{partial}"), 9, output("second.partial.mkv"));

    const night n = run();
    EXPECT_EQ(n.status, 1);
    EXPECT_EQ(listing(out), left);
    EXPECT_NE(n.console.find("Job 2 of 3: " + output("second.mkv") + "\n  FAILED: " + why + "\n"),
              std::string::npos)
        << n.console;
    EXPECT_TRUE(n.console.ends_with("  job 2: " + output("second.mkv") + ": " + why +
                                    "\nJobs done: 2, skipped: 0, failed: 1 (details in enc.log)\n"))
        << n.console;
    EXPECT_NE(n.log.find("FAILED, " + why + ": " + output("second.mkv") + "\n"), std::string::npos)
        << n.log;
}

const not_made not_made_rows[] = {
    {"WroteNothing", "nothing", {}, "the encoder ended with 0 but wrote no \"{partial}\""},
    // Its own extension on the name it was given: what it wrote stays.
    {"WroteUnderItsOwnExtension", "extension", {{"second.partial.mkv.mp4", "{encoded}"}},
     "the encoder ended with 0 but wrote no \"{partial}\""},
    // Kept under its partial name, so that no later night skips the job.
    {"WroteAnEmptyFile", "empty", {{"second.partial.mkv", ""}},
     "the encoder ended with 0 but \"{partial}\" is empty"},
    {"FolderTookTheName", "taken",
     {{"second.mkv", "<folder>"}, {"second.partial.mkv", "{encoded}"}},
     "encoded, but could not rename \"{partial}\": rename it yourself"},
    {"UsersFileTookTheName", "occupied",
     {{"second.mkv", "a file of the user's"}, {"second.partial.mkv", "{encoded}"}},
     "encoded, but could not rename \"{partial}\": rename it yourself"},
};

INSTANTIATE_TEST_SUITE_P(Table, NightOutputNotMade, testing::ValuesIn(not_made_rows),
                         row_name<not_made>);

// What the folder holds at a job's output name before the night, or a name
// the system cannot look up: only an output there as a file with something
// in it is skipped; anything else fails that job with the reason, before
// its encoder starts, and the others run.
struct in_the_way {
    const char* name;
    std::string output; // the second job's, in out
    const char* setup;  // what is put there first
    std::string said;   // "{output}" and "{out}" stand for those paths
};

class NightOutputInTheWay : public Night, public testing::WithParamInterface<in_the_way> {};

TEST_P(NightOutputInTheWay, FailsThatJobAlone)
{
    const in_the_way& c = GetParam();
    prepare({"first.mkv", c.output, "third.mkv"});
    const std::string setup = c.setup;
    const fs::path at = out / from_utf8(c.output);
    if (setup == "empty file")
        write_file(at, "");
    else if (setup == "dangling link")
        fs::create_symlink(out / "nowhere.mkv", at);
    const files before = listing(out);
    std::string why = c.said;
    using pair = std::pair<std::string, std::string>;
    for (const auto& [from, to] : {pair{"{output}", output(c.output)}, pair{"{out}", utf8(out)}})
        if (const std::size_t found = why.find(from); found != std::string::npos)
            why.replace(found, from.size(), to);

    const night n = run();
    EXPECT_EQ(n.status, 1) << n.console << n.errors;
    EXPECT_EQ(n.calls, call(0, "first.partial.mkv", "written") +
                           call(2, "third.partial.mkv", "written"));
    EXPECT_EQ(listing(out), with(with(before, "first.mkv", encoded(0)), "third.mkv", encoded(2)));
    EXPECT_NE(n.console.find("Job 2 of 3: " + output(c.output) + "\n  FAILED: " + why),
              std::string::npos)
        << n.console;
    EXPECT_NE(n.log.find("FAILED, " + why), std::string::npos) << n.log;
}

#ifndef _WIN32
// 90 letters of three bytes each: a name over the 255 bytes Linux allows.
std::string long_cjk_name()
{
    std::string name;
    for (int i = 0; i < 90; ++i)
        name += "\xE6\x97\xA5";
    return name + ".mkv";
}
#endif

const in_the_way in_the_way_rows[] = {
    {"EmptyFileThere", "second.mkv", "empty file",
     "an empty file has the output's name: delete it to encode the job"},
    {"FolderNotThere", std::string("gone") + separator + "second.mkv", "",
     "the output folder \"{out}" + std::string(1, separator) + "gone\" is not there"},
#ifndef _WIN32
    {"DanglingLink", "second.mkv", "dangling link",
     "a link has the output's name: encprep-run writes no output through a link; remove it to "
     "encode the job"},
    {"NameTooLong", long_cjk_name(), "",
     "the output's name cannot be looked up: File name too long"},
#else
    // A share that does not answer (an unplugged NAS); wine gives no network.
    {"UnreachableShare", "\\\\encprep-no-host\\share\\second.mkv", "",
     "the output's name cannot be looked up: "}, // and what the system answered
#endif
};

INSTANTIATE_TEST_SUITE_P(Table, NightOutputInTheWay, testing::ValuesIn(in_the_way_rows),
                         row_name<in_the_way>);

// Two lines of the list with one output (a copy-pasted name; on Windows in
// another case too): the later job fails, naming the first, rather than be
// skipped as "already there" or overwrite it.
TEST_F(Night, RepeatedOutputFailsTheLaterJob)
{
#ifdef _WIN32
    const std::string again = "FIRST.MKV";
#else
    const std::string again = "first.mkv";
#endif
    prepare({"first.mkv", "second.mkv", again});

    const night n = run();
    EXPECT_EQ(n.status, 1) << n.console << n.errors;
    EXPECT_EQ(n.calls, call(0, "first.partial.mkv", "written") +
                           call(1, "second.partial.mkv", "written"));
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}, {"second.mkv", encoded(1)}}));
    const std::string why =
        "the same output as job 1: give each line of the list an output of its own";
    EXPECT_NE(n.console.find("Job 3 of 3: " + output(again) + "\n  FAILED: " + why + "\n"),
              std::string::npos)
        << n.console;
    EXPECT_NE(n.console.find("Jobs done: 2, skipped: 0, failed: 1"), std::string::npos)
        << n.console;
}

// Names of the list that look like a job's partial output: an output or a
// recording named NAME.partial.EXT, or a file there that the runner did not
// make. Nothing of theirs is removed or written: the job whose partial it
// would be fails with a message, the others run.
struct partial_name_case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> jobs; // input (in out, or "") and output
    files there;   // in out before the night
    int failing;   // the job (from 1) that fails
    std::string said;
    files after;   // what out holds then; "{N}" is job N's encode
};

class NightPartialNames : public Night, public testing::WithParamInterface<partial_name_case> {};

TEST_P(NightPartialNames, NothingOfTheirsIsTouched)
{
    const partial_name_case& c = GetParam();
    std::string list;
    for (std::size_t i = 0; i < c.jobs.size(); ++i) {
        const auto& [input, name] = c.jobs[i];
        list += (input.empty() ? "D:\\capture\\" + std::to_string(i) + ".ts" : output(input)) +
                "\tTrim(0, 99)\t" + output(name) + "\r\n";
    }
    write_file(job / "list", list);
    ASSERT_EQ(run_in(ENCPREP_EXE, job), 0);
    for (const auto& [name, bytes] : c.there)
        write_file(out / name, bytes);
    files after;
    for (const auto& [name, bytes] : c.after)
        after[name] = bytes.starts_with("{") ? encoded(bytes[1] - '1') : bytes;
    std::string why = c.said;
    if (const std::size_t at = why.find("{partial}"); at != std::string::npos)
        why.replace(at, 9, output(c.jobs[c.failing - 1].second.substr(
                                  0, c.jobs[c.failing - 1].second.rfind('.'))) +
                               ".partial.mkv");

    const night n = run();
    EXPECT_EQ(n.status, 1) << n.console << n.errors;
    EXPECT_EQ(listing(out), after);
    EXPECT_NE(n.console.find("Job " + std::to_string(c.failing) + " of " +
                             std::to_string(c.jobs.size()) + ": " +
                             output(c.jobs[c.failing - 1].second) + "\n  FAILED: " + why + "\n"),
              std::string::npos)
        << n.console;
}

const std::string not_in_list =
    " has the name of a file in the list: rename that file or this output";

const partial_name_case partial_name_cases[] = {
    // Last week's finished output, named like the first job's partial.
    {"AnOutputOfTheList",
     {{"", "clip.mkv"}, {"", "clip.partial.mkv"}},
     {{"clip.partial.mkv", "last week's encode"}},
     1,
     "its partial output \"{partial}\"" + not_in_list,
     {{"clip.partial.mkv", "last week's encode"}}},
    {"ARecordingOfTheList",
     {{"", "clip2.mkv"}, {"clip2.partial.mkv", "other.mkv"}},
     {{"clip2.partial.mkv", "a recording"}},
     1,
     "its partial output \"{partial}\"" + not_in_list,
     {{"clip2.partial.mkv", "a recording"}, {"other.mkv", "{2}"}}},
    {"AFileTheRunnerDidNotMake",
     {{"", "first.mkv"}, {"", "second.mkv"}},
     {{"first.partial.mkv", "someone's"}},
     1,
     "\"{partial}\" is there and encprep-run did not make it: move or rename it, then run enc.bat "
     "again",
     {{"first.partial.mkv", "someone's"}, {"second.mkv", "{2}"}}},
};

INSTANTIATE_TEST_SUITE_P(Table, NightPartialNames, testing::ValuesIn(partial_name_cases),
                         row_name<partial_name_case>);

// An encoder that leaves the writing to a child and ends at once (a
// launcher): the job ends when the whole tree has, and only then is the
// output renamed.
TEST_F(Night, ChildThatStillWritesIsAwaited)
{
    prepare({"first.mkv", "second.mkv"});
    rules("child first\n");

    const night n = run();
    EXPECT_EQ(n.status, 0) << n.console << n.errors;
    EXPECT_EQ(n.calls, call(0, "first.partial.mkv", "child") +
                           call(1, "second.partial.mkv", "written"));
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}, {"second.mkv", encoded(1)}}));
}

#ifdef _WIN32
// An encoder that asks a question gets no keyboard: NUL as its input, which
// it reads to its end, and the night goes on. The night's own input here is
// a pipe that answers only after 10 s, as a user would in the morning.
TEST_F(Night, EncoderThatAsksGetsNoKeyboard)
{
    prepare({"first.mkv", "second.mkv"});
    rules("ask first\n");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE reads = nullptr, writes = nullptr;
    ASSERT_TRUE(CreatePipe(&reads, &writes, &inherit, 0));
    const HANDLE saved = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, reads);
    const HANDLE over = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread morning([&] {
        if (WaitForSingleObject(over, 10000) == WAIT_TIMEOUT) {
            DWORD written = 0;
            WriteFile(writes, "y\r\n", 3, &written, nullptr);
        }
    });
    keyboard = true;
    const night n = run();
    SetEvent(over);
    morning.join();
    SetStdHandle(STD_INPUT_HANDLE, saved);
    for (const HANDLE handle : {reads, writes, over})
        CloseHandle(handle);

    EXPECT_EQ(n.status, 0) << n.console << n.errors;
    EXPECT_EQ(n.calls, call(0, "first.partial.mkv", "asked, no answer") +
                           call(1, "second.partial.mkv", "written"));
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}, {"second.mkv", encoded(1)}}));
}
#endif

// enc.log that is a link to a file elsewhere (under wine a Unix link, which
// it shows as a plain file): the night runs, and writes nothing through it.
TEST_F(Night, LogThatIsALinkIsNotWrittenThrough)
{
    prepare({"first.mkv"});
    const fs::path elsewhere = root.path / "elsewhere.txt";
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        write_file(elsewhere, "the user's own\n");
#ifdef _WIN32
        if (!symbolic)
            continue;
        if (!make_unix_link(elsewhere, job / "enc.log"))
            GTEST_SKIP() << "no Unix links here (not under wine)";
#else
        if (symbolic)
            fs::create_symlink(elsewhere, job / "enc.log");
        else
            fs::create_hard_link(elsewhere, job / "enc.log");
#endif
        fs::remove(out / "first.mkv");

        const night n = run();
        EXPECT_EQ(n.status, 0) << n.console << n.errors;
        EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}}));
        EXPECT_EQ(read_file(elsewhere), "the user's own\n");
        fs::remove(job / "enc.log");
    }
}

// A partial the runner recorded as its own that has become a link since (on
// Linux a symbolic link; under wine a Unix link, shown as a plain file):
// what it points to is never removed or written.
TEST_F(Night, OwnPartialThatBecameALinkIsNotFollowed)
{
    prepare({"first.mkv"});
    const fs::path precious = root.path / "precious.txt";
    write_file(precious, "a recording\n");
#ifdef _WIN32
    write_file(job / "enc.partials", output("first.partial.mkv") + "\r\n");
    if (!make_unix_link(precious, out / "first.partial.mkv"))
        GTEST_SKIP() << "no Unix links here (not under wine)";
#else
    write_file(job / "enc.partials", output("first.partial.mkv") + "\n");
    fs::create_symlink(precious, out / "first.partial.mkv");
#endif

    const night n = run();
    EXPECT_EQ(read_file(precious), "a recording\n");
#ifdef _WIN32
    // Taken for the runner's own file: the link goes, and the job encodes.
    EXPECT_EQ(n.status, 0) << n.console << n.errors;
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}}));
#else
    EXPECT_EQ(n.status, 1) << n.console << n.errors;
    EXPECT_NE(n.console.find("a link has the name \"" + output("first.partial.mkv") +
                             "\": move it away"),
              std::string::npos)
        << n.console;
    EXPECT_TRUE(fs::is_symlink(out / "first.partial.mkv"));
#endif
}

#ifndef _WIN32
// A list larger than the runner reads at once (it reads 1 MiB at a time),
// with CR LF line ends and a CR as the last byte of the first piece: read
// as encprep reads it, every job is there and already done.
TEST_F(Night, LargeListReadInPiecesIsTheOneEncprepRead)
{
    std::string list;
    std::vector<std::string> names;
    for (int i = 0; i < 4100; ++i) {
        const std::string head =
            "D:\\capture\\" + std::to_string(i) + ".ts\tTrim(0, 9)\t" + output("");
        // 257 bytes a line with its CR LF, and one line longer, so that the
        // first 1 MiB (1,048,576 bytes) ends between a CR and its LF.
        const std::size_t length = i == 4079 ? 274 : 257;
        const std::string number = std::to_string(i);
        names.push_back(number + std::string(length - 2 - head.size() - number.size() - 4, 'x') +
                        ".mkv");
        list += head + names.back() + "\r\n";
    }
    ASSERT_EQ(list.substr(1048575, 2), "\r\n");
    write_file(job / "list", list);
    ASSERT_EQ(run_in(ENCPREP_EXE, job), 0);
    for (const std::string& name : names)
        write_file(out / name, "done before");

    const night n = run();
    EXPECT_EQ(n.status, 0) << n.errors;
    EXPECT_TRUE(
        n.console.ends_with("Jobs done: 0, skipped: 4100, failed: 0 (details in enc.log)\n"))
        << n.errors;
}
#endif

// The name is free again a second later: the rename tried again succeeds.
TEST_F(Night, RenameThatSucceedsOnALaterTryCountsDone)
{
    prepare({"first.mkv"});
    rules("late first\n");

    const night n = run();
    EXPECT_EQ(n.status, 0) << n.console;
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}}));
    EXPECT_NE(n.console.find("Jobs done: 1, skipped: 0, failed: 0"), std::string::npos)
        << n.console;
}

// A second night started in the folder while the first runs ends at once,
// saying what holds the lock; the first goes on undisturbed.
TEST_F(Night, SecondRunnerEndsAtOnce)
{
    prepare({"first.mkv", "second.mkv"});
    rules("start first " + second_runner() + "\n");

    const night n = run();
    EXPECT_EQ(n.status, 0) << n.console << n.errors;
    EXPECT_NE(n.calls.find(" ended with 2\n"), std::string::npos) << n.calls;
    EXPECT_EQ(count(n.calls, ": written\n"), 2u) << n.calls;
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}, {"second.mkv", encoded(1)}}));
    // The second never held the folder, so it wrote nothing in it.
    EXPECT_EQ(count(n.log, "encprep-run starts"), 1u) << n.log;
}

// enc.bat edited while its jobs run (cmd would read the rest of it at other
// offsets): the night runs the jobs it read at the start.
TEST_F(Night, BatchEditedMidNightChangesNothing)
{
    prepare({"first.mkv", "second.mkv", "third.mkv"});
    rules("prepend first rem a line that moves every other one along\n");

    const night n = run();
    EXPECT_EQ(n.status, 0) << n.console << n.errors;
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)},
                                   {"second.mkv", encoded(1)},
                                   {"third.mkv", encoded(2)}}));
    EXPECT_EQ(count(n.calls, ": written\n"), 3u) << n.calls;
    EXPECT_TRUE(read_file(job / "enc.bat").starts_with("rem a line that moves"));
}

// encprep (and on Windows encprep-check) started while the jobs run, as a
// double-click in the wrong window does: encprep ends with -1 and changes
// nothing, encprep-check says the jobs are running.
TEST_F(Night, EncprepDuringTheNightChangesNothing)
{
    prepare({"first.mkv", "second.mkv"});
    const std::string new_list = "D:\\capture\\new.ts\tTrim(0, 9)\t" + output("new.mkv") + "\r\n";
    write_file(job / "new list", new_list);
    // The list saved anew in the middle of the night, and encprep started.
#ifdef _WIN32
    const char* comspec = std::getenv("COMSPEC");
    std::string start = "start first \"" + std::string(comspec ? comspec : "cmd") +
                        "\" /c copy /y \"new list\" list >nul\n";
#else
    std::string start = "start first cp 'new list' list\n";
#endif
    start += "start first " + utf8(native_path(ENCPREP_EXE)) + "\n";
#ifdef _WIN32
    start += "start first " + utf8(native_path(ENCPREP_CHECK_EXE)) + "\n";
#endif
    rules(start);
    const files before = prepared();

    const night n = run();
    EXPECT_EQ(n.status, 0) << n.console << n.errors;
    EXPECT_NE(n.calls.find(utf8(native_path(ENCPREP_EXE)) + " ended with " + encprep_failed +
                           "\n"),
              std::string::npos)
        << n.calls;
#ifdef _WIN32
    EXPECT_NE(n.calls.find(utf8(native_path(ENCPREP_CHECK_EXE)) + " ended with 1\n"),
              std::string::npos)
        << n.calls;
#endif
    // Only the list changed: the scripts and enc.bat are the night's own.
    EXPECT_EQ(prepared(), with(before, "list", new_list));
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}, {"second.mkv", encoded(1)}}));
}

// What makes a night refuse to start: nothing runs, nothing but enc.log
// changes, and the message says what to do.
struct refusal {
    const char* name;
    const char* change; // what happens to the prepared folder
    const char* said;
};

class NightRefused : public Night, public testing::WithParamInterface<refusal> {};

TEST_P(NightRefused, RunsNothing)
{
    const refusal& c = GetParam();
    prepare({"first.mkv", "second.mkv"});
    const std::string change = c.change;
    if (change == "list newer") {
        write_file(job / "list", read_file(job / "list") + "D:\\capture\\x.ts\tTrim(0, 9)\t" +
                                     output("third.mkv") + "\r\n");
    } else if (change == "script missing") {
        fs::remove(job / "000001.a.avs");
    } else if (change == "batch edited") {
        std::string bat = read_file(job / "enc.bat");
        bat.insert(0, "rem shutdown /s\r\n");
        write_file(job / "enc.bat", bat);
    } else if (change == "list invalid") {
        write_file(job / "list", read_file(job / "list") + "\r\n");
    } else if (change == "video script missing") {
        fs::remove(job / "000000.v.avs");
    } else if (change == "list missing") {
        fs::remove(job / "list");
    } else if (change == "template.bat missing") {
        fs::remove(job / "template.bat");
    } else if (change == "encoder shortcut" || change == "encoder folder") {
        const std::string encoder = change == "encoder shortcut"
                                        ? encoder_path + " - Shortcut.lnk"
                                        : utf8(fs::path(from_utf8(encoder_path)).parent_path());
#ifdef _WIN32
        use_encoder(encoder);
        ASSERT_EQ(run_in(ENCPREP_EXE, job), 0);
#else
        encoder_path = encoder;
#endif
    }
    const files before = prepared();
    std::string said = c.said;
    if (const std::size_t at = said.find("{encoder}"); at != std::string::npos)
        said.replace(at, 9, encoder_path);

    const night n = run();
    EXPECT_EQ(n.status, 2);
    EXPECT_EQ(n.calls, "");
    EXPECT_NE(n.errors.find(said), std::string::npos) << n.errors;
    EXPECT_NE(n.log.find("no job ran: " + said), std::string::npos) << n.log;
    EXPECT_EQ(prepared(), before);
    EXPECT_TRUE(fs::is_empty(out));
}

const refusal refusals[] = {
    {"ListNewerThanEncBat", "list newer",
     "the list changed since encprep wrote enc.bat: run encprep first"},
    {"ScriptMissing", "script missing",
     "the script \"000001.a.avs\" is missing: run encprep first"},
    {"EncBatEditedByHand", "batch edited",
     "enc.bat is not what template.bat gives now (edited by hand?)"},
    {"ListInvalid", "list invalid", "the list is not valid: run encprep-check"},
    {"VideoScriptMissing", "video script missing",
     "the script \"000000.v.avs\" is missing: run encprep first"},
    {"ListMissing", "list missing", "the list or template.bat is missing: run encprep-check"},
    {"BatchTemplateMissing", "template.bat missing",
     "the list or template.bat is missing: run encprep-check"},
    {"EncoderIsAShortcut", "encoder shortcut",
     "the encoder \"{encoder}\" is a shortcut, not the program: set ENCODER in template.bat to "
     "the shortcut's target"},
    {"EncoderIsAFolder", "encoder folder",
     "the encoder \"{encoder}\" is not there: set ENCODER in template.bat"},
};

INSTANTIATE_TEST_SUITE_P(Table, NightRefused, testing::ValuesIn(refusals), row_name<refusal>);

// As shipped, the kit names an encoder that is not there: no job runs, the
// message says which line to change.
TEST_F(Night, MissingEncoderRunsNoJob)
{
#ifdef _WIN32
    use_encoder("C:\\Program Files\\Encoder\\encoder.exe");
#else
    encoder_path = "/nonexistent/encoder";
#endif
    prepare({"first.mkv"});
    const files before = prepared();
    const night n = run();
    EXPECT_EQ(n.status, 2);
    EXPECT_NE(n.errors.find("the encoder \"" + encoder_path +
                            "\" is not there: set ENCODER in template.bat"),
              std::string::npos)
        << n.errors;
    EXPECT_EQ(prepared(), before);
    EXPECT_TRUE(fs::is_empty(out));
}

// The night ends at once when it cannot enter the batch file's folder,
// rather than run the jobs of whatever folder it was started in.
TEST_F(Night, FolderThatCannotBeEnteredRunsNothing)
{
    prepare({"first.mkv"});
    const files before = listing(job);
    std::vector<std::string> args{utf8(root.path / "gone" / "enc.bat"), "--"};
    for (const std::string& word : encoder_command())
        args.push_back(word);
    std::string errors;
    temp_folder scratch;
    const int status = run_redirected(ENCPREP_RUN_EXE, job, args, scratch.path / "out", errors);
    EXPECT_EQ(status, 2);
    EXPECT_NE(errors.find("cannot enter the folder of"), std::string::npos) << errors;
    EXPECT_EQ(listing(job), before);
    EXPECT_TRUE(fs::is_empty(out));
}

// Started from another folder, by a relative path, the night works in the
// batch file's own folder and writes nothing where it was started.
TEST_F(Night, RunsFromAnyCurrentFolder)
{
    prepare({"film.mkv"});
    write_file(job / "list", read_file(job / "list") +
                                 "D:\\capture\\x.ts\tTrim(0, 9)\trelative name.mkv\r\n");
    ASSERT_EQ(run_in(ENCPREP_EXE, job), 0);
    const fs::path elsewhere = root.path / "elsewhere";
    fs::create_directory(elsewhere);
    std::vector<std::string> args{".." + std::string(1, separator) + "job" + separator + "enc.bat",
                                  "--"};
    for (const std::string& word : encoder_command())
        args.push_back(word);

    const night n = run(".." + std::string(1, separator) + "job" + separator + "enc.bat",
                        elsewhere, args);
    EXPECT_EQ(n.status, 0) << n.console << n.errors;
    EXPECT_EQ(listing(out), (files{{"film.mkv", encoded(0)}}));
    EXPECT_EQ(read_file(job / "relative name.mkv"), encoded(1));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A call line run by hand goes through :ENCFUNC (on Linux: --job) and
// encodes that job alone, under the name its video script gives: the
// interpreter drops a lone % from the call line, and a blank in the name
// must not split it.
struct by_hand {
    const char* name;
    std::string output;
    std::string as_passed; // the name on the call line, as cmd hands it on
};

class NightOneCallLine : public Night, public testing::WithParamInterface<by_hand> {};

TEST_P(NightOneCallLine, EncodesThatJobAlone)
{
    const by_hand& c = GetParam();
    prepare({"first.mkv", c.output});
    const std::string line =
        "call :ENCFUNC 000001.v.avs 000001.a.avs \"" + output(c.output) + "\"";
#ifdef _WIN32
    // enc.bat with its runner line in place of a call line run by hand.
    std::string bat = read_file(job / "enc.bat");
    const std::size_t at = bat.find("\"%~dp0encprep-run.exe\" \"%~f0\" --");
    ASSERT_NE(at, std::string::npos);
    bat.replace(at, bat.find("\r\n", at) - at, line + " & exit /b");
    write_file(job / "by hand.bat", bat);
    const night n = run("\"by hand.bat\"");
#else
    std::vector<std::string> args{"enc.bat", "--job", "000001.v.avs", "000001.a.avs",
                                  output(c.as_passed), "--"};
    for (const std::string& word : encoder_command())
        args.push_back(word);
    const night n = run({}, {}, args);
#endif
    const fs::path name = from_utf8(c.output);
    const std::string partial = utf8(name.stem()) + ".partial" + utf8(name.extension());
    EXPECT_EQ(n.status, 0) << n.console << n.errors;
    EXPECT_EQ(n.calls, call(1, partial, "written"));
    EXPECT_EQ(listing(out), (files{{c.output, encoded(1)}}));
    EXPECT_NE(n.console.find("Job 1 of 1: " + output(c.output) + "\n  done\n"), std::string::npos)
        << n.console;
}

const by_hand by_hand_rows[] = {
    {"PlainName", "second.mkv", "second.mkv"},
    {"PercentAndBlanks", "100% a  b.mkv", "100 a  b.mkv"},
};

INSTANTIATE_TEST_SUITE_P(Table, NightOneCallLine, testing::ValuesIn(by_hand_rows),
                         row_name<by_hand>);

// The command line: --help and --version say what they should and end with
// 0; a usage error says what is wrong, shows the usage, runs nothing and
// ends with 2.
TEST(RunCommandLine, HelpVersionAndUsageErrors)
{
    temp_folder folder;
    std::string said;
    EXPECT_EQ(run_capturing(ENCPREP_RUN_EXE, folder.path, {"--help"}, said), 0);
    EXPECT_TRUE(said.starts_with("usage: encprep-run [OPTIONS] BATCH -- ENCODER")) << said;
    EXPECT_NE(said.find("Exit status: 0 every job done"), std::string::npos) << said;
    EXPECT_TRUE(help_ends_with_home_page(said, ENCPREP_HOMEPAGE)) << said;
    EXPECT_EQ(run_capturing(ENCPREP_RUN_EXE, folder.path, {"-V"}, said), 0);
    EXPECT_EQ(said, "encprep-run " ENCPREP_VERSION "\n");

    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{}, "encprep-run: no batch file given"},
        {{"enc.bat", "--", "enc", "--out", "{final}"},
         "encprep-run: the encoder's command has no {output}"},
        {{"enc.bat", "--frobnicate"}, "encprep-run: unknown option --frobnicate"},
    };
    for (const auto& c : cases) {
        std::string errors;
        EXPECT_EQ(run_redirected(ENCPREP_RUN_EXE, folder.path, c.args, folder.path / "out", errors),
                  2);
        EXPECT_TRUE(errors.starts_with(c.error)) << errors;
        EXPECT_NE(errors.find("usage: encprep-run"), std::string::npos) << errors;
        EXPECT_EQ(read_file(folder.path / "out"), "");
        fs::remove(folder.path / "out");
        EXPECT_TRUE(fs::is_empty(folder.path));
    }
}

// ENCODER pasted with its quotes into the kit's, for a path that holds "&":
// the command interpreter cuts the runner's line there, so the runner gets
// the path's first part alone. It says what to write instead.
TEST(RunCommandLine, EncoderCutAtAnAmpersandSaysWhatToWrite)
{
    temp_folder folder;
    write_file(folder.path / "enc.bat",
               "@echo off\r\nset \"ENCODER=\"C:\\Tom & Jerry\\enc.exe\"\"\r\n");
    std::string errors;
    EXPECT_EQ(run_redirected(ENCPREP_RUN_EXE, folder.path, {"enc.bat", "--", "\"C:\\Tom"},
                             folder.path / "out", errors),
              2);
    EXPECT_NE(errors.find("encprep-run: the encoder's command has no {output}"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("ENCODER in template.bat is set to a path in quotes of its own that "
                          "holds \"&\", where the command interpreter cuts the line: write it "
                          "without those quotes, set \"ENCODER=C:\\Tom & Jerry\\enc.exe\""),
              std::string::npos)
        << errors;
}

// Built to name a home page, as a release may be, the help ends with it and
// where to report bugs, whatever this build names.
TEST(RunCommandLine, HelpNamesTheHomePageItIsBuiltWith)
{
    temp_folder folder;
    std::string said;
    EXPECT_EQ(run_capturing(ENCPREP_RUN_NAMING_HOME_EXE, folder.path, {"--help"}, said), 0);
    EXPECT_TRUE(said.ends_with("\n\nHome page: " TEST_HOMEPAGE "\nReport bugs: " TEST_HOMEPAGE
                               "/issues\n"))
        << said;
    EXPECT_TRUE(help_ends_with_home_page(said, TEST_HOMEPAGE)) << said;
}

// The lines of encprep-check's report that are findings.
std::vector<std::string> findings_in(const std::string& report)
{
    std::vector<std::string> found;
    for (std::size_t at = 0; at < report.size();) {
        std::size_t end = report.find('\n', at);
        if (end == std::string::npos)
            end = report.size();
        const std::string line = report.substr(at, end - at);
        if (line.find(": warning: ") != std::string::npos ||
            line.find(": error: ") != std::string::npos)
            found.push_back(line);
        at = end + 1;
    }
    return found;
}

#ifdef _WIN32

// As shipped, the kit names an encoder that is not there: encprep-check
// names the line to edit, also when the path was pasted with its quotes.
// Nothing else is wrong with the kit; only the example list's recordings
// and output folder are not on this computer.
TEST(KitAsShipped, CheckNamesTheEncoderLineAlone)
{
    temp_folder folder;
    fs::copy(native_path(ENCPREP_EXAMPLES), folder.path);
    const std::string shipped = "set \"ENCODER=C:\\Program Files\\Encoder\\encoder.exe\"";
    const std::string finding = "template.bat:10: warning: the encoder \"C:\\Program Files\\"
                                "Encoder\\encoder.exe\" that ENCODER names is not there";
    std::string said;
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {}, said), 0);
    std::vector<std::string> found = findings_in(said);
    std::erase_if(found, [](const std::string& line) {
        return line.starts_with("list:") &&
               line.find(" is not there (as seen from this computer)") != std::string::npos;
    });
    ASSERT_EQ(found.size(), 1u) << said;
    EXPECT_TRUE(found[0].starts_with(finding)) << said;

    std::string bat = read_file(folder.path / "template.bat");
    const std::size_t at = bat.find(shipped);
    ASSERT_NE(at, std::string::npos);
    bat.replace(at, shipped.size(),
                "set \"ENCODER=\"C:\\Program Files\\Encoder\\encoder.exe\"\"");
    write_file(folder.path / "template.bat", bat);
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {}, said), 0);
    EXPECT_NE(said.find(finding), std::string::npos) << said;
}

#else

// On Linux nothing names the Windows encoder: the shipped kit is clean.
TEST(KitAsShipped, CheckFindsNothing)
{
    temp_folder folder;
    fs::copy(native_path(ENCPREP_EXAMPLES), folder.path);
    std::string said;
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {}, said), 0);
    EXPECT_EQ(findings_in(said), std::vector<std::string>{}) << said;
    EXPECT_NE(said.find("0 errors, 0 warnings: a run would succeed"), std::string::npos) << said;
}

#endif

#ifdef _WIN32

// A line put after the jobs in the kit (a shutdown, a copy) runs once, after
// the last job, and enc.bat still ends with the runner's status.
TEST_F(Night, KitRunsTheLinesAfterTheJobsOnce)
{
    std::string bat = read_file(job / "template.bat");
    const std::string place = "rem Lines you put here run once, after the last job.\r\n";
    const std::size_t at = bat.find(place);
    ASSERT_NE(at, std::string::npos);
    bat.insert(at + place.size(), "echo after the jobs>>\"%~dp0after.txt\"\r\n");
    write_file(job / "template.bat", bat);
    prepare({"first.mkv", "second.mkv"});
    rules("fail second\n");

    const night failed = run();
    EXPECT_EQ(failed.status, 1) << failed.console << failed.errors;
    EXPECT_EQ(read_if_there(job / "after.txt"), "after the jobs\r\n");

    fs::remove(job / "stand-in.txt");
    const night again = run();
    EXPECT_EQ(again.status, 0) << again.console << again.errors;
    EXPECT_EQ(read_if_there(job / "after.txt"), "after the jobs\r\nafter the jobs\r\n");
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}, {"second.mkv", encoded(1)}}));
}

// Names outside ASCII on the way to the encoder: an encoder under a
// folder such as "Jürgen" or "José" (template.bat saved as UTF-8 or as
// ANSI; the command interpreter reads its lines in the console's code
// page), and a list saved as ANSI, whose names must not change how the
// encoder's own path reads.
struct outside_ascii {
    const char* name;
    std::string folder;      // the encoder's, UTF-8
    std::string as_written;  // the same as template.bat holds it
    std::string output;      // as the list holds it
    std::string output_utf8; // as it is named on disk
};

class NightOutsideAscii : public Night, public testing::WithParamInterface<outside_ascii> {};

TEST_P(NightOutsideAscii, ReachesTheEncoderAndTheOutput)
{
    const outside_ascii& c = GetParam();
    const fs::path folder = root.path / from_utf8(c.folder);
    fs::create_directories(folder);
    fs::copy_file(native_path(STAND_IN_ENCODER_EXE), folder / "encoder.exe");
    use_encoder(utf8(root.path) + "\\" + c.as_written + "\\encoder.exe");
    prepare({"first.mkv", c.output});

    const night n = run();
    EXPECT_EQ(n.status, 0) << n.console << n.errors;
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}, {c.output_utf8, encoded(1)}}));
}

const outside_ascii outside_ascii_rows[] = {
    {"EncoderUnderJurgenUtf8", "J\xC3\xBCrgen", "J\xC3\xBCrgen", "Caf\xC3\xA9.mkv",
     "Caf\xC3\xA9.mkv"},
    {"EncoderUnderJurgenAnsi", "J\xC3\xBCrgen", "J\xFCrgen", "Caf\xC3\xA9.mkv",
     "Caf\xC3\xA9.mkv"},
    {"AnsiListEncoderUnderJose", "Jos\xC3\xA9", "Jos\xC3\xA9", "Caf\xE9.mkv",
     "Caf\xC3\xA9.mkv"},
};

INSTANTIATE_TEST_SUITE_P(Table, NightOutsideAscii, testing::ValuesIn(outside_ascii_rows),
                         row_name<outside_ascii>);

// encprep-run.exe double-clicked by mistake: its first line says what to
// double-click instead.
TEST(RunCommandLine, DoubleClickedSaysWhatToDoubleClick)
{
    temp_folder folder;
    std::string said;
    EXPECT_EQ(run_in_own_console(ENCPREP_RUN_EXE, folder.path, "\r\n", said), 2);
    EXPECT_TRUE(said.starts_with("encprep-run runs the jobs of an enc.bat, which starts it: "
                                 "double-click enc.bat in the job folder instead.\n"))
        << said;
}

// enc.lock held open as encprep holds it while it writes: the night runs no
// job and says what holds the folder.
TEST_F(Night, HeldLockRunsNoJob)
{
    prepare({"first.mkv"});
    const HANDLE held = CreateFileW((job / "enc.lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const night n = run();
    CloseHandle(held);
    EXPECT_EQ(n.status, 2);
    EXPECT_EQ(n.calls, "");
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_NE(n.errors.find("this folder is locked (enc.lock): another encprep-run is running "
                            "its jobs or encprep is writing them"),
              std::string::npos)
        << n.errors;
}

#else

// The folder locked as encprep locks it: the night runs no job.
TEST_F(Night, HeldLockRunsNoJob)
{
    prepare({"first.mkv"});
    const int fd = open(job.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const night n = run();
    close(fd);
    EXPECT_EQ(n.status, 2);
    EXPECT_EQ(n.calls, "");
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_NE(n.errors.find("this folder is locked"), std::string::npos) << n.errors;
}

// Stopping the night while a job encodes: Ctrl+C (the terminal's whole
// foreground group gets SIGINT), or SIGINT, SIGTERM or SIGHUP sent to the
// runner alone, which passes that signal on. The night stops once the
// encoder ends, names the job and the cause, leaves its partial for the
// next night, runs no other job, ends with 1 even when the job cut short
// was the last, and never shuts down.
struct stop_case {
    const char* name;
    std::vector<std::string> outputs;
    int signal;
    bool whole_group;
    std::string summary;
    std::string cause; // as the job's lines name it
    std::string got;   // the signal the encoder got
};

// Starts the kit's night in a process group of its own, as a terminal's
// foreground job, with its standard output to the descriptor `console` and
// the signals `ignored` ignored, as nohup leaves SIGHUP.
pid_t start_night_in_group(const fs::path& job, const std::vector<std::string>& command,
                           int console, const std::vector<std::string>& options = {},
                           const std::vector<int>& ignored = {})
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(console, 1) < 0 || chdir(job.c_str()) != 0)
            _exit(127);
        setpgid(0, 0);
        for (const int signal : ignored)
            std::signal(signal, SIG_IGN);
        std::vector<std::string> args{ENCPREP_RUN_EXE, "enc.bat"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("--");
        for (const std::string& word : command)
            args.push_back(word);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// As above, with its standard output in the file `console`.
pid_t start_night_in_group(const fs::path& job, const std::vector<std::string>& command,
                           const fs::path& console, const std::vector<std::string>& options = {})
{
    const int fd = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    const pid_t pid = start_night_in_group(job, command, fd, options);
    close(fd);
    return pid;
}

// What `file` holds once it holds `n` of `what`, or after 10 s.
std::string await_count(const fs::path& file, const std::string& what, std::size_t n)
{
    std::string text;
    for (int i = 0; i < 500 && count(text, what) < n; ++i) {
        usleep(20000);
        text = read_if_there(file);
    }
    return text;
}

// The encoder's process ID once the stand-in waits, or "".
std::string waiting_encoder(const fs::path& job)
{
    std::string encoder;
    for (int i = 0; i < 500 && encoder.empty(); ++i) {
        usleep(20000);
        encoder = read_if_there(job / "stand-in.waiting");
    }
    return encoder;
}

class NightStopped : public Night, public testing::WithParamInterface<stop_case> {};

TEST_P(NightStopped, NamesTheJobAndRunsNoOther)
{
    const stop_case& c = GetParam();
    prepare(c.outputs);
    rules("wait second\n");
    write_file(job / "shutdown.txt", "");
    temp_folder scratch;
    const fs::path console = scratch.path / "stdout";
    const pid_t pid = start_night_in_group(job, encoder_command(), console);
    ASSERT_GT(pid, 0);
    // Whatever the night did, nothing it started outlives the test.
    struct end_group {
        pid_t group;
        std::string encoder; // its process IDs
        ~end_group()
        {
            kill(-group, SIGKILL);
            std::istringstream pids(encoder);
            for (pid_t process = 0; pids >> process;)
                kill(process, SIGKILL);
        }
    } group{pid, {}};
    const std::string encoder = waiting_encoder(job);
    group.encoder = encoder;
    ASSERT_FALSE(encoder.empty());
    kill(c.whole_group ? -pid : pid, c.signal);
    // A runner that does not pass the signal on waits as long as the
    // encoder does: given 20 s, then the whole group is ended.
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 1000 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++i)
        usleep(20000);
    if (ended == 0) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the night did not stop";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The encoder and the child it started, which ignores SIGINT: the
    // runner ends only once the whole tree has.
    std::istringstream pids(encoder);
    for (pid_t process = 0; pids >> process;)
        EXPECT_EQ(kill(process, 0), -1) << "process " << process << " still runs";
    const std::string said = read_file(console);
    const std::string why = "stopped by " + c.cause + "; \"" + output("second.partial.mkv") +
                            "\" stays and the job runs again next time";
    EXPECT_NE(said.find("Job 2 of " + std::to_string(c.outputs.size()) + ": " +
                        output("second.mkv") + "\n  " + why + "\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(c.summary), std::string::npos) << said;
    EXPECT_NE(said.find("Not done:\n  job 2: " + output("second.mkv") + ": " + why + "\n"),
              std::string::npos)
        << said;
    EXPECT_NE(read_file(job / "enc.log").find("STOPPED during job 2: " + output("second.mkv") +
                                              ": " + why + "\n"),
              std::string::npos);
    EXPECT_EQ(lines_from(read_file(job / "stand-in.log"), 0),
              call(0, "first.partial.mkv", "written") + call(1, "second.partial.mkv", "wait") +
                  call(1, "second.partial.mkv", "got " + c.got));
    const std::string half = encoded(1).substr(0, encoded(1).size() / 2);
    EXPECT_EQ(listing(out),
              (files{{"first.mkv", encoded(0)}, {"second.partial.mkv", half}}));
    EXPECT_FALSE(fs::exists(shutdown_log));
}

const stop_case stop_cases[] = {
    {"CtrlCInAMiddleJob", {"first.mkv", "second.mkv", "third.mkv"}, SIGINT, true,
     "Jobs done: 1, skipped: 0, failed: 0, stopped: 1, not run: 1", "Ctrl+C", "SIGINT"},
    {"CtrlCInTheLastJob", {"first.mkv", "second.mkv"}, SIGINT, true,
     "Jobs done: 1, skipped: 0, failed: 0, stopped: 1, not run: 0", "Ctrl+C", "SIGINT"},
    {"InterruptToTheRunnerAlone", {"first.mkv", "second.mkv", "third.mkv"}, SIGINT, false,
     "Jobs done: 1, skipped: 0, failed: 0, stopped: 1, not run: 1", "Ctrl+C", "SIGINT"},
    {"TerminateToTheRunnerAlone", {"first.mkv", "second.mkv", "third.mkv"}, SIGTERM, false,
     "Jobs done: 1, skipped: 0, failed: 0, stopped: 1, not run: 1", "SIGTERM", "SIGTERM"},
    // The terminal it runs in was closed.
    {"HangupToTheRunnerAlone", {"first.mkv", "second.mkv", "third.mkv"}, SIGHUP, false,
     "Jobs done: 1, skipped: 0, failed: 0, stopped: 1, not run: 1",
     "SIGHUP (its terminal closed)", "SIGHUP"},
};

INSTANTIATE_TEST_SUITE_P(Table, NightStopped, testing::ValuesIn(stop_cases), row_name<stop_case>);

// Ctrl+C with two jobs encoding: both trees end, both partials stay, each
// job's messages are kept and named, and no third job starts.
TEST_F(Night, CtrlCWithTwoJobsRunningStopsBoth)
{
    prepare({"first.mkv", "second.mkv", "third.mkv"});
    rules("wait first\nwait second\n");
    temp_folder scratch;
    const pid_t pid = start_night_in_group(job, encoder_command(), scratch.path / "stdout",
                                           {"--parallel", "2"});
    ASSERT_GT(pid, 0);
    const std::string encoders = await_count(job / "stand-in.waiting", " ", 2);
    kill(-pid, SIGINT);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 1000 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++i)
        usleep(20000);
    std::istringstream pids(encoders);
    std::vector<pid_t> processes;
    for (pid_t process = 0; pids >> process;)
        processes.push_back(process);
    if (ended == 0) {
        kill(-pid, SIGKILL);
        for (const pid_t process : processes)
            kill(process, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the night did not stop";
    }
    ASSERT_EQ(processes.size(), 4u) << encoders;
    for (const pid_t process : processes)
        EXPECT_EQ(kill(process, 0), -1) << "process " << process << " still runs";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string said = read_file(scratch.path / "stdout");
    EXPECT_TRUE(said.ends_with("Jobs done: 0, skipped: 0, failed: 0, stopped: 2, not run: 1 "
                               "(details in enc.log)\n"))
        << said;
    for (const char* name : {"first", "second"})
        EXPECT_NE(said.find(std::string(name) + ".partial.mkv\" stays and the job runs again next "
                            "time; its encoder's messages are in \"enc.job-"),
                  std::string::npos)
            << said;
    EXPECT_TRUE(fs::exists(job / "enc.job-1.first.mkv.txt"));
    EXPECT_TRUE(fs::exists(job / "enc.job-2.second.mkv.txt"));
    const auto half = [&](int k) { return encoded(k).substr(0, encoded(k).size() / 2); };
    EXPECT_EQ(listing(out),
              (files{{"first.partial.mkv", half(0)}, {"second.partial.mkv", half(1)}}));
}

// While one job's rename waits to be tried again (a scanner holds the
// name; here a folder took it), the night goes on: another job whose
// encoder ends is settled as done at once, and a Ctrl+C after that takes
// nothing from it.
TEST_F(Night, EncodeThatEndsWhileARenameWaitsIsDone)
{
    prepare({"first.mkv", "second.mkv"});
    rules("taken first\nslow second 2\n");
    temp_folder scratch;
    const pid_t pid = start_night_in_group(job, encoder_command(), scratch.path / "stdout",
                                           {"--parallel", "2"});
    ASSERT_GT(pid, 0);
    // Both encodes are written once both are in the stand-in's log.
    const std::string calls = await_count(job / "stand-in.log", "\n", 2);
    usleep(500000);
    kill(-pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(count(calls, "\n"), 2u) << calls;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string said = read_file(scratch.path / "stdout");
    EXPECT_NE(said.find("Job 2 of 2: " + output("second.mkv") + ": done\n"), std::string::npos)
        << said;
    EXPECT_TRUE(said.ends_with("\nJobs done: 1, skipped: 0, failed: 1 (details in enc.log)\n"))
        << said;
    EXPECT_EQ(listing(out), (files{{"first.mkv", "<folder>"},
                                   {"first.partial.mkv", encoded(0)},
                                   {"second.mkv", encoded(1)}}));
}

// Ctrl+C while the night skips a long run of jobs whose outputs are there,
// caught in the middle of it: held in a write to a window nobody reads
// until the signal has come. The last job, whose output is missing, never
// starts: no encoder, no partial, and the summary counts it not run.
TEST_F(Night, CtrlCWhileSkippingStartsNoEncoderAfterIt)
{
    // Each skip says some 100 bytes: far more than a pipe holds.
    const int jobs = 3000;
    std::vector<std::string> names;
    for (int i = 0; i < jobs; ++i)
        names.push_back(std::to_string(i) + ".mkv");
    prepare(names);
    for (int i = 0; i + 1 < jobs; ++i)
        write_file(out / names[i], "encoded before");
    int window[2];
    ASSERT_EQ(pipe2(window, O_CLOEXEC), 0);
    const pid_t pid = start_night_in_group(job, encoder_command(), window[1]);
    close(window[1]);
    ASSERT_GT(pid, 0);
    struct end_group {
        pid_t group;
        int fd;
        ~end_group()
        {
            kill(-group, SIGKILL);
            close(fd);
        }
    } group{pid, window[0]};
    // Full but for less than a page, which a line does not always fit in.
    const int full = fcntl(window[0], F_GETPIPE_SZ) - 4096;
    int held = 0;
    for (int i = 0; i < 1000 && held < full; ++i) {
        usleep(10000);
        ioctl(window[0], FIONREAD, &held);
    }
    ASSERT_GE(held, full) << "the runner never filled its window";
    kill(-pid, SIGINT);
    std::string said;
    char chunk[65536];
    for (ssize_t got; (got = read(window[0], chunk, sizeof chunk)) > 0;)
        said.append(chunk, static_cast<std::size_t>(got));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::size_t skipped = count(said, "\n  already there: skipped\n");
    EXPECT_GT(skipped, 0u);
    EXPECT_LT(skipped, static_cast<std::size_t>(jobs - 1));
    EXPECT_TRUE(said.ends_with("\nJobs done: 0, skipped: " + std::to_string(skipped) +
                               ", failed: 0, not run: " + std::to_string(jobs - skipped) +
                               " (details in enc.log)\n"))
        << said.substr(said.size() - std::min<std::size_t>(said.size(), 300));
    EXPECT_FALSE(fs::exists(job / "stand-in.log"));
    EXPECT_FALSE(fs::exists(out / (std::to_string(jobs - 1) + ".partial.mkv")));
    EXPECT_EQ(listing(out).size(), static_cast<std::size_t>(jobs - 1));
}

// A runner killed outright in the middle of a job (a power cut, the task
// manager): the partial it started was recorded before its encoder ran, so
// the next night removes it and encodes the job again. So too when an
// earlier night's record was cut by a power cut, in the middle of a line or
// after NUL bytes that the system put at its end.
struct killed_case {
    const char* name;
    std::string journal; // enc.partials before the night
};

class NightKilled : public Night, public testing::WithParamInterface<killed_case> {};

TEST_P(NightKilled, PartialOfAKilledRunnerIsRemovedNextNight)
{
    prepare({"first.mkv", "second.mkv"});
    rules("wait second\n");
    if (!GetParam().journal.empty())
        write_file(job / "enc.partials", GetParam().journal);
    // Job 1 is done already: the killed job's record is the night's first.
    write_file(out / "first.mkv", encoded(0));
    temp_folder scratch;
    const pid_t pid = start_night_in_group(job, encoder_command(), scratch.path / "stdout");
    ASSERT_GT(pid, 0);
    const std::string encoder = waiting_encoder(job);
    kill(-pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_FALSE(encoder.empty());
    // Nothing ends the encoder of a runner killed outright on Linux: the
    // test does.
    std::istringstream pids(encoder);
    for (pid_t process = 0; pids >> process;)
        kill(process, SIGKILL);
    for (int i = 0; i < 100 && read_if_there(job / "stand-in.log").empty(); ++i)
        usleep(10000);
    ASSERT_TRUE(fs::exists(out / "second.partial.mkv"));

    fs::remove(job / "stand-in.txt");
    const night again = run();
    EXPECT_EQ(again.status, 0) << again.console << again.errors;
    const std::string note = "the last night in this folder ended without its summary";
    EXPECT_TRUE(again.console.starts_with("Note: " + note)) << again.console;
    EXPECT_TRUE(again.log.starts_with(note)) << again.log;
    EXPECT_NE(again.log.find("removed the partial output of an earlier night: " +
                             output("second.partial.mkv") + "\n"),
              std::string::npos)
        << again.log;
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}, {"second.mkv", encoded(1)}}));
    EXPECT_FALSE(fs::exists(job / "enc.partials"));
}

const killed_case killed_cases[] = {
    {"NoRecordBefore", ""},
    {"RecordCutInALine", "/elsewhere/gone.partial.mkv\n/elsewhere/cut.parti"},
    {"RecordEndingInNulBytes",
     "/elsewhere/gone.partial.mkv\n" + std::string(64, '\0')},
};

INSTANTIATE_TEST_SUITE_P(Table, NightKilled, testing::ValuesIn(killed_cases),
                         row_name<killed_case>);

// Nobody reads the window any more (a pager closed, "| head -1"): the night
// goes on to its end and its summary in enc.log.
TEST_F(Night, WindowNobodyReadsStopsNothing)
{
    prepare({"first.mkv", "second.mkv", "third.mkv"});
    int window[2];
    ASSERT_EQ(pipe2(window, O_CLOEXEC), 0);
    close(window[0]);
    const pid_t pid = start_night_in_group(job, encoder_command(), window[1]);
    close(window[1]);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)},
                                   {"second.mkv", encoded(1)},
                                   {"third.mkv", encoded(2)}}));
    EXPECT_TRUE(lines_from(read_file(job / "enc.log"), 0, true)
                    .ends_with("the night ends: Jobs done: 3, skipped: 0, failed: 0\n"));
}

// A night started with nohup (SIGHUP ignored) outlives its terminal: the
// hangup stops nothing, and the encoder, should it reach it too, keeps it
// ignored.
TEST_F(Night, NohupNightOutlivesItsTerminal)
{
    prepare({"first.mkv", "second.mkv", "third.mkv"});
    rules("wait second\n");
    temp_folder scratch;
    const int console =
        open((scratch.path / "stdout").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(console, 0);
    const pid_t pid = start_night_in_group(job, encoder_command(), console, {}, {SIGHUP});
    close(console);
    ASSERT_GT(pid, 0);
    struct end_group {
        pid_t group;
        std::string encoder;
        ~end_group()
        {
            kill(-group, SIGKILL);
            std::istringstream pids(encoder);
            for (pid_t process = 0; pids >> process;)
                kill(process, SIGKILL);
        }
    } group{pid, waiting_encoder(job)};
    ASSERT_FALSE(group.encoder.empty());
    // The terminal closes: the night's group hangs up, and here the
    // encoder's too.
    kill(-pid, SIGHUP);
    const pid_t encoder = std::stoi(group.encoder);
    kill(-encoder, SIGHUP);
    usleep(500000);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the night ended";
    EXPECT_EQ(kill(encoder, 0), 0) << "the encoder ended";
    // Then ended as a user would in the morning, with Ctrl+C.
    kill(-pid, SIGINT);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(read_file(scratch.path / "stdout").find("SIGHUP"), std::string::npos);
}

// The shutdown after the last job: asked for by --shutdown or by a file
// shutdown.txt that is there when the last job ends (made during the night
// here), never for a call line run by hand, whatever file an earlier night
// left; a shutdown that fails is said to have failed.
struct shutdown_case {
    const char* name;
    std::vector<std::string> options; // before "--"
    const char* rule;                 // for the stand-in
    bool file_before;                 // shutdown.txt there before the night
    const char* status;               // what the system's shutdown ends with
    std::string asked;                // what it was asked, "" for never
    std::string said, logged;
};

class NightShutdown : public Night, public testing::WithParamInterface<shutdown_case> {};

TEST_P(NightShutdown, OnlyWhenAskedAndAsItWent)
{
    const shutdown_case& c = GetParam();
    prepare({"first.mkv", "second.mkv"});
    rules(c.rule);
    if (c.file_before)
        write_file(job / "shutdown.txt", "");
    write_file(root.path / "shutdown.status", c.status);
    std::vector<std::string> args = c.options;
    args.push_back("--");
    for (const std::string& word : encoder_command())
        args.push_back(word);

    const night n = run({}, {}, args);
    EXPECT_EQ(n.status, 0) << n.console << n.errors;
    EXPECT_EQ(read_if_there(shutdown_log), c.asked);
    EXPECT_NE(n.console.find(c.said), std::string::npos) << n.console;
    EXPECT_NE(n.log.find(c.logged), std::string::npos) << n.log;
    // The night ended with its summary, whatever the shutdown did.
    const night next = run();
    EXPECT_EQ(next.status, 0) << next.console << next.errors;
    EXPECT_TRUE(next.console.starts_with("Job 1 of 2: ")) << next.console;
    EXPECT_TRUE(next.log.starts_with("encprep-run starts 2 jobs")) << next.log;
}

const shutdown_case shutdown_cases[] = {
    {"NotAskedFor", {"enc.bat"}, "", false, "0", "", "Jobs done: 2", "the night ends"},
    {"FileMadeDuringTheNight", {"enc.bat"}, "start second touch shutdown.txt\n", false, "0",
     "-h +5\n", "The computer shuts down in 5 minutes", "shutdown in 5 minutes\n"},
    {"Option", {"--shutdown", "enc.bat"}, "", false, "0", "-h +5\n",
     "The computer shuts down in 5 minutes", "shutdown in 5 minutes\n"},
    {"OneCallLineWithAnEarlierNightsFile",
     {"enc.bat", "--job", "000000.v.avs", "000000.a.avs", "first.mkv"}, "", true, "0", "",
     "Jobs done: 1", "the night ends"},
    {"ShutdownFails", {"enc.bat"}, "", true, "1", "-h +5\n",
     "The shutdown asked for could not be started.", "the shutdown could not be started\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, NightShutdown, testing::ValuesIn(shutdown_cases),
                         row_name<shutdown_case>);

// An encoder that asks a question gets no keyboard: it reads the end of its
// input and goes on, and the night with it. The runner's own input here is
// a pipe that answers only after 10 s, as a user would in the morning.
TEST_F(Night, EncoderThatAsksGetsNoKeyboard)
{
    prepare({"first.mkv", "second.mkv"});
    rules("ask first\n");
    int keyboard[2];
    ASSERT_EQ(pipe(keyboard), 0);
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    dup2(keyboard[0], 0);
    close(keyboard[0]);
    std::mutex lock;
    std::condition_variable ended;
    bool night_over = false;
    std::thread morning([&, fd = keyboard[1]] {
        std::unique_lock<std::mutex> held(lock);
        if (!ended.wait_for(held, std::chrono::seconds(10), [&] { return night_over; }))
            [[maybe_unused]] const ssize_t written = write(fd, "y\n", 2);
    });
    const night n = run();
    {
        const std::lock_guard<std::mutex> held(lock);
        night_over = true;
    }
    ended.notify_one();
    morning.join();
    dup2(saved, 0);
    close(saved);
    close(keyboard[1]);

    EXPECT_EQ(n.status, 0) << n.console << n.errors;
    EXPECT_EQ(n.calls, call(0, "first.partial.mkv", "asked, no answer") +
                           call(1, "second.partial.mkv", "written"));
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}, {"second.mkv", encoded(1)}}));
}


#endif

#ifdef _WIN32
const std::string line_end = "\r\n";
#else
const std::string line_end = "\n";
#endif

// Two at once: each job starts as a slot frees, a failure or a skip changes
// nothing for the others, and each encoder's messages go to a file of its
// own, kept only for the job that failed; the next night redoes that job
// and clears up after it.
TEST_F(Night, TwoAtOnceWithAFailingASkippedAndASlowJob)
{
    parallel(2);
    prepare({"slow.mkv", "broken.mkv", "there.mkv", "plain.mkv"});
    write_file(out / "there.mkv", "last week's");
    rules("slow slow 3\nsay broken cannot read frame 12\nfail broken\n");
    const files before = prepared();

    const night n = run();
    EXPECT_EQ(n.status, 1) << n.console << n.errors;
    // The slow job still encodes while the second slot runs the others.
    EXPECT_EQ(n.calls, call(1, "broken.partial.mkv", "fail") +
                           call(3, "plain.partial.mkv", "written") +
                           call(0, "slow.partial.mkv", "slow"));
    const std::string half = encoded(1).substr(0, encoded(1).size() / 2);
    EXPECT_EQ(listing(out), (files{{"broken.partial.mkv", half},
                                   {"plain.mkv", encoded(3)},
                                   {"slow.mkv", encoded(0)},
                                   {"there.mkv", "last week's"}}));
    const std::string messages = "enc.job-2.broken.mkv.txt";
    files left = before;
    left[messages] = "cannot read frame 12" + line_end + "error: cannot read frame 12" + line_end;
    left["enc.partials"] = output("broken.partial.mkv") + line_end + messages + line_end;
    EXPECT_EQ(prepared(), left);
    const std::string failed = "the encoder ended with 7; its encoder's messages are in \"" +
                               messages + "\"";
    const auto line = [&](int k, const std::string& name, const std::string& what) {
        return "Job " + std::to_string(k) + " of 4: " + output(name) + ": " + what + "\n";
    };
    EXPECT_EQ(n.console, line(1, "slow.mkv", "started") + line(2, "broken.mkv", "started") +
                             line(2, "broken.mkv", "FAILED: " + failed) +
                             line(3, "there.mkv", "already there: skipped") +
                             line(4, "plain.mkv", "started") + line(4, "plain.mkv", "done") +
                             line(1, "slow.mkv", "done") + "\nNot done:\n  job 2: " +
                             output("broken.mkv") + ": " + failed +
                             "\nJobs done: 2, skipped: 1, failed: 1 (details in enc.log)\n");
    EXPECT_TRUE(n.log.starts_with("encprep-run starts 4 jobs of enc.bat, 2 at once\n")) << n.log;

    fs::remove(job / "stand-in.txt");
    const night again = run();
    EXPECT_EQ(again.status, 0) << again.console << again.errors;
    EXPECT_EQ(again.calls, call(1, "broken.partial.mkv", "written"));
    EXPECT_EQ(prepared(), before);
    EXPECT_EQ(listing(out).at("broken.mkv"), encoded(1));
}

// A file of the user's where a job's messages would go is never taken: that
// job fails, the file stays, the others run.
TEST_F(Night, MessagesFileOfTheUsersFailsThatJob)
{
    parallel(2);
    prepare({"first.mkv", "second.mkv"});
    write_file(job / "enc.job-2.second.mkv.txt", "my notes");

    const night n = run();
    EXPECT_EQ(n.status, 1) << n.console << n.errors;
    EXPECT_EQ(read_file(job / "enc.job-2.second.mkv.txt"), "my notes");
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}}));
    EXPECT_NE(n.console.find("\"enc.job-2.second.mkv.txt\" is in the way of its encoder's "
                             "messages and was not made by encprep-run: move or rename it"),
              std::string::npos)
        << n.console;
}

// stop.txt made while two jobs encode: both finish, no other starts, the
// summary says so, the night ends with 1 and no shutdown follows. The next
// night notes the file left over, runs the rest, and leaves it be.
TEST_F(Night, StopFileLetsTheRunningJobsEnd)
{
    parallel(2);
    prepare({"first.mkv", "second.mkv", "third.mkv", "fourth.mkv"});
#ifdef _WIN32
    const char* comspec = std::getenv("COMSPEC");
    const std::string make_stop =
        "\"" + std::string(comspec ? comspec : "cmd") + "\" /c type nul >stop.txt";
#else
    const std::string make_stop = "touch stop.txt";
    write_file(job / "shutdown.txt", "");
#endif
    rules("slow first 3\nstart second " + make_stop + "\nslow second 3\n");

    const night n = run();
    EXPECT_EQ(n.status, 1) << n.console << n.errors;
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}, {"second.mkv", encoded(1)}}));
    EXPECT_NE(n.console.find("stop.txt: no job starts any more; the running ones end first\n"),
              std::string::npos)
        << n.console;
    EXPECT_TRUE(n.console.ends_with("\nJobs done: 2, skipped: 0, failed: 0, not run: 2 (stopped "
                                    "by stop.txt; details in enc.log)\n"))
        << n.console;
    EXPECT_TRUE(n.log.ends_with("the night ends: Jobs done: 2, skipped: 0, failed: 0, not run: "
                                "2, stopped by stop.txt\n"))
        << n.log;
    EXPECT_FALSE(fs::exists(shutdown_log));

    fs::remove(job / "stand-in.txt");
    const night again = run();
    EXPECT_EQ(again.status, 0) << again.console << again.errors;
    EXPECT_TRUE(again.console.starts_with("Note: stop.txt is there from before: delete it, then "
                                          "create it again to stop this night once its running "
                                          "jobs end.\n"))
        << again.console;
    EXPECT_EQ(listing(out).size(), 4u);
    EXPECT_TRUE(fs::exists(job / "stop.txt"));
}

// A stop.txt from an earlier night that goes during this one and comes
// again stops it, said once on the window and once in enc.log, however
// long the running jobs take to end.
TEST_F(Night, StopFileFromBeforeStopsTheNightOnceMadeAgain)
{
    parallel(2);
    prepare({"first.mkv", "second.mkv", "third.mkv", "fourth.mkv", "fifth.mkv"});
    write_file(job / "stop.txt", "");
#ifdef _WIN32
    const char* comspec = std::getenv("COMSPEC");
    const std::string cmd = "\"" + std::string(comspec ? comspec : "cmd") + "\" /c ";
    const std::string remove_stop = cmd + "del stop.txt", make_stop = cmd + "type nul >stop.txt";
#else
    const std::string remove_stop = "rm stop.txt", make_stop = "touch stop.txt";
#endif
    // Job 1 removes it as the night starts; job 3, which starts once job 2
    // has ended 2 s later, makes it again.
    rules("start first " + remove_stop + "\nslow first 4\nslow second 2\nstart third " +
          make_stop + "\nslow third 2\n");

    const night n = run();
    EXPECT_EQ(n.status, 1) << n.console << n.errors;
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)},
                                   {"second.mkv", encoded(1)},
                                   {"third.mkv", encoded(2)}}));
    const std::string note = "stop.txt: no job starts any more; the running ones end first\n";
    EXPECT_EQ(count(n.console, note), 1u) << n.console;
    EXPECT_EQ(count(n.log, note), 1u) << n.log;
    EXPECT_TRUE(n.console.ends_with("\nJobs done: 3, skipped: 0, failed: 0, not run: 2 (stopped "
                                    "by stop.txt; details in enc.log)\n"))
        << n.console;
}

// Several at once, the morning lists the jobs not done in the list's
// order, whatever order they ended in: here job 2 fails at once, job 1
// only once its stall limit (3 s) has passed.
TEST_F(Night, NotDoneListsFailuresInListOrder)
{
    parallel(2);
    runner_options("--stall 0.05");
    prepare({"first.mkv", "second.mkv", "third.mkv"});
    rules("hang first\nfail second\n");

    const night n = run();
    EXPECT_EQ(n.status, 1) << n.console << n.errors;
    const std::size_t second_failed = n.console.find("Job 2 of 3: " + output("second.mkv") +
                                                     ": FAILED"),
                      first_failed = n.console.find("Job 1 of 3: " + output("first.mkv") +
                                                    ": FAILED");
    ASSERT_NE(first_failed, std::string::npos) << n.console;
    EXPECT_LT(second_failed, first_failed) << n.console;
    const std::string first = "  job 1: " + output("first.mkv") +
                              ": stopped: no progress for 3 seconds; \"" +
                              output("first.partial.mkv") + "\" stays for the next night; its "
                              "encoder's messages are in \"enc.job-1.first.mkv.txt\"\n";
    const std::string second = "  job 2: " + output("second.mkv") +
                               ": the encoder ended with 7; its encoder's messages are in "
                               "\"enc.job-2.second.mkv.txt\"\n";
    EXPECT_TRUE(n.console.ends_with("\nNot done:\n" + first + second +
                                    "Jobs done: 1, skipped: 0, failed: 2 (details in enc.log)\n"))
        << n.console;
}

// Whether the last night was cut short is told by enc.log's last line,
// however long enc.log has grown.
TEST_F(Night, LongLogTellsACutNightByItsLastLine)
{
    prepare({"first.mkv"});
    std::string earlier;
    for (int i = 0; i < 200; ++i)
        earlier += "2026-12-01 01:00:00 done: " + output(std::to_string(i) + ".mkv") + line_end;
    const std::string ended =
        "2026-12-01 06:00:00 the night ends: Jobs done: 200, skipped: 0, failed: 0" + line_end;
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut short" : "ended");
        write_file(job / "enc.log", earlier + (cut ? "" : ended));
        fs::remove(out / "first.mkv");

        const night n = run();
        EXPECT_EQ(n.status, 0) << n.console << n.errors;
        EXPECT_EQ(n.console.starts_with("Note: the last night in this folder ended without its "
                                        "summary"),
                  cut)
            << n.console;
        EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}}));
    }
}

// An enc.partials that is a link to a file elsewhere (a hard link; on Linux
// a symbolic one too) is no record of the runner's: the file at a
// partial's name that it lists is the user's and stays, the job fails,
// and the file elsewhere is never written.
TEST_F(Night, RecordThatIsALinkClaimsNothing)
{
    prepare({"first.mkv"});
    const fs::path elsewhere = root.path / "elsewhere.txt";
    const std::string record = output("first.partial.mkv") + line_end;
#ifdef _WIN32
    // A Unix link under wine shows as a plain file, its target's: not yet
    // told apart.
    for (const bool symbolic : {false}) {
#else
    for (const bool symbolic : {true, false}) {
#endif
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        write_file(elsewhere, record);
        write_file(out / "first.partial.mkv", "the user's own");
        if (symbolic)
            fs::create_symlink(elsewhere, job / "enc.partials");
        else
            fs::create_hard_link(elsewhere, job / "enc.partials");

        const night n = run();
        EXPECT_EQ(n.status, 1) << n.console << n.errors;
        EXPECT_NE(n.console.find("\"" + output("first.partial.mkv") +
                                 "\" is there and encprep-run did not make it"),
                  std::string::npos)
            << n.console;
        EXPECT_EQ(listing(out), (files{{"first.partial.mkv", "the user's own"}}));
        EXPECT_EQ(read_file(elsewhere), record);
        fs::remove(job / "enc.partials");
        fs::remove(out / "first.mkv");
    }
}

// An output folder that is a link to a folder (a junction on Windows;
// under wine a Unix link) is a folder: the jobs encode there.
TEST_F(Night, OutputFolderThroughALinkIsAFolder)
{
    const fs::path linked = root.path / "linked";
#ifdef _WIN32
    const char* comspec = std::getenv("COMSPEC");
    if (under_wine() ? !make_unix_link(out, linked)
                     : run_command_line_in(comspec ? comspec : "cmd",
                                           "cmd /c mklink /J \"" + utf8(linked) + "\" \"" +
                                               utf8(out) + "\"",
                                           root.path) != 0)
        GTEST_SKIP() << "no junction could be made here";
    // The link goes first, itself: the removal of the folder that holds it
    // would go through it.
    struct unlink_at_end {
        fs::path link;
        ~unlink_at_end()
        {
            if (under_wine())
                remove_unix_link(link);
            else
                RemoveDirectoryW(link.wstring().c_str());
        }
    } unlink{linked};
#else
    fs::create_directory_symlink(out, linked);
#endif
    std::string list;
    for (const char* name : {"first.mkv", "second.mkv"})
        list += "D:\\capture\\" + std::string(name) + ".ts\tTrim(0, 99)\t" + utf8(linked) +
                separator + name + "\r\n";
    write_file(job / "list", list);
    ASSERT_EQ(run_in(ENCPREP_EXE, job), 0);

    const night n = run();
    EXPECT_EQ(n.status, 0) << n.console << n.errors;
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}, {"second.mkv", encoded(1)}}));
#ifndef _WIN32
    EXPECT_EQ(listing(root.path).at("linked"), "<link>");
#endif
    const night again = run();
    EXPECT_EQ(again.status, 0) << again.console << again.errors;
    EXPECT_EQ(again.calls, "");
}

#ifdef _WIN32
// The night's window closed, or the runner ended from outside in another
// way, without its summary: the encoders' whole process trees end with it.
// Here the runner is ended outright while a stand-in and its child wait.
TEST_F(Night, RunnerEndedFromOutsideEndsTheEncodersTrees)
{
    prepare({"first.mkv", "second.mkv"});
    rules("hang first\n");
    std::wstring command = L"\"" + (job / "encprep-run.exe").wstring() + L"\" enc.bat -- \"" +
                           from_utf8(encoder_path).wstring() +
                           L"\" --video {video} --audio {audio} --output {output}";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                   0, nullptr);
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
    PROCESS_INFORMATION runner{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, job.wstring().c_str(), &startup, &runner);
    CloseHandle(nul);
    ASSERT_TRUE(started);
    CloseHandle(runner.hThread);
    std::string waiting;
    for (int i = 0; i < 400 && count(waiting, " ") == 0; ++i) {
        Sleep(50);
        waiting = read_if_there(job / "stand-in.waiting");
    }
    TerminateProcess(runner.hProcess, 1);
    EXPECT_EQ(WaitForSingleObject(runner.hProcess, 10000), WAIT_OBJECT_0);
    CloseHandle(runner.hProcess);
    std::istringstream pids(waiting);
    int processes = 0;
    for (DWORD pid = 0; pids >> pid; ++processes) {
        const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
        if (!process)
            continue; // gone already
        const DWORD ended = WaitForSingleObject(process, 10000);
        EXPECT_EQ(ended, WAIT_OBJECT_0) << "process " << pid << " still runs";
        if (ended != WAIT_OBJECT_0)
            TerminateProcess(process, 1);
        CloseHandle(process);
    }
    EXPECT_EQ(processes, 2) << waiting;
}
#endif

// An encoder that uses no CPU and writes nothing for the limit (3 s here)
// is stopped with all it started; its job fails, its partial stays, and the
// night goes on. One that works slowly is never stopped.
struct stall_case {
    const char* name;
    const char* rule; // for the first of two jobs
    bool stopped;
    const char* launcher = nullptr; // a script that runs the encoder, "{encoder}" for it
};

class NightStall : public Night, public testing::WithParamInterface<stall_case> {};

TEST_P(NightStall, OnlyAnEncoderThatDoesNothingIsStopped)
{
    const stall_case& c = GetParam();
    runner_options("--stall 0.05");
    if (c.launcher) {
        std::string script = c.launcher;
        script.replace(script.find("{encoder}"), 9, encoder_path);
        const fs::path launcher = root.path / "launcher";
        write_file(launcher, script);
        fs::permissions(launcher, fs::perms::owner_all);
        use_encoder(utf8(launcher));
    }
    prepare({"first.mkv", "second.mkv"});
    rules(std::string(c.rule) + "\n");

    const night n = run();
    if (!c.stopped) {
        EXPECT_EQ(n.status, 0) << n.console << n.errors;
        EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}, {"second.mkv", encoded(1)}}));
        return;
    }
    EXPECT_EQ(n.status, 1) << n.console << n.errors;
    const std::string why = "stopped: no progress for 3 seconds; \"" +
                            output("first.partial.mkv") + "\" stays for the next night";
    EXPECT_NE(n.console.find("Job 1 of 2: " + output("first.mkv") + "\n  FAILED: " + why + "\n"),
              std::string::npos)
        << n.console;
    EXPECT_NE(n.log.find("no progress for 3 seconds, stopping job 1: " + output("first.mkv")),
              std::string::npos)
        << n.log;
    const std::string half = encoded(0).substr(0, encoded(0).size() / 2);
    EXPECT_EQ(listing(out), (files{{"first.partial.mkv", half}, {"second.mkv", encoded(1)}}));
#ifndef _WIN32
    // The child it started went with it.
    std::istringstream pids(read_file(job / "stand-in.waiting"));
    int processes = 0;
    for (pid_t process = 0; pids >> process; ++processes)
        EXPECT_EQ(kill(process, 0), -1) << "process " << process << " still runs";
    EXPECT_EQ(processes, 2);
#endif
}

const stall_case stall_cases[] = {
    {"Hangs", "hang first", true},
    {"WritesSlowly", "slow first 6", false},
#ifndef _WIN32
    // Wine tells no process's CPU time, which Windows does.
    {"WorksWithoutWriting", "busy first 6", false},
    // A launcher that starts the encoder in the background and waits for
    // it: the end of its child reaches it, however the runner holds signals.
    {"LauncherWaitsForItsEncoder", "slow first 1", false,
     "#!/bin/sh\nsh '{encoder}' \"$@\" &\nwait $!\n"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Table, NightStall, testing::ValuesIn(stall_cases),
                         row_name<stall_case>);

// The encoder runs below normal priority unless asked otherwise, as the
// encoder itself reads its priority.
struct priority_case {
    const char* name;
    const char* options;
    bool below_normal;
};

class NightPriority : public Night, public testing::WithParamInterface<priority_case> {};

TEST_P(NightPriority, TheEncoderSeesIt)
{
    const priority_case& c = GetParam();
    if (*c.options != '\0')
        runner_options(c.options);
    prepare({"first.mkv"});
    rules("priority first\n");

    const night n = run();
    EXPECT_EQ(n.status, 0) << n.console << n.errors;
#ifdef _WIN32
    const std::string seen = c.below_normal ? "priority below normal" : "priority normal";
#else
    const int own = getpriority(PRIO_PROCESS, 0);
    const std::string seen = "nice " + std::to_string(c.below_normal ? std::max(own, 10) : own);
#endif
    EXPECT_EQ(n.calls, call(0, "first.partial.mkv", seen));
}

const priority_case priority_cases[] = {
    {"BelowNormalByDefault", "", true},
    {"NormalWhenAsked", "--priority normal", false},
};

INSTANTIATE_TEST_SUITE_P(Table, NightPriority, testing::ValuesIn(priority_cases),
                         row_name<priority_case>);

} // namespace
