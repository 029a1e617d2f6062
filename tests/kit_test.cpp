// The example kit's template.bat through a night of encoding: enc.bat as
// encprep writes it from the shipped kit, run by the command interpreter,
// with only the ENCODER line changed to a stand-in encoder
// (stand_in_encoder.cpp) that writes its output from the scripts, fails or
// crashes on request and logs each call. Windows build only; the suite runs
// it under wine, whose cmd differs from Windows' own where the comments say.
// Not shown here, since wine has no window to read a title from, reports
// code page 0 without a console and has no network share to enter: the
// window title, the code page coming back, a job folder on a share.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "test_util.h"

namespace fs = std::filesystem;

namespace {

bool under_wine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::string utf8(const fs::path& path)
{
    const std::u8string bytes = path.u8string();
    return {bytes.begin(), bytes.end()};
}

fs::path from_utf8(const std::string& bytes)
{
    return fs::path(std::u8string(bytes.begin(), bytes.end()));
}

// A folder's files by their UTF-8 names, with their bytes.
files listing(const fs::path& dir)
{
    files found;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        found[utf8(entry.path().filename())] = read_file(entry.path());
    return found;
}

// The bytes of `text` from `offset` on, with CR LF as LF.
std::string lines_from(const std::string& text, std::size_t offset)
{
    std::string lines;
    for (std::size_t at = offset; at < text.size(); ++at)
        if (text[at] != '\r' || at + 1 == text.size() || text[at + 1] != '\n')
            lines += text[at];
    return lines;
}

// The file's bytes; none when it is not there or held open by another.
std::string read_if_there(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t size_of(const fs::path& path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<std::size_t>(size);
}

std::string quoted(const std::string& text)
{
    std::string in_quotes = "\"";
    in_quotes += text;
    return in_quotes += '"';
}

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t found = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++found;
    return found;
}

// Under load, wine's cmd now and then fails to start a program, and then
// says it cannot recognise the command, as it says of a program that is not
// there. A night in which that befell a program that is there shows nothing
// about the kit: the test fails with this line, and tests/wine_run, which
// runs the suite under wine, runs that test again from the start.
const char wine_lost_a_start[] = "wine's cmd failed to start a program that is there";

// True if `program`, as the interpreter named it, is a file: a path, or a
// bare name on PATH.
bool is_there(const std::string& program)
{
    if (program.find('\\') != std::string::npos)
        return fs::is_regular_file(from_utf8(program));
    const std::wstring name = from_utf8(program).wstring();
    wchar_t found[MAX_PATH];
    for (const wchar_t* extension : {L".exe", L".com"})
        if (SearchPathW(nullptr, name.c_str(), extension, MAX_PATH, found, nullptr) > 0)
            return true;
    return false;
}

void expect_no_lost_start(const std::string& errors)
{
    const std::string said = "Can't recognize '";
    for (std::size_t at = 0; (at = errors.find(said, at)) != std::string::npos; ++at) {
        std::size_t begin = at + said.size();
        const std::size_t end = errors[begin] == '"' ? errors.find('"', ++begin)
                                                     : errors.find_first_of(" '", begin);
        const std::string program = errors.substr(begin, end - begin);
        if (is_there(program))
            ADD_FAILURE() << wine_lost_a_start << ": " << program;
    }
}

// What one run of enc.bat showed and wrote.
struct night {
    int status;
    std::string console; // standard output
    std::string log;     // what it added to enc.log, CR LF as LF
    std::string calls;   // what the stand-in added to stand-in.log, a line per call
};

// A job folder made from the shipped kit (job\), a folder for the outputs
// (out\), and the stand-in encoder where a Windows user's encoder would be.
class Kit : public testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(native_path(ENCPREP_EXAMPLES), job);
        fs::create_directory(out);
        const fs::path encoder = root.path / "Program Files (x86)" / "Stand-in Encoder (x64)";
        fs::create_directories(encoder);
        fs::copy_file(native_path(STAND_IN_ENCODER_EXE), encoder / "encoder.exe");
        use_encoder(utf8(encoder / "encoder.exe"));
    }

    // Puts `path` on template.bat's ENCODER line, the one line a user edits.
    void use_encoder(const std::string& path)
    {
        std::string bat = read_file(job / "template.bat");
        const std::string line = "\r\nset \"ENCODER=";
        const std::size_t at = bat.find(line);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(bat.find(line, at + 1), std::string::npos) << "ENCODER is set twice";
        const std::size_t value = at + line.size();
        bat.replace(value, bat.find("\"\r\n", value) - value, path);
        write_file(job / "template.bat", bat);
    }

    // The list's output field for `name` in out\.
    std::string output(const std::string& name) const { return utf8(out) + "\\" + name; }

    // Writes a list of one job per name in out\ and runs encprep.
    void prepare(const std::vector<std::string>& names)
    {
        std::string list;
        for (std::size_t i = 0; i < names.size(); ++i)
            list += "D:\\capture\\" + std::to_string(i) + ".ts\tTrim(0, 99)\t" + output(names[i]) +
                    "\r\n";
        write_file(job / "list", list);
        ASSERT_EQ(run_in(ENCPREP_EXE, job), 0);
    }

    // What the stand-in writes for job `index`: its video script, then its
    // audio script.
    std::string encoded(int index) const
    {
        const std::string number = "00000" + std::to_string(index);
        return read_file(job / (number + ".v.avs")) + read_file(job / (number + ".a.avs"));
    }

    void rules(const std::string& text) { write_file(job / "stand-in.txt", text); }

    // Runs `command` (enc.bat by some path) in `dir` with the interpreter.
    night run(const std::string& command = "enc.bat", const fs::path& dir = {})
    {
        const std::size_t log = size_of(job / "enc.log"), lock = size_of(job / "enc.lock"),
                          calls = size_of(job / "stand-in.log");
        const char* comspec = std::getenv("COMSPEC");
        EXPECT_NE(comspec, nullptr);
        night n;
        std::string errors;
        n.status = run_command_line_capturing(comspec ? comspec : "cmd", "cmd /c " + command + " <nul",
                                              dir.empty() ? job : dir, n.console, &errors);
        std::cerr << errors;
        if (under_wine())
            expect_no_lost_start(errors);
        // wine's cmd sends the redirection of handle 9 around the jobs to
        // standard output: what the jobs printed is in enc.lock there. On
        // Windows enc.lock stays empty and this adds nothing.
        n.console += lines_from(read_if_there(job / "enc.lock"), lock);
        n.log = lines_from(read_if_there(job / "enc.log"), log);
        n.calls = lines_from(read_if_there(job / "stand-in.log"), calls);
        return n;
    }

    temp_folder root;
    const fs::path job = root.path / "job", out = root.path / "out";
};

// A job that fails or crashes: the others still run, nothing is left under
// its output's name, enc.bat names it with the encoder's status and ends
// with 1; run again once the cause is gone, enc.bat encodes only that job.
struct broken_job {
    const char* name;
    const char* rule;   // for the stand-in, on the second of three jobs
    const char* status; // the encoder's exit status as enc.bat reports it
};

class KitBrokenJob : public Kit, public testing::WithParamInterface<broken_job> {};

TEST_P(KitBrokenJob, OthersCompleteAndARunAgainEncodesOnlyIt)
{
    const broken_job& c = GetParam();
    prepare({"first.mkv", "second.mkv", "third.mkv"});
    rules(std::string(c.rule) + " second\n");

    const night broken = run();
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}, {"third.mkv", encoded(2)}}));
    EXPECT_EQ(count(broken.calls, "\n"), 3u) << broken.calls;
    const std::string named = quoted(output("second.mkv"));
    EXPECT_NE(broken.console.find("Job 2 of 3: " + named + "\n  FAILED: the encoder ended with " +
                                  c.status + "\n"),
              std::string::npos)
        << broken.console;
    EXPECT_NE(broken.console.find("Jobs done: 2, skipped: 0, failed: 1"), std::string::npos)
        << broken.console;
    EXPECT_NE(broken.log.find(std::string("FAILED, the encoder ended with ") + c.status + ": " +
                              named + "\n"),
              std::string::npos)
        << broken.log;
    EXPECT_NE(broken.log.find("jobs done: 2, skipped: 0, failed: 1\n"), std::string::npos)
        << broken.log;

    fs::remove(job / "stand-in.txt");
    const night again = run();
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.calls, "000001.v.avs 000001.a.avs " + output("second.partial.mkv") +
                               ": written\n");
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)},
                                   {"second.mkv", encoded(1)},
                                   {"third.mkv", encoded(2)}}));
    EXPECT_NE(again.console.find("Jobs done: 1, skipped: 2, failed: 0"), std::string::npos)
        << again.console;
}

const broken_job broken_jobs[] = {
    {"EncoderFails", "fail", "7"},
    // 0xC0000005, an access violation, as the interpreter prints a status.
    {"EncoderCrashes", "crash", "-1073741819"},
};

INSTANTIATE_TEST_SUITE_P(Table, KitBrokenJob, testing::ValuesIn(broken_jobs),
                         [](const testing::TestParamInfo<broken_job>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Kit, EverythingAlreadyDoneEncodesNothing)
{
    prepare({"first.mkv", "second.mkv"});
    const files earlier{{"first.mkv", "earlier first"}, {"second.mkv", "earlier second"}};
    for (const auto& [name, bytes] : earlier)
        write_file(out / name, bytes);

    const night n = run();
    EXPECT_EQ(n.status, 0);
    EXPECT_EQ(n.calls, "");
    EXPECT_EQ(listing(out), earlier);
    EXPECT_EQ(count(n.console, "  already there: skipped\n"), 2u) << n.console;
    EXPECT_NE(n.console.find("Jobs done: 0, skipped: 2, failed: 0"), std::string::npos)
        << n.console;
}

// A job the list gives no output name (a NUL byte cut the field, as in a
// UTF-16 list) fails by its number; it is not taken for one already done.
TEST_F(Kit, JobWithoutAnOutputNameFails)
{
    write_file(job / "list", "D:\\capture\\0.ts\tTrim(0, 99)\t" + output("first.mkv") + "\r\n" +
                                 std::string("D:\\capture\\1.ts\tTrim(0, 99)\t\0x\r\n", 32));
    ASSERT_EQ(run_in(ENCPREP_EXE, job), 0);
    const night n = run();
    EXPECT_EQ(n.status, 1);
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}}));
    EXPECT_NE(n.console.find("Job 2 of 2: FAILED: the list gives it no output name"),
              std::string::npos)
        << n.console;
    EXPECT_NE(n.log.find("FAILED, no output name: job 2\n"), std::string::npos) << n.log;
}

// A window closed in the middle of a job leaves NAME.partial.EXT: the next
// run encodes that job afresh over it.
TEST_F(Kit, PartialOutputOfAnEarlierRunIsEncodedAgain)
{
    prepare({"film.mkv"});
    write_file(out / "film.partial.mkv", "cut short");

    const night n = run();
    EXPECT_EQ(n.status, 0);
    EXPECT_EQ(listing(out), (files{{"film.mkv", encoded(0)}}));
}

// Started from another folder, by a relative path or the full one, enc.bat
// works in its own: its scripts are found, a relative output name lands
// beside it, and nothing is written where it was started.
TEST_F(Kit, RunsFromAnyCurrentFolder)
{
    prepare({"film.mkv"});
    std::string list = read_file(job / "list");
    write_file(job / "list", list + "D:\\capture\\x.ts\tTrim(0, 9)\trelative name.mkv\r\n");
    ASSERT_EQ(run_in(ENCPREP_EXE, job), 0);
    const fs::path elsewhere = root.path / "elsewhere";
    fs::create_directory(elsewhere);

    const night relative = run("..\\job\\enc.bat", elsewhere);
    EXPECT_EQ(relative.status, 0);
    EXPECT_EQ(listing(out), (files{{"film.mkv", encoded(0)}}));
    EXPECT_EQ(read_file(job / "relative name.mkv"), encoded(1));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_NE(relative.log.find("jobs done: 2, skipped: 0, failed: 0"), std::string::npos)
        << relative.log;

    const night full = run(quoted(utf8(job / "enc.bat")), elsewhere);
    EXPECT_EQ(full.status, 0);
    EXPECT_EQ(full.calls, "");
    EXPECT_NE(full.log.find("jobs done: 0, skipped: 2, failed: 0"), std::string::npos) << full.log;
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// As shipped, the kit names an encoder that is not there: it runs no job,
// says which line to change, and ends with 1.
TEST(KitAsShipped, WithoutItsEncoderRunsNoJob)
{
    temp_folder folder;
    fs::copy(native_path(ENCPREP_EXAMPLES), folder.path);
    // The check names the line to edit first.
    std::string said;
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {}, said), 0);
    EXPECT_NE(said.find("template.bat:7: warning: the encoder \"C:\\Program Files\\Encoder\\"
                        "encoder.exe\" that ENCODER names is not there"),
              std::string::npos)
        << said;
    ASSERT_EQ(run_in(ENCPREP_EXE, folder.path), 0);
    const files prepared = listing(folder.path);
    const char* comspec = std::getenv("COMSPEC");
    ASSERT_NE(comspec, nullptr);
    std::string console;
    EXPECT_EQ(run_command_line_capturing(comspec, "cmd /c enc.bat <nul", folder.path, console), 1);
    EXPECT_NE(console.find("The encoder \"C:\\Program Files\\Encoder\\encoder.exe\" is not there: "
                           "set ENCODER at the top of template.bat"),
              std::string::npos)
        << console;
    EXPECT_EQ(without(listing(folder.path), "enc.log"), prepared);
    EXPECT_NE(read_file(folder.path / "enc.log").find("is not there: no job ran"),
              std::string::npos);
}

// Output names the interpreter treats as more than characters arrive whole:
// the kit takes the name from the video script, skips the job once the
// output is there, and leaves no NAME.partial.EXT.
struct odd_name {
    const char* name;
    std::string output; // UTF-8
    // Why wine's cmd cannot show the case, if it cannot.
    const char* wine_cannot = nullptr;
};

class KitOddName : public Kit, public testing::WithParamInterface<odd_name> {};

TEST_P(KitOddName, ArrivesWholeAndIsSkippedOnceDone)
{
    const odd_name& c = GetParam();
    if (c.wine_cannot && under_wine())
        GTEST_SKIP() << c.wine_cannot;
    prepare({c.output});
    std::string expected = c.output;
    if (under_wine()) {
        // Whatever chcp says, wine's cmd reads the batch file in the OEM
        // code page, and a file that FOR /F reads (the video script the kit
        // takes the name from) byte by byte, each byte one character: a
        // UTF-8 name arrives as that. Windows' reads both as UTF-8 after
        // chcp 65001.
        std::wstring wide;
        for (const char byte : expected)
            wide += static_cast<wchar_t>(static_cast<unsigned char>(byte));
        expected = utf8(fs::path(wide));
    }

    const night first = run();
    EXPECT_EQ(first.status, 0) << first.console;
    EXPECT_EQ(listing(out), (files{{expected, encoded(0)}}));
    const fs::path name = from_utf8(expected);
    const std::string partial =
        utf8(name.stem()) + ".partial" + utf8(name.extension());
    EXPECT_EQ(first.calls, "000000.v.avs 000000.a.avs " + output(partial) + ": written\n");

    const night second = run();
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.calls, "");
    EXPECT_NE(second.console.find("Jobs done: 0, skipped: 1, failed: 0"), std::string::npos)
        << second.console;
}

const odd_name odd_names[] = {
    {"Spaces", "Holiday 2026 part 1.mkv"},
    {"Ampersand", "Tom & Jerry.mkv"},
    // Windows' CALL doubles carets in %3; wine's does not, so there the
    // name in the video script and in %3 agree.
    {"Carets", "a^b ^^c.mkv"},
    {"Percent", "100% %PATH% %1 done.mkv",
     "wine's cmd expands % again inside a variable's value: 100% %PATH% arrives changed"},
    {"Exclamation", "Wow! !x! done!.mkv"},
    {"Parentheses", "Film (2026)) (cut.mkv"},
    {"EqualsSemicolonComma", "a=b;c,d = e.mkv"},
    {"NonAscii", "Caf\xC3\xA9 Konzert \xE2\x80\x93 Z\xC3\xBCrich.mkv"},
    {"NoExtension", "plain name"},
    {"AllAtOnce", "x & ^ ! ( ) = ; , \xC3\xA9 y.mkv"},
};

INSTANTIATE_TEST_SUITE_P(Table, KitOddName, testing::ValuesIn(odd_names),
                         [](const testing::TestParamInfo<odd_name>& info) {
                             return std::string(info.param.name);
                         });

// enc.lock held open as the interpreter holds a redirection: encprep ends
// with -1 and changes nothing, encprep-check says enc.bat is running; let
// go, both run as usual and encprep removes enc.lock.
TEST_F(Kit, HeldLockKeepsEncprepOut)
{
    prepare({"first.mkv", "second.mkv"});
    write_file(job / "list", read_file(job / "list") + "D:\\capture\\2.ts\tTrim(0, 9)\t" +
                                 output("third.mkv") + "\r\n");
    const HANDLE held = CreateFileW((job / "enc.lock").c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const files before = listing(job);

    EXPECT_EQ(run_in(ENCPREP_EXE, job), failed_status);
    EXPECT_EQ(listing(job), before);
    std::string said;
    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, job, {}, said), 1);
    EXPECT_NE(said.find("enc.bat is running"), std::string::npos) << said;
    EXPECT_EQ(listing(job), before);
    CloseHandle(held);

    EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, job, {}, said), 0) << said;
    EXPECT_EQ(run_in(ENCPREP_EXE, job), 0);
    EXPECT_TRUE(fs::exists(job / "000002.v.avs"));
    EXPECT_FALSE(fs::exists(job / "enc.lock"));
}

// encprep and encprep-check started while enc.bat's jobs run, as a
// double-click in the wrong window does: enc.bat holds enc.lock, so encprep
// ends with -1 and the scripts and enc.bat stay as they are. (wine's cmd
// holds enc.lock as standard output, not as handle 9, but holds it all the
// same.)
TEST_F(Kit, EncprepStartedWhileJobsRunChangesNothing)
{
    prepare({"first.mkv", "second.mkv"});
    write_file(job / "list", "D:\\capture\\new.ts\tTrim(0, 9)\t" + output("new.mkv") + "\r\n");
    rules("start first " + utf8(native_path(ENCPREP_EXE)) + "\nstart first " +
          utf8(native_path(ENCPREP_CHECK_EXE)) + "\n");
    const files before = without(listing(job), "stand-in.txt");

    const night n = run();
    EXPECT_EQ(n.status, 0);
    EXPECT_NE(n.calls.find("encprep.exe ended with 4294967295\n"), std::string::npos) << n.calls;
    EXPECT_NE(n.calls.find("encprep-check.exe ended with 1\n"), std::string::npos) << n.calls;
    EXPECT_NE(n.console.find("enc.bat is running"), std::string::npos) << n.console;
    files after = listing(job);
    for (const char* kept : {"enc.bat", "000000.v.avs", "000001.v.avs", "000000.a.avs",
                             "000001.a.avs", "list"})
        EXPECT_EQ(after[kept], before.at(kept)) << kept;
    EXPECT_EQ(listing(out), (files{{"first.mkv", encoded(0)}, {"second.mkv", encoded(1)}}));
}

// While encprep writes (it holds enc.lock alone), enc.bat runs no job, says
// why, and ends with 1.
TEST_F(Kit, EncBatRunsNoJobWhileEncprepWrites)
{
    prepare({"first.mkv"});
    const HANDLE held = CreateFileW((job / "enc.lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const night n = run();
    CloseHandle(held);
    EXPECT_EQ(n.status, 1);
    EXPECT_EQ(n.calls, "");
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_NE(n.console.find("enc.lock is in use"), std::string::npos) << n.console;
    EXPECT_NE(n.log.find("enc.lock is in use: no job ran"), std::string::npos) << n.log;
}

} // namespace
