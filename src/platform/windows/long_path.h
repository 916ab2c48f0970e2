#pragma once

// Paths as Windows' wide file calls take them, also beyond MAX_PATH where the long-path
// policy is off (the default, which the manifest's longPathAware cannot change): such a
// path goes absolute with the \\?\ prefix.

#include <filesystem>
#include <string>
#include <string_view>

namespace sonarel::platform {

// The absolute form of `path` (GetFullPathNameW: the current folder, "." and ".."
// resolved); `path` itself when Windows cannot make one.
std::wstring absolute_path(const std::wstring& path);

// `path` as it is when it is short enough for every call; otherwise absolute with the
// \\?\ prefix (\\?\UNC\ for a share). A path that has the prefix already stays as it is.
std::wstring win32_path(const std::filesystem::path& path);

// True for a path with the \\?\ prefix, as win32_path gives long paths.
bool has_long_path_prefix(std::wstring_view path);

}  // namespace sonarel::platform
