// The Windows side of the history, run under Wine: real sharing violations, long and
// non-ASCII paths, the process's own environment, and the system's time zone.

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "history/history.h"
#include "history/history_csv.h"
#include "history/history_export.h"
#include "history/history_format.h"
#include "history/timestamp.h"
#include "history/win32_file_store.h"
#include "history_test_support.h"
#include "platform/windows/long_path.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/utf16.h"

namespace sonarel::history {
namespace {

using platform::UniqueFileHandle;
using platform::win32_path;
using testing::file_exists;
using testing::read_bytes;
using testing::TempFolder;
using testing::write_bytes;

const std::vector<Track> old_songs{{"Old", "Band", "", "", "", "2020-01-02T03:04:05"}};
const std::vector<Track> new_songs{{"New \xE2\x99\xAB", "Band", "", "", "", "2024-01-02T03:04:05"}};

// Another program's handle on the file, as a virus scanner or the search indexer takes it:
// reading and writing shared, deleting and renaming not.
UniqueFileHandle hold_without_delete_sharing(const std::filesystem::path& path) {
  UniqueFileHandle handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(handle.valid()) << GetLastError();
  return handle;
}

TEST(Win32HistorySave, RetriesTheRenameWhileAnotherProgramBrieflyHoldsTheFile) {
  TempFolder folder;
  const auto path = folder / "sonarel-history.json";
  write_bytes(path, format_history(old_songs));
  UniqueFileHandle holder = hold_without_delete_sharing(path);
  std::vector<std::chrono::milliseconds> pauses;
  const Win32FileStore files([&](std::chrono::milliseconds pause) {
    pauses.push_back(pause);
    if (pauses.size() == 2) holder.reset();  // the scanner lets go during the second pause
  });
  History history = History::load(path);  // it has seen the old songs: they are replaced
  history.entries = new_songs;
  ASSERT_TRUE(history.save(files));
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{Win32FileStore::kRenamePause, Win32FileStore::kRenamePause}));
  EXPECT_EQ(read_bytes(path), format_history(new_songs));
  EXPECT_FALSE(file_exists(folder / "sonarel-history.tmp"));
}

TEST(Win32HistorySave, GivesUpAfterFiveTriesAndKeepsTheOldFile) {
  TempFolder folder;
  const auto path = folder / "sonarel-history.json";
  write_bytes(path, format_history(old_songs));
  UniqueFileHandle holder = hold_without_delete_sharing(path);
  int pauses = 0;
  const Win32FileStore files([&](std::chrono::milliseconds) { ++pauses; });
  History history = History::load(path);  // it has seen the old songs: they are replaced
  history.entries = new_songs;
  const auto saved = history.save(files);
  ASSERT_FALSE(saved);
  EXPECT_EQ(pauses, Win32FileStore::kRenameTries - 1);
  holder.reset();
  EXPECT_EQ(read_bytes(path), format_history(old_songs));
  EXPECT_FALSE(file_exists(folder / "sonarel-history.tmp"));
}

// The export replaces its target the same way: while another program holds the old
// export, the rename is retried, then given up with the system's reason, and the old
// file keeps its bytes.
TEST(Win32HistoryExport, AHeldTargetKeepsItsBytesAndTheReasonIsTheSystems) {
  TempFolder folder;
  const auto target = folder / "Lieder \xC3\xA4.csv";
  write_bytes(target, "old export\r\n");
  UniqueFileHandle holder = hold_without_delete_sharing(target);
  int pauses = 0;
  const Win32FileStore files([&](std::chrono::milliseconds) { ++pauses; });
  const ExportResult exported = export_history(new_songs, target, files);
  ASSERT_FALSE(exported);
  EXPECT_TRUE(exported.error().starts_with("rename to " + path_to_utf8(target) + ": ")) << exported.error();
  EXPECT_TRUE(exported.error().ends_with(")")) << exported.error();  // "(error <number>)"
  EXPECT_EQ(pauses, Win32FileStore::kRenameTries - 1);
  holder.reset();
  EXPECT_EQ(read_bytes(target), "old export\r\n");
  EXPECT_FALSE(file_exists(export_temporary_path(target)));

  ASSERT_TRUE(export_history(new_songs, target, files));
  EXPECT_EQ(read_bytes(target), format_history_csv(new_songs));
}

// A file locked at start-up cannot be read: it is tried again, then left where it is and
// never set aside; no save replaces it until the lock has passed, and then its songs and
// the new ones are all written.
TEST(Win32HistoryRescue, AFileLockedAtStartUpLosesNothing) {
  TempFolder folder;
  const auto path = folder / "sonarel-history.json";
  write_bytes(path, format_history(old_songs));
  UniqueFileHandle lock(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(lock.valid());
  std::vector<std::chrono::milliseconds> pauses;
  const Win32FileStore files([&](std::chrono::milliseconds pause) { pauses.push_back(pause); });
  History history = History::load(path, files);
  EXPECT_TRUE(history.entries.empty());
  EXPECT_EQ(pauses.size(), std::size(kReadRetryPauses));
  ASSERT_EQ(history.notices.size(), 1u);
  EXPECT_TRUE(history.notices[0].starts_with("The history file could not be read: ")) << history.notices[0];
  history.entries = new_songs;
  EXPECT_FALSE(history.save(files));
  lock.reset();
  EXPECT_EQ(read_bytes(path), format_history(old_songs));
  EXPECT_TRUE(testing::broken_files(folder.path()).empty());

  ASSERT_TRUE(history.save(files));
  const std::vector<Track> both{new_songs[0], old_songs[0]};
  EXPECT_EQ(read_bytes(path), format_history(both));
  EXPECT_TRUE(testing::broken_files(folder.path()).empty());
}

TEST(Win32HistoryFiles, WorksWithPathsLongerThanMaxPath) {
  TempFolder folder;
  std::filesystem::path deep = folder.path();
  for (int i = 0; deep.native().size() < 2 * MAX_PATH; ++i) {
    deep /= testing::u8path("Ordner \xC3\xA4\xE6\xAD\x8C " + std::to_string(i) + std::string(40, 'x'));
  }
  const auto path = deep / "sonarel-history.json";
  History history = History::load(path);
  EXPECT_TRUE(history.entries.empty());
  history.entries = new_songs;
  ASSERT_TRUE(history.save());
  ASSERT_TRUE(history.save());
  EXPECT_EQ(History::load(path).entries, new_songs);

  // A damaged file there is moved aside too, and the notice names where.
  const Win32FileStore files;
  ASSERT_TRUE(files.write_durably(path, "[{"));
  History damaged = History::load(path);
  EXPECT_TRUE(damaged.entries.empty());
  ASSERT_EQ(damaged.notices.size(), 1u);
  const std::string prefix = "The history file was damaged; it was kept as ";
  ASSERT_TRUE(damaged.notices[0].starts_with(prefix)) << damaged.notices[0];
  const auto broken = testing::u8path(damaged.notices[0].substr(prefix.size(), damaged.notices[0].size() - prefix.size() - 1));
  EXPECT_EQ(broken.parent_path(), deep);
  const auto kept = files.read_all(broken);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, "[{");
  EXPECT_EQ(files.presence(path), Presence::absent);
  EXPECT_EQ(files.presence(deep / "sonarel-history.tmp"), Presence::absent);
  // Leave a tree the test folder's clean-up can remove.
  RemoveDirectoryW(win32_path(deep).c_str());
  DeleteFileW(win32_path(broken).c_str());
  DeleteFileW(win32_path(deep / "sonarel-history.lock").c_str());
  for (auto p = deep; p != folder.path(); p = p.parent_path()) RemoveDirectoryW(win32_path(p).c_str());
}

// Sets a process environment variable for the test's duration.
class VariableScope {
 public:
  VariableScope(const wchar_t* name, const std::optional<std::string>& value) : name_(name) {
    if (const DWORD length = GetEnvironmentVariableW(name, nullptr, 0)) {
      std::wstring old(length, L'\0');
      old.resize(GetEnvironmentVariableW(name, old.data(), length));
      old_ = old;
    }
    SetEnvironmentVariableW(name, value ? platform::to_utf16(*value).c_str() : nullptr);
  }
  ~VariableScope() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

std::filesystem::path executable_folder() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return std::filesystem::path(path).parent_path();
}

TEST(Win32HistoryOpen, ReadsTheVariableWithNonAsciiText) {
  TempFolder folder;
  const auto path = folder / "J\xC3\xBCrgen \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xB5/history.json";
  VariableScope variable(L"SONAREL_HISTORY", path_to_utf8(path));
  History history = History::open();
  EXPECT_EQ(history.path, path);
  history.entries = new_songs;
  ASSERT_TRUE(history.save());
  EXPECT_EQ(History::open().entries, new_songs);
}

// The portable edition: the marker keeps the history beside the program, and the file of
// the older place is copied there once.
TEST(Win32HistoryOpen, ThePortableEditionUsesTheFolderOfTheExecutableAndTheOlderFile) {
  TempFolder folder;
  const auto appdata = folder / "Roaming \xC3\xA9";
  std::filesystem::create_directories(appdata / "sonarel");
  write_bytes(appdata / "sonarel" / "history.json", format_history(old_songs));
  VariableScope unset(L"SONAREL_HISTORY", std::nullopt);
  VariableScope variable(L"APPDATA", path_to_utf8(appdata));
  const auto marker = executable_folder() / "portable.txt";
  write_bytes(marker, "portable\r\n");
  const auto beside = executable_folder() / "sonarel-history.json";
  std::filesystem::remove(beside);

  const History history = History::open();
  EXPECT_EQ(history.path, beside);
  EXPECT_EQ(history.entries, old_songs);
  EXPECT_EQ(read_bytes(beside), format_history(old_songs));
  std::filesystem::remove(beside);
  std::filesystem::remove(marker);
}

// The installed edition: the folder Windows names as the user's roaming application data,
// whatever APPDATA says.
TEST(Win32HistoryOpen, TheInstalledEditionUsesTheRoamingKnownFolder) {
  VariableScope unset(L"SONAREL_HISTORY", std::nullopt);
  VariableScope variable(L"APPDATA", "C:\\nowhere");
  std::filesystem::remove(executable_folder() / "portable.txt");
  PWSTR known = nullptr;
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &known), S_OK);
  const std::filesystem::path roaming(known);
  CoTaskMemFree(known);
  EXPECT_EQ(History::open().path, roaming / "sonarel" / "sonarel-history.json");
}

TEST(Win32Timestamp, FollowsTheSystemClockAndZone) {
  const std::string before = local_timestamp();
  const std::string now = local_timestamp(std::chrono::system_clock::now());
  const std::string after = local_timestamp();
  EXPECT_TRUE(now == before || now == after) << before << " " << now << " " << after;
  EXPECT_TRUE(parse_timestamp(now).has_value()) << now;
}

// ctest starts this program with TZ=Europe/Berlin, which Wine turns into the system zone;
// the C runtime would misread that name as UTC.
TEST(Win32Timestamp, ShowsTheWallClockOfTheSystemZone) {
  char zone[64] = {};
  if (GetEnvironmentVariableA("SONAREL_TEST_ZONE", zone, sizeof zone) == 0) GTEST_SKIP() << "no zone given";
  ASSERT_STREQ(zone, "Europe/Berlin");
  const auto at = [](int y, int mo, int d, int h, int mi, int s) {
    return std::chrono::sys_days{std::chrono::year{y} / mo / d} + std::chrono::hours{h} + std::chrono::minutes{mi} +
           std::chrono::seconds{s};
  };
  EXPECT_EQ(local_timestamp(at(2025, 3, 1, 8, 5, 3)), "2025-03-01T09:05:03");
  EXPECT_EQ(local_timestamp(at(2024, 6, 1, 16, 5, 9)), "2024-06-01T18:05:09");
  EXPECT_EQ(local_timestamp(at(2024, 12, 31, 23, 30, 0)), "2025-01-01T00:30:00");
}

}  // namespace
}  // namespace sonarel::history
