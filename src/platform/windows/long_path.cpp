#include "platform/windows/long_path.h"

#include <windows.h>

#include <optional>

namespace sonarel::platform {
namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr std::wstring_view kSharePrefix = L"\\\\";

std::optional<std::wstring> full_path_name(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::nullopt;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return std::nullopt;
  full.resize(length);
  return full;
}

}  // namespace

std::wstring absolute_path(const std::wstring& path) { return full_path_name(path).value_or(path); }

bool has_long_path_prefix(std::wstring_view path) { return path.starts_with(kLongPrefix); }

std::wstring win32_path(const std::filesystem::path& path) {
  const std::wstring& native = path.native();
  // CreateDirectoryW's limit is MAX_PATH less room for an 8.3 name; stay below it.
  if (native.size() < MAX_PATH - 12 || has_long_path_prefix(native)) return native;
  // The prefix turns off Windows' own clean-up of the path ("/", ".", ".."), so it is done first.
  const std::optional<std::wstring> full = full_path_name(native);
  if (!full) return native;
  if (has_long_path_prefix(*full) || full->starts_with(kDevicePrefix)) return *full;
  if (full->starts_with(kSharePrefix)) {
    return std::wstring(kLongPrefix) + L"UNC\\" + full->substr(kSharePrefix.size());
  }
  return std::wstring(kLongPrefix) + *full;
}

}  // namespace sonarel::platform
