// A stand-in for the encoder that the example kit's template.bat runs, for
// the kit's tests under the Windows build:
//
//   stand_in_encoder --video V --audio A --output O
//
// writes the bytes of V and then of A to O, and appends one line to
// stand-in.log in its current folder: "V A O: RESULT", in UTF-8. A file
// stand-in.txt in that folder makes it misbehave for outputs whose path
// holds WORD, one rule a line:
//
//   fail WORD           writes half its output, then ends with 7
//   crash WORD          writes half its output, then ends as an access
//                       violation ends a program (status 0xC0000005)
//   start WORD PROGRAM  first runs PROGRAM (the rest of the line) in the
//                       current folder and notes its exit status in the log;
//                       a PROGRAM that starts with a double quote is a whole
//                       command line
//   prepend WORD TEXT   first puts the line TEXT before what enc.bat holds
//   taken WORD          once written, makes a folder of the output's name
//                       without ".partial", so that the rename fails
//   late WORD           as taken, and removes that folder a second later
//   occupied WORD       once written, puts a file of its own ("a file of the
//                       user's") at the output's name without ".partial"
//   child WORD          leaves the writing to a child that does it a second
//                       later, and ends with 0 at once
//   nothing WORD        writes nothing and ends with 0
//   extension WORD      writes its output with ".mp4" added to the name it
//                       was given, and ends with 0
//   empty WORD          writes an output of 0 bytes and ends with 0
//   slow WORD SECONDS   grows its output by a byte every 0.2 s for SECONDS,
//                       then writes it
//   busy WORD SECONDS   works SECONDS without writing, then writes it
//   hang WORD           writes half its output, starts a child that waits
//                       too, writes both process IDs to stand-in.waiting
//                       and waits a minute, using no CPU, unless it is
//                       ended
//   priority WORD       notes its priority class in the log: "priority
//                       below normal" or "priority normal"
//   say WORD TEXT       first prints TEXT, and "error: TEXT" on its error
//                       output
//   ask WORD            first asks "Overwrite? [y/N]" and reads the answer
//                       from its input: the log notes "asked, no answer" at
//                       the input's end, else "asked, answered"
//
// The log notes "over a file already there" when O was there at the start.
// A missing option ends it with 2.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string utf8(const std::wstring& wide)
{
    const int length = static_cast<int>(wide.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr,
                                         nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::wstring wide(const std::string& bytes)
{
    const int length = static_cast<int>(bytes.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, text.data(), size);
    return text;
}

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void log(const std::string& line)
{
    std::ofstream out("stand-in.log", std::ios::binary | std::ios::app);
    out << line << "\n";
}

struct rule {
    std::string action, word, program;
};

std::vector<rule> rules()
{
    std::vector<rule> found;
    std::istringstream text(contents("stand-in.txt"));
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        rule r;
        std::istringstream words(line);
        words >> r.action >> r.word;
        std::getline(words >> std::ws, r.program);
        if (!r.word.empty())
            found.push_back(r);
    }
    return found;
}

// Runs `program` in the current folder with no console of its own and
// returns its exit status.
DWORD run(const std::string& program)
{
    std::wstring command = program.starts_with('"') ? wide(program) : L"\"" + wide(program) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // A start that wine fails now and then ran none of the program: try again.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0)
            Sleep(200);
        started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process);
    }
    if (!started)
        return 9999;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

} // namespace

// Starts this program again with `arguments`, without waiting for it; its
// process ID, or 0.
DWORD start_self(const std::wstring& arguments)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                       nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    return process.dwProcessId;
}

// The output's name without ".partial".
std::wstring final_name(std::wstring output)
{
    const std::size_t at = output.rfind(L".partial");
    return at == std::wstring::npos ? output : output.erase(at, 8);
}

int wmain(int argc, wchar_t** argv)
{
    if (argc == 2 && std::wstring(argv[1]) == L"--wait-a-minute") {
        Sleep(60000);
        return 0;
    }
    if (argc == 3 && std::wstring(argv[1]) == L"--remove-after-a-second") {
        Sleep(1000);
        return RemoveDirectoryW(argv[2]) ? 0 : 1;
    }
    if (argc == 5 && std::wstring(argv[1]) == L"--write-after-a-second") {
        Sleep(1000);
        std::ofstream(fs::path(argv[4]), std::ios::binary)
            << contents(argv[2]) + contents(argv[3]);
        return 0;
    }
    std::wstring video, audio, output;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring option = argv[i];
        if (option == L"--video")
            video = argv[i + 1];
        else if (option == L"--audio")
            audio = argv[i + 1];
        else if (option == L"--output")
            output = argv[i + 1];
        else
            return 2;
    }
    if (video.empty() || audio.empty() || output.empty())
        return 2;

    const std::string call = utf8(video) + " " + utf8(audio) + " " + utf8(output);
    const std::string bytes = contents(video) + contents(audio);
    std::string action = "written";
    int seconds = 0;
    const std::string over = fs::exists(fs::path(output)) ? " over a file already there" : "";
    for (const rule& r : rules()) {
        if (utf8(output).find(r.word) == std::string::npos)
            continue;
        if (r.action == "start")
            log(call + ": " + r.program + " ended with " + std::to_string(run(r.program)));
        else if (r.action == "say") {
            std::printf("%s\n", r.program.c_str());
            std::fflush(stdout);
            std::fprintf(stderr, "error: %s\n", r.program.c_str());
        } else if (r.action == "prepend") {
            const std::string batch = contents("enc.bat");
            std::ofstream("enc.bat", std::ios::binary) << r.program << "\r\n" << batch;
        } else {
            action = r.action;
            seconds = std::atoi(r.program.c_str());
        }
    }

    if (action == "slow")
        for (int i = 0; i < seconds * 5; ++i) {
            std::ofstream(fs::path(output), std::ios::binary | std::ios::app) << '.';
            Sleep(200);
        }
    if (action == "busy") {
        const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
        for (volatile unsigned long spin = 0; GetTickCount64() < end;)
            spin = spin + 1;
    }
    if (action == "priority")
        action = GetPriorityClass(GetCurrentProcess()) == BELOW_NORMAL_PRIORITY_CLASS
                     ? "priority below normal"
                     : "priority normal";

    if (action == "ask") {
        std::fputs("Overwrite? [y/N] ", stdout);
        std::fflush(stdout);
        char answer[64];
        DWORD got = 0;
        const bool answered =
            ReadFile(GetStdHandle(STD_INPUT_HANDLE), answer, sizeof answer, &got, nullptr) &&
            got > 0;
        action = answered ? "asked, answered" : "asked, no answer";
    }
    if (action == "empty") {
        std::ofstream(fs::path(output), std::ios::binary).close();
        log(call + ": empty" + over);
        return 0;
    }
    if (action == "child") {
        start_self(L"--write-after-a-second \"" + video + L"\" \"" + audio + L"\" \"" + output +
                   L"\"");
        log(call + ": child" + over);
        return 0;
    }
    if (action == "extension") {
        std::ofstream(fs::path(output + L".mp4"), std::ios::binary) << bytes;
        log(call + ": extension" + over);
        return 0;
    }
    if (action == "nothing") {
        log(call + ": nothing" + over);
        return 0;
    }
    std::ofstream out(fs::path(output), std::ios::binary);
    const bool half = action == "fail" || action == "crash" || action == "hang";
    out << (half ? bytes.substr(0, bytes.size() / 2) : bytes);
    out.close();
    log(call + ": " + action + over);
    if (action == "taken" || action == "late")
        CreateDirectoryW(final_name(output).c_str(), nullptr);
    if (action == "occupied")
        std::ofstream(fs::path(final_name(output)), std::ios::binary) << "a file of the user's";
    if (action == "late")
        start_self(L"--remove-after-a-second \"" + final_name(output) + L"\"");
    if (action == "hang") {
        const DWORD child = start_self(L"--wait-a-minute");
        std::ofstream("stand-in.waiting", std::ios::binary)
            << GetCurrentProcessId() << ' ' << child;
        Sleep(60000);
    }
    if (action == "fail")
        return 7;
    if (action == "crash")
        TerminateProcess(GetCurrentProcess(), 0xC0000005);
    return out ? 0 : 3;
}
