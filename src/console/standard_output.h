#pragma once

#include <windows.h>

#include <string_view>

namespace sonarel::console {

// The process's standard output as it was at construction: a console gets Unicode
// through WriteConsoleW, a pipe or file gets the UTF-8 bytes unchanged (no CRT text
// mode, so "\n" stays "\n"), and no handle at all drops the text. A write that fails
// (a reader that went away) drops that text and every later one.
class StandardOutput {
 public:
  StandardOutput();
  void write(std::string_view utf8);

 private:
  HANDLE handle_ = nullptr;
  bool console_ = false;
};

}  // namespace sonarel::console
