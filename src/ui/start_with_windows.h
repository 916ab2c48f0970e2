#pragma once

// sonarel started by Windows at sign-in, in the notification area: the value "sonarel"
// = "<path of the exe>" --tray in the user's Run key. Task Manager keeps the user's
// choice to disable such an entry in a key of its own; sonarel reads it and changes it
// only when the user asks sonarel to start with Windows again.

#include <windows.h>

#include <expected>
#include <string>
#include <string_view>

namespace sonarel::ui {

// The two keys under HKEY_CURRENT_USER; tests give keys of their own.
struct StartupKeys {
  const wchar_t* run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const wchar_t* approved = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
};

inline constexpr wchar_t kStartupValueName[] = L"sonarel";

// "\"<exe>\" --tray"
std::wstring startup_command(std::wstring_view exe);

// Whether Windows starts sonarel at sign-in: the Run value is there and Task Manager's
// entry, if any, does not say disabled.
bool starts_with_windows(const StartupKeys& keys = {});

// Writes the Run value for this exe and takes away Task Manager's "disabled" mark, if
// there is one. The error is a finished phrase for the user.
std::expected<void, std::string> start_with_windows(std::wstring_view exe, const StartupKeys& keys = {});

// Removes the Run value; Task Manager's entry is left as the user made it.
std::expected<void, std::string> stop_starting_with_windows(const StartupKeys& keys = {});

}  // namespace sonarel::ui
