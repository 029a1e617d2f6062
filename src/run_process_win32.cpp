// run_process.h on Windows: job objects, cmd for a batch encoder, and the
// wait on every encoder's handle at once.
#include "run_process.h"

#include <algorithm>
#include <memory>

#include <windows.h>

#include "run_command.h"
#include "run_console.h"
#include "run_system_win32.h"

using run_system_parts::share_all;
using run_system_parts::stop_event;
using run_system_parts::system_message;
using run_system_parts::utf8;
using run_system_parts::wide;

bool program_found(const std::string& program)
{
    if (program.find_first_of("\\/:") == std::string::npos)
        return true; // the system searches for it
    const DWORD attributes = GetFileAttributesW(wide(program).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// A job object that holds `process` (not yet started) and every process it
// starts, and ends them all when the runner ends, however it ends (a
// closed window too); null where the system refuses one.
HANDLE job_of(HANDLE process)
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(job, process)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// Whether a process of `job` still runs.
bool job_runs(HANDLE job)
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    return QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info,
                                     sizeof info, nullptr) &&
           info.ActiveProcesses > 0;
}

// The command line that runs `given`, and the program to start where it
// is not the line's first word.
std::wstring command_for(const std::vector<std::string>& given, std::wstring& application)
{
    // Each name read on its own (UTF-8, else the ANSI code page): a name
    // from an ANSI list leaves the encoder's UTF-8 path and arguments be.
    std::vector<std::string> words;
    for (const std::string& word : given)
        words.push_back(utf8(wide(word)));
    if (!is_batch_program(words[0]))
        return wide(crt_command_line(words));
    // Never CreateProcess on a batch file, which runs it through cmd with
    // rules of its own: cmd from the system folder, with arguments it
    // passes on as they are.
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    application = std::wstring(system, length) + L"\\cmd.exe";
    return L"cmd.exe " + wide(cmd_command_line(words));
}

// Opens what the encoder gets as its input (NUL) and output (the console,
// or a new file), handles it inherits; false, with `why`, when the file
// cannot be made.
bool encoder_handles(const encoder_setup& setup, STARTUPINFOW& startup, std::string& why)
{
    // No keyboard: "Overwrite? [y/N]" or a launcher's "pause" reads the end
    // of NUL and goes on, rather than wait until morning. Inherited by this
    // encoder alone: they close once it has started.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (setup.output.empty())
        return true;
    const HANDLE file = CreateFileW(wide(setup.output).c_str(), GENERIC_WRITE, share_all, &inherit,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = "cannot make \"" + setup.output + "\" for the encoder's messages: " +
              system_message(GetLastError());
        return false;
    }
    startup.hStdOutput = startup.hStdError = file;
    return true;
}

void close_encoder_handles(const encoder_setup& setup, const STARTUPINFOW& startup)
{
    if (startup.hStdInput != INVALID_HANDLE_VALUE)
        CloseHandle(startup.hStdInput);
    if (!setup.output.empty() && startup.hStdOutput != INVALID_HANDLE_VALUE)
        CloseHandle(startup.hStdOutput);
}

// Creates the process suspended; a start that failed for a passing reason
// (the system short of a resource, wine under load) is tried again, a
// missing program is not. The system's error, or 0.
DWORD create_suspended(std::wstring& application, std::wstring& command, DWORD priority,
                       STARTUPINFOW& startup, PROCESS_INFORMATION& process)
{
    for (int attempt = 0;; ++attempt) {
        if (CreateProcessW(application.empty() ? nullptr : application.c_str(), command.data(),
                           nullptr, nullptr, TRUE, CREATE_SUSPENDED | priority, nullptr, nullptr,
                           &startup, &process))
            return 0;
        const DWORD error = GetLastError();
        if (attempt == 2 || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_ACCESS_DENIED || error == ERROR_BAD_EXE_FORMAT)
            return error;
        Sleep(200);
    }
}

} // namespace

struct encoder::state {
    HANDLE process = nullptr, job = nullptr;
    bool leader_ended = false, gone = false, ended_for_good = false;
    exit_info end;
    double stopping = 0;

    // The whole tree ended now (without a job object, the encoder alone).
    void terminate()
    {
        if (job)
            TerminateJobObject(job, ERROR_CANCELLED);
        else
            TerminateProcess(process, ERROR_CANCELLED);
        ended_for_good = true;
    }
};

namespace {

// The encoders started and not yet seen to end, for the wait.
std::vector<encoder::state*> watched;

} // namespace

encoder::encoder() : state_(std::make_unique<state>()) {}

encoder::~encoder()
{
    state& s = *state_;
    if (s.process && !s.gone)
        s.terminate();
    std::erase(watched, &s);
    if (s.job)
        CloseHandle(s.job); // ends whatever is left
    if (s.process)
        CloseHandle(s.process);
}

bool encoder::start(const std::vector<std::string>& words, const encoder_setup& setup,
                    std::string& why)
{
    state& s = *state_;
    std::wstring application;
    std::wstring command = command_for(words, application);
    STARTUPINFOW startup{};
    if (!encoder_handles(setup, startup, why))
        return false;
    const DWORD priority = setup.below_normal ? BELOW_NORMAL_PRIORITY_CLASS : 0;
    PROCESS_INFORMATION process{};
    const DWORD error = create_suspended(application, command, priority, startup, process);
    close_encoder_handles(setup, startup);
    if (error != 0) {
        s.end.started = false;
        s.end.code = error;
        why = describe_end(s.end, true);
        return false;
    }
    // Said again before it runs: wine keeps only this one.
    if (setup.below_normal)
        SetPriorityClass(process.hProcess, BELOW_NORMAL_PRIORITY_CLASS);
    s.process = process.hProcess;
    s.job = job_of(process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    watched.push_back(&s);
    return true;
}

bool encoder::ended()
{
    state& s = *state_;
    if (s.gone || !s.process)
        return true;
    // After Ctrl+C, which reaches every process of the console, what still
    // runs 6 seconds later is ended.
    if (s.stopping != 0 && !s.ended_for_good && seconds_now() - s.stopping >= 6)
        s.terminate();
    if (!s.leader_ended) {
        if (WaitForSingleObject(s.process, 0) == WAIT_TIMEOUT)
            return false;
        DWORD code = 0;
        GetExitCodeProcess(s.process, &code);
        s.end.code = code;
        s.leader_ended = true;
    }
    // The rest of its tree: a launcher's child may still write.
    if (s.job && job_runs(s.job))
        return false;
    s.gone = true;
    std::erase(watched, &s);
    return true;
}

const exit_info& encoder::end() const
{
    return state_->end;
}

double encoder::cpu_seconds()
{
    const state& s = *state_;
    if (s.job) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
        if (!QueryInformationJobObject(s.job, JobObjectBasicAccountingInformation, &info,
                                       sizeof info, nullptr))
            return -1;
        return static_cast<double>(info.TotalUserTime.QuadPart + info.TotalKernelTime.QuadPart) /
               1e7;
    }
    // Without a job object only the encoder's own process could be told,
    // not a launcher's child that does the work: not known.
    return -1;
}

void encoder::stop(bool at_once)
{
    state& s = *state_;
    if (!s.process || s.gone)
        return;
    if (at_once)
        s.terminate();
    else if (s.stopping == 0)
        s.stopping = seconds_now();
}

void wait_for_encoders(unsigned ms)
{
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    DWORD count = 0;
    if (stop_event)
        handles[count++] = stop_event;
    for (const encoder::state* s : watched)
        if (!s->leader_ended && count < MAXIMUM_WAIT_OBJECTS)
            handles[count++] = s->process;
    if (count == 0)
        Sleep(ms);
    else
        WaitForMultipleObjects(count, handles, FALSE, ms);
}
