/*
 * Classifies the output handle once at construction; write() then takes the console or the byte
 * path by that result. Both paths loop until partial writes add up to the whole text, and a
 * failure clears handle_, which turns later calls into no-ops.
 */
#include "console/standard_output.h"

#include <algorithm>
#include <string>

#include "platform/windows/utf16.h"

namespace sonarel::console {

StandardOutput::StandardOutput() {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  handle_ = handle;
  DWORD mode = 0;
  // NUL is a character device too, but GetConsoleMode fails on it, so it takes the byte path.
  console_ = GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

void StandardOutput::write(std::string_view utf8) {
  if (handle_ == nullptr) return;
  if (console_) {
    const std::wstring text = platform::to_utf16(utf8);
    std::size_t at = 0;
    while (at < text.size()) {
      DWORD written = 0;
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 8192));
      if (!WriteConsoleW(handle_, text.data() + at, chunk, &written, nullptr) || written == 0) {
        handle_ = nullptr;
        return;
      }
      at += written;
    }
    return;
  }
  std::size_t at = 0;
  while (at < utf8.size()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(utf8.size() - at, 1 << 20));
    if (!WriteFile(handle_, utf8.data() + at, chunk, &written, nullptr) || written == 0) {
      handle_ = nullptr;
      return;
    }
    at += written;
  }
}

}  // namespace sonarel::console
