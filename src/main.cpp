#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "entry.h"
#include "platform/command_line.h"
#include "platform/windows/utf16.h"

namespace {

std::vector<std::string> command_line_arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(sonarel::platform::to_utf8(argv[i]));
  LocalFree(argv);
  return arguments;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  if (sonarel::platform::wants_listen_once(command_line_arguments())) return run_console_mode();
  return run_window_mode();
}
