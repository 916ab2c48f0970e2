// The form Windows calls get for long paths (runs under Wine, which has no length limit
// itself: the form is what is checked here).
#include "platform/windows/long_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/windows/utf16.h"

namespace sonarel::platform {
namespace {

// Three folders of 100 characters: beyond MAX_PATH with any start.
const std::wstring kLong = std::wstring(100, L'a') + L"\\" + std::wstring(100, L'b') + L"\\" +
                           std::wstring(100, L'c') + L"\\song.mp3";

std::wstring current_folder() {
  std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
  folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  if (!folder.ends_with(L'\\')) folder += L'\\';
  return folder;
}

TEST(Win32Path, LongPathsGoAbsoluteWithTheLongPathPrefix) {
  struct Case {
    const char* name;
    std::wstring path;
    std::wstring expected;
  };
  const Case cases[] = {
      {"short relative, as it is", L"song.mp3", L"song.mp3"},
      {"short absolute, as it is", L"C:\\Music\\song.mp3", L"C:\\Music\\song.mp3"},
      {"short share, as it is", L"\\\\server\\music\\song.mp3", L"\\\\server\\music\\song.mp3"},
      {"long absolute", L"C:\\Music\\" + kLong, L"\\\\?\\C:\\Music\\" + kLong},
      {"long absolute with / and ..", L"C:/Music/old/../" + kLong, L"\\\\?\\C:\\Music\\" + kLong},
      {"long relative", kLong, L"\\\\?\\" + current_folder() + kLong},
      {"long share", L"\\\\server\\music\\" + kLong, L"\\\\?\\UNC\\server\\music\\" + kLong},
      {"long, prefixed already", L"\\\\?\\C:\\Music\\" + kLong, L"\\\\?\\C:\\Music\\" + kLong},
      {"long share, prefixed already", L"\\\\?\\UNC\\server\\music\\" + kLong,
       L"\\\\?\\UNC\\server\\music\\" + kLong},
      {"short, prefixed already", L"\\\\?\\C:\\song.mp3", L"\\\\?\\C:\\song.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_utf8(win32_path(c.path)), to_utf8(c.expected));
    // The prefix is expected on long paths and on those that came with it, even a short one; other
    // short paths must stay without it.
    EXPECT_EQ(has_long_path_prefix(win32_path(c.path)), c.expected.starts_with(L"\\\\?\\"));
  }
}

// A relative name resolves against the process's current folder, and these short results carry no
// long-path prefix.
TEST(AbsolutePath, ResolvesTheCurrentFolderAndDots) {
  EXPECT_EQ(to_utf8(absolute_path(L"song.mp3")), to_utf8(current_folder() + L"song.mp3"));
  EXPECT_EQ(to_utf8(absolute_path(L"C:\\Music\\old\\..\\song.mp3")), "C:\\Music\\song.mp3");
  EXPECT_EQ(to_utf8(absolute_path(L"C:\\Music\\song.mp3")), "C:\\Music\\song.mp3");
}

}  // namespace
}  // namespace sonarel::platform
