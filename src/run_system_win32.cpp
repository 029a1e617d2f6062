// What the Windows halves of the runner's system interface share.
#include "run_system_win32.h"

#include "run_system_parts.h"

namespace run_system_parts {

// The runner's own files end their lines with CR LF here.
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


std::wstring wide(std::string_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // A list saved as ANSI gives names that are no UTF-8: those are read in
    // the ANSI code page, as Windows' own programs would read them.
    UINT page = CP_UTF8;
    // MB_ERR_INVALID_CHARS makes the call return 0 for bytes that are not valid UTF-8, which is
    // what sends the text to the ANSI code page.
    int length = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) {
        page = CP_ACP;
        length = MultiByteToWideChar(page, 0, text.data(), size, nullptr, 0);
    }
    // A failed conversion leaves length at 0 or below, which gives an empty string rather than a
    // negative size.
    std::wstring out(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    MultiByteToWideChar(page, 0, text.data(), size, out.data(), length);
    return out;
}

std::string utf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // The first call only measures the result, and the second fills a string of that size.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

std::string system_message(DWORD error)
{
    wchar_t* text = nullptr;
    // The system allocates the text, which is freed with LocalFree; a failed lookup leaves text
    // null and length 0.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text ? text : L"", length);
    LocalFree(text);
    // Trailing line ends, spaces and periods are cut, so the message can sit inside a sentence
    // followed by " (error N)".
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    const std::string code = "error " + std::to_string(error);
    // When the system has no text for the code, only "error N" remains.
    return message.empty() ? code : utf8(message) + " (" + code + ")";
}

// An auto-reset event that starts unsignaled: each signal releases one wait and then resets
// itself.
const HANDLE stop_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);

} // namespace run_system_parts
