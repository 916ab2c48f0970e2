/*
 * Converts the UTF-8 URL to UTF-16 and asks the shell to open it, without an owner window.
 */
#include "ui/commands/shell_open.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/windows/utf16.h"

namespace sonarel::ui {

void open_in_shell(std::string_view url) {
  const std::wstring file = platform::to_utf16(url);
  ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace sonarel::ui
