/*
 * Converts between UTF-8 and UTF-16 with two calls each way: one without a buffer to learn the
 * length, one to fill a string of that size. Empty text, and text too long for the int lengths
 * Windows takes, gives an empty string.
 */
#include "platform/windows/utf16.h"

#include <windows.h>

#include <climits>

namespace sonarel::platform {

std::wstring to_utf16(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf8.size());
  // With an explicit size the input needs no terminating NUL, and none is counted in the result.
  const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring result(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, result.data(), needed);
  return result;
}

std::string to_utf8(std::wstring_view utf16) {
  if (utf16.empty() || utf16.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf16.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string result(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, result.data(), needed, nullptr, nullptr);
  return result;
}

}  // namespace sonarel::platform
