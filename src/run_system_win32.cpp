// The runner's system interface on Windows: wide names, job objects, the
// console.
#include "run_system.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include <windows.h>
#include <tlhelp32.h>

#include "platform.h"
#include "run_command.h"
#include "run_system_parts.h"

using run_system_parts::interrupt_seen;

namespace run_system_parts {

const char* const line_end = "\r\n";

std::tm local_time(std::time_t when)
{
    std::tm local{};
    localtime_s(&local, &when);
    return local;
}

unsigned long process_id()
{
    return GetCurrentProcessId();
}

} // namespace run_system_parts

namespace {

std::wstring wide(std::string_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // A list saved as ANSI gives names that are no UTF-8: those are read in
    // the ANSI code page, as Windows' own programs would read them.
    UINT page = CP_UTF8;
    int length = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) {
        page = CP_ACP;
        length = MultiByteToWideChar(page, 0, text.data(), size, nullptr, 0);
    }
    std::wstring out(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    MultiByteToWideChar(page, 0, text.data(), size, out.data(), length);
    return out;
}

std::string utf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the file itself, never what a link or junction points to; anything
// that is no plain file on a disk is closed again, and so is one that other
// names share when it is to be written (`one_name`).
HANDLE open_plain(const std::string& path, DWORD access, DWORD disposition, bool one_name = false)
{
    const HANDLE file = CreateFileW(wide(path).c_str(), access, share_all, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
        (one_name && info.nNumberOfLinks > 1)) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

void write_std(DWORD which, std::string_view text)
{
    const HANDLE out = GetStdHandle(which);
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(out, &mode)) {
        // The console shows any name whatever its code page.
        const std::wstring line = wide(text) + L"\r\n";
        WriteConsoleW(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    const std::string line = std::string(text) + "\r\n";
    WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Set by Ctrl+C, so that a wait for encoders ends at once.
const HANDLE stop_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);

BOOL WINAPI on_console_event(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        interrupt_seen = true;
        if (stop_event)
            SetEvent(stop_event);
        return TRUE; // the encoder gets it too and ends; the runner reports
    }
    return FALSE; // a closed window ends the runner: the partial stays
}

// The command line of the process that started this one, if it can be read.
bool parent_command_line(std::string& line)
{
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == self)
            parent = entry.th32ParentProcessID;
    CloseHandle(snapshot);
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent);
    if (!process)
        return false;
    // ProcessCommandLineInformation (Windows 8.1 and later): a UNICODE_STRING
    // followed by its characters.
    using query_fn = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<query_fn>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    struct counted {
        USHORT length, maximum;
        PWSTR buffer;
    };
    alignas(counted) unsigned char buffer[8192];
    ULONG size = 0;
    const bool read = query && query(process, 60, buffer, sizeof buffer, &size) >= 0;
    CloseHandle(process);
    if (!read)
        return false;
    const counted* text = reinterpret_cast<const counted*>(buffer);
    line = utf8({text->buffer, text->length / sizeof(wchar_t)});
    return true;
}

} // namespace

bool enter_folder_of(const std::string& batch_path, std::string& name)
{
    const std::size_t slash = batch_path.find_last_of("\\/");
    name = batch_path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (slash == std::string::npos)
        return true;
    std::string folder = batch_path.substr(0, slash + 1); // "C:\" stays the root
    return SetCurrentDirectoryW(wide(folder).c_str()) != 0;
}

bool read_own_part(const std::string& path, std::uint64_t offset, std::size_t most,
                   std::string& bytes)
{
    const HANDLE file = open_plain(path, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER from{};
    from.QuadPart = static_cast<LONGLONG>(offset);
    bytes.assign(most, '\0');
    std::size_t got = 0;
    bool ok = SetFilePointerEx(file, from, nullptr, FILE_BEGIN) != 0;
    while (ok && got < most) {
        DWORD read = 0;
        const auto wanted = static_cast<DWORD>(most - got);
        ok = ReadFile(file, bytes.data() + got, wanted, &read, nullptr) != 0;
        if (read == 0)
            break;
        got += read;
    }
    bytes.resize(ok ? got : 0);
    CloseHandle(file);
    return ok;
}

bool read_own_tail(const std::string& path, std::size_t most, std::string& bytes)
{
    const HANDLE file = open_plain(path, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{}, from{};
    bool ok = GetFileSizeEx(file, &size) != 0;
    from.QuadPart = size.QuadPart > static_cast<LONGLONG>(most)
                        ? size.QuadPart - static_cast<LONGLONG>(most)
                        : 0;
    bytes.assign(static_cast<std::size_t>(size.QuadPart - from.QuadPart), '\0');
    DWORD got = 0;
    ok = ok && SetFilePointerEx(file, from, nullptr, FILE_BEGIN) &&
         ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    bytes.resize(ok ? got : 0);
    CloseHandle(file);
    return ok;
}

bool read_own_file(const std::string& path, std::string& bytes)
{
    const HANDLE file = open_plain(path, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bytes.clear();
    // Read into room for its size: no growing copy of a large enc.bat.
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size))
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char chunk[65536];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, chunk, sizeof chunk, &got, nullptr) != 0) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(file);
    return ok;
}

// The system's message for `error`, without its line end.
std::string system_message(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text ? text : L"", length);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    const std::string code = "error " + std::to_string(error);
    return message.empty() ? code : utf8(message) + " (" + code + ")";
}

// Answers that mean the name is not there: the file, its folder or its
// drive (an unplugged disk) is missing.
bool not_there(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_INVALID_DRIVE;
}

entry entry_at(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        if (not_there(error))
            return {entry_kind::none, {}};
        return {entry_kind::other, system_message(error)};
    }
    // A link or junction is never followed.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return {entry_kind::link, {}};
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return {entry_kind::folder, {}};
    const std::uint64_t size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    return {size == 0 ? entry_kind::empty_file : entry_kind::file, {}, size};
}

entry folder_at(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (not_there(error))
            return {entry_kind::none, {}};
        return {entry_kind::other, system_message(error)};
    }
    // A junction to a folder is one.
    return {attributes & FILE_ATTRIBUTE_DIRECTORY ? entry_kind::folder : entry_kind::file, {}};
}

bool remove_entry(const std::string& path)
{
    // Never deleted by its name, which Windows follows through a link and
    // wine through a Unix link it shows as a plain file: a fresh file of
    // this process's own is renamed over it (which replaces a link itself),
    // and that file goes.
    const std::wstring name = wide(path);
    const std::wstring fresh =
        name + L".encprep-run-" + std::to_wstring(GetCurrentProcessId()) + L".gone";
    const HANDLE file = CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    if (!MoveFileExW(fresh.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(fresh.c_str());
        return false;
    }
    DeleteFileW(name.c_str());
    return GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES;
}

rename_result rename_without_replacing(const std::string& from, const std::string& to)
{
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return rename_result::done;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? rename_result::missing : rename_result::failed;
}

std::string as_console_reads(std::string_view bytes)
{
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, text.data(), length);
    return utf8(text);
}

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

namespace {

// What `name` holds, copied into a fresh file of this process's own that
// then takes the name: whatever had it, a link too (which wine shows as a
// plain file), is replaced itself and never written through. A link that
// Windows shows as one is not read: its file starts empty.
bool renew_own_file(const char* name)
{
    const std::string fresh =
        std::string(name) + ".encprep-run-" + std::to_string(GetCurrentProcessId()) + ".tmp";
    output_file out;
    if (!create_output(fresh.c_str(), out))
        return false;
    bool ok = true;
    if (const HANDLE from = open_plain(name, GENERIC_READ, OPEN_EXISTING);
        from != INVALID_HANDLE_VALUE) {
        char chunk[65536];
        DWORD got = 0;
        while (ok && (ok = ReadFile(from, chunk, sizeof chunk, &got, nullptr) != 0) && got > 0)
            ok = write_output(out, {chunk, got});
        CloseHandle(from);
    }
    ok = close_output(out) && ok && replace_file(fresh.c_str(), name);
    if (!ok)
        remove_file(fresh.c_str());
    return ok;
}

} // namespace

log_file::log_file(const char* name)
{
    handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    if (entry_at(name).kind != entry_kind::none && !renew_own_file(name))
        return;
    // Appends only, to the plain file that is now the runner's own.
    const HANDLE file = open_plain(name, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS, true);
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

void log_file::close()
{
    if (reinterpret_cast<HANDLE>(handle_) != INVALID_HANDLE_VALUE)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}

bool log_file::append(const std::string& bytes)
{
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

void say(std::string_view text)
{
    write_std(STD_OUTPUT_HANDLE, text);
}

void complain(std::string_view text)
{
    write_std(STD_ERROR_HANDLE, text);
}

void set_title(std::string_view text)
{
    SetConsoleTitleW(wide(text).c_str());
}

night_console::night_console()
{
    // Sleep would stop the encoder until morning.
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    SetConsoleCtrlHandler(on_console_event, TRUE);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode) && (mode & ENABLE_QUICK_EDIT_MODE)) {
        saved_ = mode;
        changed_ =
            SetConsoleMode(input, (mode & ~ENABLE_QUICK_EDIT_MODE) | ENABLE_EXTENDED_FLAGS) != 0;
    }
}

night_console::~night_console()
{
    if (changed_)
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), saved_ | ENABLE_EXTENDED_FLAGS);
    SetThreadExecutionState(ES_CONTINUOUS);
}

std::string stop_cause()
{
    return "Ctrl+C";
}

bool own_window()
{
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

bool window_closes_after()
{
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
        return false; // no key to wait for
    DWORD processes[3];
    const DWORD count = GetConsoleProcessList(processes, 3);
    if (count == 1)
        return true; // the window is the runner's own
    if (count != 2)
        return false; // a prompt or another program keeps it
    // The runner and one command interpreter: the window goes with the
    // interpreter when it was started for the batch alone (cmd /c).
    std::string line;
    return !parent_command_line(line) || closes_window(line);
}

void wait_for_key()
{
    say("");
    say("Press Enter to close this window.");
    std::getchar();
}

bool start_shutdown()
{
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring application = std::wstring(system, length) + L"\\shutdown.exe";
    std::wstring command = L"shutdown.exe /s /t 300";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return code == 0;
}
