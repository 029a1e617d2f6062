// run_console.h on Windows: the console's mode and title, Ctrl+C, the
// window that a double-click opened, shutdown.exe.
#include "run_console.h"

#include <cstdio>

#include <windows.h>
#include <tlhelp32.h>

#include "run_command.h"
#include "run_system_parts.h"
#include "run_system_win32.h"

using run_system_parts::interrupt_seen;
using run_system_parts::stop_event;
using run_system_parts::utf8;
using run_system_parts::wide;

namespace {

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

std::vector<std::string> program_arguments(int, char**)
{
    const wchar_t* line = GetCommandLineW();
    const int size = static_cast<int>(wcslen(line));
    const int length = WideCharToMultiByte(CP_UTF8, 0, line, size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line, size, bytes.data(), length, nullptr, nullptr);
    std::vector<std::string> args = split_command_line(bytes);
    if (!args.empty())
        args.erase(args.begin());
    return args;
}

std::string as_console_reads(std::string_view bytes)
{
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, text.data(), length);
    return utf8(text);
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
