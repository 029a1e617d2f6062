// What the Windows halves of the runner's system interface share: names
// as UTF-16, the system's messages, the event that Ctrl+C sets.
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

namespace run_system_parts {

/// A name as Windows takes it: UTF-8, else the ANSI code page.
std::wstring wide(std::string_view text);
std::string utf8(std::wstring_view text);

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// The system's message for `error`, without its line end.
std::string system_message(DWORD error);

/// Set by Ctrl+C, so that a wait for encoders ends at once.
extern const HANDLE stop_event;

} // namespace run_system_parts
