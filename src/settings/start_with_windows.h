#pragma once

// sonarel started by Windows at sign-in, in the notification area: the value "sonarel"
// = "<path of the window program>" --tray in the user's Run key. It always names the window
// program (the .exe), whatever the copy is called: the console twin (the .com beside it)
// opens the window too, but started at sign-in it would bring a console window with it, and
// closing that would end sonarel. Task Manager keeps the user's
// choice to disable such an entry in a key of its own; sonarel reads it and changes it
// only when the user asks sonarel to start with Windows again.

#include <windows.h>

#include <expected>
#include <string>
#include <string_view>

namespace sonarel::settings {

// The two keys under HKEY_CURRENT_USER; tests give keys of their own.
struct StartupKeys {
  const wchar_t* run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const wchar_t* approved = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
};

inline constexpr wchar_t kStartupValueName[] = L"sonarel";

// "\"<exe>\" --tray"
std::wstring startup_command(std::wstring_view exe);

// The window program of the running executable: itself, or, for the console twin, the .exe
// of the same name beside it.
std::wstring window_program_of(std::wstring_view running_executable);

// The program a Run command starts: its first word, quoted or not.
std::wstring command_program(std::wstring_view command);

// Whether two paths name the same file: both named in full (GetFullPathNameW: "/" and
// "\\", "." and "..") and compared without regard to case, as Windows compares names.
bool same_path(std::wstring_view a, std::wstring_view b);

// Whether Windows starts this copy of sonarel (its window program) at sign-in: the Run
// value starts that program and Task Manager's entry, if any, does not say disabled. A
// value that starts another copy, or the console twin, does not count.
bool starts_with_windows(std::wstring_view window_program, const StartupKeys& keys = {});

// Writes the Run value for this window program and takes away Task Manager's "disabled"
// mark, if there is one. A program that is not there as a file is refused: Windows could
// not start it. The error is a finished phrase for the user.
std::expected<void, std::string> start_with_windows(std::wstring_view window_program, const StartupKeys& keys = {});

// Removes the Run value; Task Manager's entry is left as the user made it.
std::expected<void, std::string> stop_starting_with_windows(const StartupKeys& keys = {});

}  // namespace sonarel::settings
