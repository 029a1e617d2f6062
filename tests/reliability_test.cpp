// What a run leaves when it is interrupted, runs out of room, meets links or
// special files, or races another run. After anything, enc.bat is exactly one
// of: the old one with every old script untouched, the complete batch that
// encodes nothing, or the complete new one with every script complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "batch.h"
#include "platform.h"
#include "test_util.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

const std::string video_template = "v __INFILE__ __OUTFILE__\n";
const std::string audio_template = "a __TIMETRIM__\n";
const std::string batch_template = "@echo off\r\n__ENCFUNC__\r\n:ENCFUNC\r\n";

std::string list_of(int jobs, const std::string& tag)
{
    std::string list;
    for (int i = 0; i < jobs; ++i)
        list += "in" + std::to_string(i) + "\tt" + tag + "\t" + tag + std::to_string(i) + ".mkv\n";
    return list;
}

files inputs(const std::string& list)
{
    return {{"list", list},
            {"template.v.avs", video_template},
            {"template.a.avs", audio_template},
            {"template.bat", batch_template}};
}

std::string script_name(int index, const char* suffix)
{
    std::string digits = std::to_string(index);
    return std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits + suffix;
}

// Everything a complete run over `jobs` jobs tagged `tag` writes, with
// `batch` as template.bat.
files outputs(int jobs, const std::string& tag, const std::string& batch = batch_template)
{
    files out;
    std::string calls;
    for (int i = 0; i < jobs; ++i) {
        const std::string name = tag + std::to_string(i) + ".mkv";
        out[script_name(i, ".v.avs")] = "v in" + std::to_string(i) + " " + name + "\n";
        out[script_name(i, ".a.avs")] = "a t" + tag + "\n";
        calls += "call :ENCFUNC " + script_name(i, ".v.avs") + " " + script_name(i, ".a.avs") +
                 " \"" + name + "\"\r\n";
    }
    std::string expanded = batch;
    for (std::size_t at = 0; (at = expanded.find("__ENCFUNC__", at)) != std::string::npos;
         at += calls.size())
        expanded.replace(at, 11, calls);
    out["enc.bat"] = expanded;
    return out;
}

files merged(files a, const files& b)
{
    for (const auto& [name, bytes] : b)
        a[name] = bytes;
    return a;
}

void write_all(const fs::path& dir, const files& given)
{
    for (const auto& [name, bytes] : given)
        write_file(dir / name, bytes);
}

// Links named like outputs, hard and symbolic, to inputs, to a file outside
// the folder and to nothing, and links at the names of the run's own
// temporary batch and lock: the run writes files of its own and changes
// nothing else. Symbolic links are POSIX's, or under wine Unix links, which
// wine shows as plain files.
TEST(Links, OutputsNeverWriteThroughALink)
{
    const struct {
        const char* name;
        bool inside; // the target lies in the folder, or elsewhere
        const char* target;
        bool hard;
    } links[] = {
        {"enc.bat", true, "template.bat", true},
        {"000000.v.avs", false, "outside", true},
        {"000001.a.avs", true, "list", true},
        {"000000.a.avs", true, "template.v.avs", false},
        {"000001.v.avs", false, "outside", false},
#ifdef _WIN32
        {"enc.bat.tmp", true, "template.bat", false},
        {"enc.lock", true, "list", false},
#else
        {"enc.bat.tmp", false, "made-by-the-run", false},
#endif
    };
    temp_folder folder, elsewhere;
    write_all(folder.path, inputs(list_of(2, "new")));
    write_file(elsewhere.path / "outside", "outside\n");
    for (const auto& link : links) {
        const fs::path target = (link.inside ? folder.path : elsewhere.path) / link.target;
        if (link.hard)
            fs::create_hard_link(target, folder.path / link.name);
#ifdef _WIN32
        else if (!make_unix_link(target, folder.path / link.name))
            GTEST_SKIP() << "symbolic links are made here under wine only";
#else
        else
            fs::create_symlink(target, folder.path / link.name);
#endif
    }

    EXPECT_EQ(run_in(ENCPREP_EXE, folder.path), 0);
    EXPECT_EQ(snapshot(folder.path), merged(inputs(list_of(2, "new")), outputs(2, "new")));
    EXPECT_EQ(snapshot(elsewhere.path), (files{{"outside", "outside\n"}}));
}

// The folder's lock taken as a running night takes it (the same call a run
// makes): a run ends at once with -1 and changes nothing, encprep-check
// says why, and on Windows what a batch file's redirection opens is
// refused. Once it is let go, a run goes through.
TEST(Concurrent, LockOfARunKeepsOthersOut)
{
    temp_folder folder;
    const files before = merged(inputs(list_of(2, "old")), outputs(2, "old"));
    write_all(folder.path, before);
    write_file(folder.path / "list", list_of(3, "new"));
    const files given = snapshot(folder.path);
    const fs::path home = fs::current_path();
    fs::current_path(folder.path);
    const bool locked = lock_folder();
    fs::current_path(home);
    ASSERT_TRUE(locked);

    // A run that waited for the lock instead of refusing it would get it
    // here and go through.
    std::mutex mutex;
    std::condition_variable stop;
    bool checked = false;
    std::thread let_go([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!stop.wait_for(lock, std::chrono::seconds(5), [&] { return checked; }))
            unlock_folder();
    });
    const int status = run_in(ENCPREP_EXE, folder.path);
    std::string said;
    const int verdict = run_capturing(ENCPREP_CHECK_EXE, folder.path, {"--no-lookups"}, said);
#ifdef _WIN32
    // Nothing else opens it: cmd's "9>>enc.lock" (written, shared for reading
    // and writing), nor a reader that shares everything.
    for (const auto& [access, share] :
         {std::pair<DWORD, DWORD>{FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE},
          {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        const HANDLE other = CreateFileW((folder.path / "enc.lock").c_str(), access, share,
                                         nullptr, OPEN_ALWAYS, 0, nullptr);
        EXPECT_EQ(other, INVALID_HANDLE_VALUE) << access;
        if (other != INVALID_HANDLE_VALUE)
            CloseHandle(other);
    }
#endif
    {
        std::lock_guard<std::mutex> lock(mutex);
        checked = true;
    }
    stop.notify_all();
    let_go.join();
    EXPECT_EQ(status, failed_status);
    EXPECT_EQ(verdict, 1);
    EXPECT_NE(said.find(": error: enc.bat is running in this folder now"), std::string::npos)
        << said;
    // Let go, the lock leaves nothing behind.
    unlock_folder();
    EXPECT_EQ(snapshot(folder.path), given);
    EXPECT_EQ(run_in(ENCPREP_EXE, folder.path), 0);
    EXPECT_EQ(snapshot(folder.path), merged(merged(before, inputs(list_of(3, "new"))),
                                            outputs(3, "new")));
}

// What a killed run, another program or a user may leave at the names of
// the run's own files: the run replaces what it can, and where it cannot,
// encprep-check says so first and the run changes nothing.
TEST(Leftovers, ReplacedOrNamedByTheCheck)
{
    const struct {
        const char* name;
        const char* kind; // "file", "read-only", "directory", "fifo"
        bool replaced;
    } rows[] = {
        {"enc.bat.tmp", "file", true},
        {"enc.bat.tmp", "directory", false},
#ifdef _WIN32
        {"enc.bat.tmp", "read-only", false},
        {"enc.lock", "file", true},
        {"enc.lock", "read-only", false},
        {"enc.lock", "directory", false},
        {"enc.lock", "fifo", false},    // under wine: it cannot be looked at, nor replaced
        {"enc.bat.tmp", "fifo", false},
#else
        {"enc.bat.tmp", "read-only", true},
        {"enc.bat.tmp", "fifo", true},
#endif
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.kind);
        temp_folder folder;
        const files before = merged(inputs(list_of(2, "old")), outputs(2, "old"));
        const files after = merged(inputs(list_of(3, "new")), outputs(3, "new"));
        write_all(folder.path, with(before, "list", after.at("list")));
        const fs::path leftover = folder.path / row.name;
        const std::string kind = row.kind;
        if (kind == "directory")
            fs::create_directory(leftover);
#ifdef _WIN32
        else if (kind == "fifo" && !make_unix_fifo(leftover)) {
            RecordProperty("skipped", std::string(row.name) + ": FIFOs exist under wine only");
            continue;
        }
#else
        else if (kind == "fifo")
            ASSERT_EQ(mkfifo(leftover.c_str(), 0600), 0);
#endif
        else
            write_file(leftover, "left\n");
        if (kind == "read-only")
            fs::permissions(leftover, fs::perms::owner_write | fs::perms::group_write |
                                          fs::perms::others_write, fs::perm_options::remove);
        const files given = snapshot(folder.path);

        std::string said;
        const int verdict = run_capturing(ENCPREP_CHECK_EXE, folder.path, {"--no-lookups"}, said);
        const int status = run_in(ENCPREP_EXE, folder.path);
        EXPECT_EQ(status, row.replaced ? 0 : failed_status);
        EXPECT_EQ(verdict, status == 0 ? 0 : 1) << said;
        if (!row.replaced) {
            EXPECT_NE(said.find(std::string(row.name) + ": error: "), std::string::npos) << said;
        }
        EXPECT_EQ(snapshot(folder.path), row.replaced ? after : given);
#ifdef _WIN32
        if (kind == "fifo") {
            ASSERT_TRUE(remove_unix_fifo(leftover));
        }
#endif
        if (fs::exists(leftover))
            fs::permissions(leftover, fs::perms::owner_all, fs::perm_options::add);
    }
}

#ifdef _WIN32
// While another program holds enc.bat open (an editor, a viewer), the run
// cannot put the new one in its place: the check says so, and the run
// changes nothing.
TEST(Leftovers, BatchHeldOpenElsewhereIsNamedByTheCheck)
{
    for (const DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE},
                              DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        SCOPED_TRACE(share);
        temp_folder folder;
        const files before = merged(inputs(list_of(2, "old")), outputs(2, "old"));
        write_all(folder.path, with(before, "list", list_of(3, "new")));
        const files given = snapshot(folder.path);
        const HANDLE held = CreateFileW((folder.path / "enc.bat").c_str(), GENERIC_READ, share,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        std::string said;
        const int verdict = run_capturing(ENCPREP_CHECK_EXE, folder.path, {"--no-lookups"}, said);
        const int status = run_in(ENCPREP_EXE, folder.path);
        CloseHandle(held);
        EXPECT_EQ(status, failed_status);
        EXPECT_EQ(verdict, 1) << said;
        EXPECT_NE(said.find("enc.bat: error: is open in another program"), std::string::npos)
            << said;
        EXPECT_EQ(snapshot(folder.path), given);
    }
}

// While another process holds enc.lock open without sharing (a run of
// encprep, or an enc.bat whose jobs run), a run ends with -1 and changes
// nothing; once it is let go, a run goes through and leaves no enc.lock.
TEST(Concurrent, HeldLockKeepsASecondRunOut)
{
    temp_folder folder;
    const files before = merged(inputs(list_of(2, "old")), outputs(2, "old"));
    write_all(folder.path, before);
    write_file(folder.path / "list", list_of(3, "new"));
    // Shared for reading, as a redirection holds it: only a run asks for it alone.
    const HANDLE held = CreateFileW((folder.path / "enc.lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const files held_state = snapshot(folder.path);
    EXPECT_EQ(run_in(ENCPREP_EXE, folder.path), failed_status);
    EXPECT_EQ(snapshot(folder.path), held_state);
    CloseHandle(held);
    fs::remove(folder.path / "enc.lock");

    EXPECT_EQ(run_in(ENCPREP_EXE, folder.path), 0);
    EXPECT_EQ(snapshot(folder.path), merged(merged(before, inputs(list_of(3, "new"))),
                                            outputs(3, "new")));
}
#endif

#ifndef _WIN32

// The folder after a run that may have been stopped anywhere, over `before`
// (an earlier run's folder) with `after` what the whole run writes. A
// temporary enc.bat may stay only where the run could not remove it.
// Returns which of the three it is: "old", "unfinished" or "new".
std::string expect_allowed(const fs::path& dir, const files& before, const files& after,
                           bool may_leave_temporary)
{
    files now = snapshot(dir);
    if (may_leave_temporary)
        now.erase("enc.bat.tmp");
    const auto batch = now.find("enc.bat");
    if (batch == now.end()) {
        ADD_FAILURE() << "enc.bat is gone";
        return "gone";
    }
    if (batch->second == before.at("enc.bat")) {
        EXPECT_EQ(now, before) << "the old enc.bat with scripts changed";
        return "old";
    }
    if (batch->second == unfinished_batch) {
        for (const auto& [name, bytes] : now) // every file is an input, old or new
            EXPECT_TRUE(before.count(name) || after.count(name)) << name;
        return "unfinished";
    }
    EXPECT_EQ(now, merged(before, after)) << "enc.bat is neither old, unfinished nor new";
    return "new";
}

// Counts of each outcome, as "old 3, unfinished 12, new 5".
std::string tally(const std::map<std::string, int>& outcomes)
{
    std::string out;
    for (const auto& [outcome, count] : outcomes)
        out += (out.empty() ? "" : ", ") + outcome + " " + std::to_string(count);
    return out;
}

// Kills the run at its K-th call of `syscall`, for every K the run reaches.
// strace delivers the signal exactly there (to the build without sanitizers,
// whose leak check cannot run under a tracer).
TEST(Interrupted, KilledAtEachWriteAndRename)
{
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed: apt-get install strace";
    const files before = merged(inputs(list_of(3, "old")), outputs(3, "old"));
    const files after = merged(inputs(list_of(4, "new")), outputs(4, "new"));
    int stopped = 0;
    std::map<std::string, int> outcomes;
    for (const char* call : {"write", "rename"}) {
        for (int k = 1;; ++k) {
            SCOPED_TRACE(std::string(call) + " " + std::to_string(k));
            temp_folder folder;
            write_all(folder.path, before);
            write_file(folder.path / "list", after.at("list"));
            const std::string inject = std::string("inject=") + call + ":signal=KILL:when=" +
                                       std::to_string(k);
            const int status = run_in("/usr/bin/strace", folder.path,
                                      {"-qq", "-o", "/dev/null", "-e", "trace=" + std::string(call),
                                       "-e", inject, ENCPREP_UNSANITIZED_EXE});
            const std::string outcome =
                expect_allowed(folder.path, with(before, "list", after.at("list")), after, true);
            if (status == 0 && snapshot(folder.path).count("enc.bat.tmp") == 0)
                break; // the run got past its last such call
            ++stopped;
            ++outcomes[outcome];
            ASSERT_LT(k, 50) << "the run never completes";
        }
    }
    // 2 x 4 scripts, the unfinished batch and the batch; two renames.
    EXPECT_EQ(stopped, 10 + 2);
    RecordProperty("outcomes", tally(outcomes));
}

// A write or a rename that fails (a full disk, a failing drive) at each
// such call of a run whose enc.bat goes out in several pieces: the run ends
// with -1 and leaves the old folder or the batch that encodes nothing,
// however the later calls fare. strace fails exactly that call.
TEST(Interrupted, FailedAtEachWriteAndRename)
{
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed: apt-get install strace";
    const std::string part(600'000, 'x');
    const std::string batch = part + "__ENCFUNC__" + part + "__ENCFUNC__\r\n:ENCFUNC\r\n";
    const files before = merged(with(inputs(list_of(3, "old")), "template.bat", batch),
                                outputs(3, "old", batch));
    const files after = merged(with(inputs(list_of(4, "new")), "template.bat", batch),
                               outputs(4, "new", batch));
    int failed = 0;
    for (const char* call : {"write", "rename"}) {
        for (int k = 1;; ++k) {
            SCOPED_TRACE(std::string(call) + " " + std::to_string(k));
            temp_folder folder;
            write_all(folder.path, with(before, "list", after.at("list")));
            const std::string inject = std::string("inject=") + call + ":error=EIO:when=" +
                                       std::to_string(k);
            const int status = run_in("/usr/bin/strace", folder.path,
                                      {"-qq", "-o", "/dev/null", "-e", "trace=" + std::string(call),
                                       "-e", inject, ENCPREP_UNSANITIZED_EXE});
            const std::string outcome =
                expect_allowed(folder.path, with(before, "list", after.at("list")), after, false);
            if (status == 0 && outcome == "new")
                break; // the run got past its last such call
            EXPECT_EQ(status, failed_status) << outcome;
            EXPECT_NE(outcome, "new");
            ++failed;
            ASSERT_LT(k, 50) << "the run never completes";
        }
    }
    // 2 x 4 scripts, the unfinished batch and the batch in three pieces; two renames.
    EXPECT_EQ(failed, 12 + 2);
}

// Killed at random moments during a larger run over an earlier one.
TEST(Interrupted, KilledAtRandomMoments)
{
    const files before = merged(inputs(list_of(1500, "old")), outputs(1500, "old"));
    const files after = merged(inputs(list_of(1500, "new")), outputs(1500, "new"));
    std::mt19937 random(12345);
    std::map<std::string, int> outcomes;
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        temp_folder folder;
        write_all(folder.path, before);
        write_file(folder.path / "list", after.at("list"));
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(folder.path.c_str()) == 0)
                execl(ENCPREP_EXE, ENCPREP_EXE, static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 400'000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::string outcome =
            expect_allowed(folder.path, with(before, "list", after.at("list")), after, true);
        ++outcomes[WIFSIGNALED(status) ? "killed, " + outcome : "completed"];
    }
    RecordProperty("outcomes", tally(outcomes));
}

// A small file system of its own fills up at every stage of a run; a run
// that fails removes its temporary batch. Needs root to mount it.
TEST(FullDisk, EveryStageLeavesAnAllowedFolder)
{
    temp_folder folder;
    const std::string mount = "mount -t tmpfs -o size=512k tmpfs '" + folder.path.string() + "'";
    if (geteuid() != 0 || std::system((mount + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    std::map<std::string, int> outcomes;
    // 0 jobs stands for a disk already full when the run starts.
    for (int jobs = 0; jobs <= 70; ++jobs) {
        SCOPED_TRACE(jobs);
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.path))
            fs::remove_all(entry.path());
        files before = merged(inputs(list_of(3, "old")), outputs(3, "old"));
        if (jobs == 0) {
            write_all(folder.path, before);
            struct statvfs room{};
            ASSERT_EQ(statvfs(folder.path.c_str(), &room), 0);
            before["filler"] = std::string(room.f_bavail * room.f_frsize, 'f');
        }
        const files after = merged(inputs(list_of(std::max(jobs, 1), "new")),
                                   outputs(std::max(jobs, 1), "new"));
        write_all(folder.path, before);
        write_file(folder.path / "list", after.at("list"));
        const int status = run_in(ENCPREP_EXE, folder.path);
        const std::string outcome =
            expect_allowed(folder.path, with(before, "list", after.at("list")), after, false);
        EXPECT_EQ(status, outcome == "new" ? 0 : failed_status) << outcome;
        ++outcomes[outcome];
    }
    std::system(("umount '" + folder.path.string() + "'").c_str());
    // The disk fills up before, among and after the scripts.
    EXPECT_EQ(outcomes.size(), 3u) << tally(outcomes);
    RecordProperty("outcomes", tally(outcomes));
}

// Inputs that are no regular file are refused at once: a hang here fails the
// test by its time limit. An input that is too large for memory ends the
// check with a word on why.
TEST(SpecialInputs, RefusedWithoutWaiting)
{
    const struct {
        const char* name;
        const char* kind; // "fifo", or a path to link to
    } rows[] = {
        {"list", "fifo"},
        {"template.v.avs", "fifo"},
        {"template.bat", "fifo"},
        {"template.a.avs", "/dev/zero"},
        {"list", "/dev/zero"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.kind);
        temp_folder folder;
        write_all(folder.path, inputs(list_of(2, "new")));
        fs::remove(folder.path / row.name);
        if (std::string(row.kind) == "fifo")
            ASSERT_EQ(mkfifo((folder.path / row.name).c_str(), 0600), 0);
        else
            fs::create_symlink(row.kind, folder.path / row.name);
        const files given = snapshot(folder.path);
        EXPECT_EQ(run_in(ENCPREP_CHECK_EXE, folder.path), 1);
        EXPECT_EQ(run_in(ENCPREP_EXE, folder.path), failed_status);
        EXPECT_EQ(snapshot(folder.path), given);
    }
}

// Outputs whose names a FIFO with a reader or a device holds, which would
// take what is written without complaint: the run is refused before it
// writes into one, and ends with -1; the check foretells it.
TEST(SpecialOutputs, NeverWrittenInto)
{
    const struct {
        const char* name;
        const char* kind; // "fifo" (with a reader), or "device" (a node like /dev/null)
    } rows[] = {
        {"000000.v.avs", "fifo"},
        {"000001.a.avs", "device"},
        {"enc.bat", "fifo"},
        {"enc.bat", "device"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.kind);
        temp_folder folder;
        write_all(folder.path, inputs(list_of(2, "new")));
        const fs::path special = folder.path / row.name;
        int reader = -1;
        if (std::string(row.kind) == "fifo") {
            ASSERT_EQ(mkfifo(special.c_str(), 0600), 0);
            reader = open(special.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(reader, 0);
        } else if (mknod(special.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            RecordProperty("skipped", std::string(row.name) + ": mknod needs root");
            continue;
        }
        std::string said;
        EXPECT_EQ(run_capturing(ENCPREP_CHECK_EXE, folder.path, {"--no-lookups"}, said), 1);
        EXPECT_NE(said.find(std::string(row.name) + ": error: is not a regular file"),
                  std::string::npos) << said;
        EXPECT_EQ(run_in(ENCPREP_EXE, folder.path), failed_status);
        const files now = snapshot(folder.path);
        EXPECT_EQ(now.at(row.name), "<special file>");
        EXPECT_NE(now.count("enc.bat") ? now.at("enc.bat") : "", outputs(2, "new").at("enc.bat"));
        if (reader >= 0) {
            char byte;
            EXPECT_LE(read(reader, &byte, 1), 0) << "the run wrote into the FIFO";
            close(reader);
        }
    }
}

// As an ordinary user, for whom permissions hold (root passes them by): a
// read-only enc.bat stays, a leftover read-only enc.bat.tmp is replaced, and
// a folder that may be written but not listed cannot be locked; each time
// encprep-check foretells the run. Root runs these as nobody.
TEST(OrdinaryUser, PermissionsAsTheRunMeetsThem)
{
    const bool root = geteuid() == 0;
    if (root && std::system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs setpriv (util-linux) to run as nobody";
    const auto as_user = [&](const std::string& exe, const fs::path& dir, std::string* said) {
        std::vector<std::string> args;
        std::string program = exe;
        if (root) {
            args = {"--reuid=65534", "--regid=65534", "--clear-groups", exe};
            program = "/usr/bin/setpriv";
        }
        if (!said)
            return run_in(program, dir, args);
        return run_capturing(program, dir, args, *said);
    };
    const struct {
        const char* name;
        const char* path;        // what is made read-only, or "." for the folder
        fs::perms perms;
        bool succeeds;
        const char* check_says;  // part of the error the check names
    } rows[] = {
        {"ReadOnlyBatch", "enc.bat", fs::perms(0444), false, "enc.bat: error: is read-only"},
        {"ReadOnlyLeftoverTemporary", "enc.bat.tmp", fs::perms(0444), true, ""},
        {"FolderWritableButNotListable", ".", fs::perms(0333), false,
         "error: this folder cannot be read"},
    };
    {
        temp_folder folder;
        fs::permissions(folder.path, fs::perms(0777));
        std::string said;
        if (as_user(ENCPREP_CHECK_EXE, folder.path, &said) != 1)
            GTEST_SKIP() << "nobody cannot start the programs in this build folder: " << said;
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        temp_folder folder;
        const files before = merged(inputs(list_of(2, "old")), outputs(2, "old"));
        const files after = merged(inputs(list_of(3, "new")), outputs(3, "new"));
        write_all(folder.path, with(before, "list", after.at("list")));
        if (std::string(row.path) == "enc.bat.tmp")
            write_file(folder.path / "enc.bat.tmp", "left\n");
        // Everything the user's own, but for what the row takes away.
        fs::permissions(folder.path, fs::perms(0777));
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.path))
            fs::permissions(entry.path(), fs::perms(0666));
        const files given = snapshot(folder.path);
        fs::permissions(folder.path / row.path, row.perms);

        std::string said;
        const int verdict = as_user(ENCPREP_CHECK_EXE, folder.path, &said);
        const int status = as_user(ENCPREP_EXE, folder.path, nullptr);
        fs::permissions(folder.path, fs::perms(0777));
        EXPECT_EQ(status, row.succeeds ? 0 : failed_status);
        EXPECT_EQ(verdict, row.succeeds ? 0 : 1) << said;
        if (!row.succeeds) {
            EXPECT_NE(said.find(row.check_says), std::string::npos) << said;
        }
        files now = snapshot(folder.path);
        EXPECT_EQ(now, row.succeeds ? after : given);
    }
}

TEST(SpecialInputs, TemplateLargerThanMemory)
{
    temp_folder folder;
    write_all(folder.path, inputs(list_of(2, "new")));
    // Sparse: 2 GiB on the file system's word, nothing on the disk.
    fs::resize_file(folder.path / "template.v.avs", std::uintmax_t{2} << 30);
    const run_limits small{std::uint64_t{512} << 20, 0};
    EXPECT_EQ(run_in(ENCPREP_CHECK_UNSANITIZED_EXE, folder.path, {}, small), 2);
    EXPECT_EQ(run_in(ENCPREP_UNSANITIZED_EXE, folder.path, {}, small), failed_status);
    EXPECT_FALSE(fs::exists(folder.path / "enc.bat"));
}

// Two runs in one folder, the list changed between their starts: whatever
// each ends with, enc.bat calls scripts of its own list.
TEST(Concurrent, TwoRunsNeverMixTheirJobs)
{
    int both = 0, refused = 0;
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        temp_folder folder;
        write_all(folder.path, inputs(list_of(300, "one")));
        pid_t pids[2];
        for (int run = 0; run < 2; ++run) {
            if (run == 1) {
                // Replaced whole, so that a run reads one list or the other.
                write_file(folder.path / "list.new", list_of(200, "two"));
                fs::rename(folder.path / "list.new", folder.path / "list");
            }
            pids[run] = fork();
            ASSERT_GE(pids[run], 0);
            if (pids[run] == 0) {
                if (chdir(folder.path.c_str()) == 0)
                    execl(ENCPREP_EXE, ENCPREP_EXE, static_cast<char*>(nullptr));
                _exit(127);
            }
        }
        int ok = 0;
        for (pid_t pid : pids) {
            int status = 0;
            waitpid(pid, &status, 0);
            ok += WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        both += ok == 2;
        refused += ok < 2;
        files now = snapshot(folder.path);
        now.erase("list");
        const std::string batch = now["enc.bat"];
        const bool one = batch == outputs(300, "one").at("enc.bat");
        const bool two = batch == outputs(200, "two").at("enc.bat");
        ASSERT_TRUE(one || two || batch == unfinished_batch) << batch.substr(0, 200);
        if (one || two) {
            files expected = one ? outputs(300, "one") : outputs(200, "two");
            for (const auto& [name, bytes] : expected)
                EXPECT_EQ(now[name], bytes) << name;
        }
    }
    RecordProperty("both_succeeded", both);
    RecordProperty("one_refused", refused);
}

#endif

} // namespace
