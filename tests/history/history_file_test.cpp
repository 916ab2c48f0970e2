#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "history/file_names.h"
#include "history/history.h"
#include "history/history_format.h"
#include "history_test_support.h"

namespace sonarel::history {
namespace {

using testing::file_exists;
using testing::FaultyFileStore;
using testing::read_bytes;
using testing::TempFolder;
using testing::u8path;
using testing::write_bytes;

const std::vector<Track> two_songs{
    {"Song", "Artist", "Album", "2019", "https://www.shazam.com/track/2", "2024-06-01T18:05:09"},
    {"Unknown title", "", "", "", "", "2024-05-31T07:00:00"},
};

std::vector<std::filesystem::path> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(HistoryFileNames, FollowsTheExtensionRule) {
  struct Case {
    const char* path;
    const char* extension;
    const char* expected;
  };
  const Case cases[] = {
      {"sonarel-history.json", "tmp", "sonarel-history.tmp"},
      {"sonarel-history.json", "broken.json", "sonarel-history.broken.json"},
      {"hist", "tmp", "hist.tmp"},
      {"hist", "broken.json", "hist.broken.json"},
      {".hist", "tmp", ".hist.tmp"},
      {"a.b.c", "tmp", "a.b.tmp"},
      {"hist.", "tmp", "hist.tmp"},
      {"dir.d/hist", "tmp", "dir.d/hist.tmp"},
      {"dir/sonarel-history.json", "tmp", "dir/sonarel-history.tmp"},
      {"Gesch\xC3\xA4\x66t/\xE6\xAD\x8C.json", "broken.json", "Gesch\xC3\xA4\x66t/\xE6\xAD\x8C.broken.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(with_extension(u8path(c.path), c.extension), u8path(c.expected));
  }
}

TEST(HistorySave, WritesTheExactBytesAndLeavesNoTemporaryFile) {
  TempFolder folder;
  History history{folder / "sonarel-history.json", two_songs};
  ASSERT_TRUE(history.save());
  EXPECT_EQ(read_bytes(history.path), format_history(two_songs));
  ASSERT_TRUE(history.save());
  EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::filesystem::path>{"sonarel-history.json", "sonarel-history.lock"}));
}

TEST(HistorySave, WritesAnEmptyHistoryAsTwoBrackets) {
  TempFolder folder;
  History history{folder / "sonarel-history.json", {}};
  ASSERT_TRUE(history.save());
  EXPECT_EQ(read_bytes(history.path), "[]");
}

TEST(HistorySave, ReplacesTheExistingFile) {
  TempFolder folder;
  const auto path = folder / "sonarel-history.json";
  write_bytes(path, format_history(two_songs));
  History history = History::load(path);
  ASSERT_EQ(history.entries, two_songs);
  history.entries.insert(history.entries.begin(), Track{"New", "", "", "", "", ""});
  ASSERT_TRUE(history.save());
  EXPECT_EQ(History::load(path).entries, history.entries);
  history.entries.clear();
  ASSERT_TRUE(history.save());
  EXPECT_EQ(read_bytes(path), "[]");
  EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::filesystem::path>{"sonarel-history.json", "sonarel-history.lock"}));
}

TEST(HistorySave, CreatesMissingFoldersOnTheFirstSave) {
  TempFolder folder;
  const auto path = folder / "new \xC3\xA4/deeper/h.json";
  History history = History::load(path);
  EXPECT_TRUE(history.entries.empty());
  EXPECT_FALSE(file_exists(folder / "new \xC3\xA4"));
  history.entries = two_songs;
  ASSERT_TRUE(history.save());
  EXPECT_EQ(read_bytes(path), format_history(two_songs));
  EXPECT_FALSE(file_exists(folder / "new \xC3\xA4/deeper/h.tmp"));
}

TEST(HistorySave, FailsWhenTheFolderCannotBeMadeAndWritesNothing) {
  TempFolder folder;
  write_bytes(folder / "not-a-folder", "x");
  History history{folder / "not-a-folder/sub/sonarel-history.json", two_songs};
  EXPECT_FALSE(history.save());
  EXPECT_EQ(read_bytes(folder / "not-a-folder"), "x");
  EXPECT_EQ(folder_entries(folder.path()), std::vector<std::filesystem::path>{"not-a-folder"});
}

TEST(HistorySave, FailsWhenTheTemporaryFileCannotBeWrittenAndKeepsTheOldFile) {
  TempFolder folder;
  const auto path = folder / "sonarel-history.json";
  write_bytes(path, format_history(two_songs));
  std::filesystem::create_directory(folder / "sonarel-history.tmp");  // in the way of the temporary file
  History history = History::load(path);
  history.entries.clear();
  EXPECT_FALSE(history.save());
  EXPECT_EQ(read_bytes(path), format_history(two_songs));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "sonarel-history.tmp"));  // never deleted
}

TEST(HistorySave, FailsInAReadOnlyFolderAndKeepsTheOldFile) {
  TempFolder folder;
  const auto locked = folder / "locked";
  std::filesystem::create_directory(locked);
  const auto path = locked / "sonarel-history.json";
  write_bytes(path, format_history(two_songs));
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  {
    std::ofstream probe(locked / "probe", std::ios::binary);
    if (probe) GTEST_SKIP() << "folder permissions do not bind this user (administrator, or Windows)";
  }
  History history = History::load(path);
  history.entries.clear();
  EXPECT_FALSE(history.save());
  EXPECT_EQ(read_bytes(path), format_history(two_songs));
}

TEST(HistorySave, WritesTheTemporaryFileCompletelyBeforeRenamingIt) {
  TempFolder folder;
  FaultyFileStore files;
  History history{folder / "sonarel-history.json", two_songs};
  ASSERT_TRUE(history.save(files));
  EXPECT_EQ(files.calls, (std::vector<std::string>{"lock sonarel-history.lock", "read sonarel-history.json",
                                                   "write sonarel-history.tmp",
                                                   "rename sonarel-history.tmp sonarel-history.json"}));
}

// A failed write or rename leaves the old file, the entries held and no temporary file.
TEST(HistorySave, AFailedWriteOrRenameKeepsTheOldFileAndTheEntries) {
  struct Case {
    const char* name;
    bool write_fails;
    bool rename_fails;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"write", true, false,
       {"lock sonarel-history.lock", "read sonarel-history.json", "write sonarel-history.tmp",
        "remove sonarel-history.tmp"}},
      {"rename", false, true,
       {"lock sonarel-history.lock", "read sonarel-history.json", "write sonarel-history.tmp",
        "rename sonarel-history.tmp sonarel-history.json", "remove sonarel-history.tmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const auto path = folder / "sonarel-history.json";
    write_bytes(path, format_history(two_songs));
    FaultyFileStore files;
    History history = History::load(path, files);
    history.entries.erase(history.entries.begin());
    files.write_fails = c.write_fails;
    files.rename_fails = c.rename_fails;
    files.calls.clear();
    EXPECT_FALSE(history.save(files));
    EXPECT_EQ(files.calls, c.calls);
    EXPECT_EQ(history.entries.size(), 1u);
    EXPECT_EQ(read_bytes(path), format_history(two_songs));
    EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::filesystem::path>{"sonarel-history.json", "sonarel-history.lock"}));
  }
}

TEST(HistoryLoad, NoFileGivesAnEmptyHistoryAndCreatesNothing) {
  TempFolder folder;
  const History history = History::load(folder / "sonarel-history.json");
  EXPECT_TRUE(history.entries.empty());
  EXPECT_FALSE(history.unloaded_file_in_place);
  EXPECT_TRUE(folder_entries(folder.path()).empty());
}

TEST(HistoryLoad, ReplacesAnOlderBrokenFile) {
  TempFolder folder;
  write_bytes(folder / "sonarel-history.broken.json", "older damage");
  write_bytes(folder / "sonarel-history.json", "newer damage");
  const History history = History::load(folder / "sonarel-history.json");
  EXPECT_TRUE(history.entries.empty());
  EXPECT_EQ(read_bytes(folder / "sonarel-history.broken.json"), "newer damage");
  EXPECT_FALSE(file_exists(folder / "sonarel-history.json"));
}

TEST(HistoryLoad, ANameWithoutExtensionGetsTheBrokenExtensionAppended) {
  TempFolder folder;
  write_bytes(folder / "hist", "{");
  const History history = History::load(folder / "hist");
  EXPECT_EQ(read_bytes(folder / "hist.broken.json"), "{");
  History saved = history;
  saved.entries = two_songs;
  ASSERT_TRUE(saved.save());
  EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::filesystem::path>{"hist", "hist.broken.json", "hist.lock"}));
}

// A folder at the history path, say one that SONAREL_HISTORY names by mistake, is the
// user's: it is never renamed, moved or replaced. The history starts empty and every save
// fails without touching the disk. Also for a link to a folder, where links can be made.
TEST(HistoryLoad, AFolderAtThePathIsNeverMovedAndSavesFail) {
  for (const bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "a link to a folder" : "a folder");
    TempFolder folder;
    const auto path = folder / "sonarel-history.json";
    const auto target = through_link ? folder / "Documents" : path;
    std::filesystem::create_directory(target);
    write_bytes(target / "letter.txt", "Dear");
    if (through_link) {
      std::error_code error;
      std::filesystem::create_directory_symlink(target, path, error);
      if (error) continue;  // Windows without the right to make links
    }
    const auto before = folder_entries(folder.path());

    History history = History::load(path);
    EXPECT_TRUE(history.entries.empty());
    EXPECT_FALSE(history.unloaded_file_in_place);
    history.entries = two_songs;
    EXPECT_FALSE(history.save().has_value());
    history.entries.clear();
    EXPECT_FALSE(history.save().has_value());

    EXPECT_EQ(folder_entries(folder.path()), before);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(read_bytes(target / "letter.txt"), "Dear");
    EXPECT_EQ(folder_entries(target), (std::vector<std::filesystem::path>{"letter.txt"}));
  }
}

// A file that exists but cannot be read now is set aside like a damaged one, so the first
// save cannot write over the user's history.
TEST(HistoryRescue, AnUnreadableFileIsMovedAsideAndKept) {
  TempFolder folder;
  const auto path = folder / "sonarel-history.json";
  write_bytes(path, format_history(two_songs));
  FaultyFileStore files;
  files.read_unreadable = true;
  History history = History::load(path, files);
  EXPECT_TRUE(history.entries.empty());
  EXPECT_FALSE(history.unloaded_file_in_place);
  EXPECT_FALSE(file_exists(path));
  EXPECT_EQ(read_bytes(folder / "sonarel-history.broken.json"), format_history(two_songs));
  history.entries.push_back(Track{"New", "", "", "", "", ""});
  ASSERT_TRUE(history.save(files));
  EXPECT_EQ(read_bytes(folder / "sonarel-history.broken.json"), format_history(two_songs));
}

TEST(HistoryRescue, AMissingFileIsNotMoved) {
  TempFolder folder;
  FaultyFileStore files;
  files.read_unreadable = true;
  History history = History::load(folder / "sonarel-history.json", files);
  EXPECT_FALSE(history.unloaded_file_in_place);
  EXPECT_EQ(files.calls, std::vector<std::string>{"read sonarel-history.json"});
  ASSERT_TRUE(history.save(files));
  EXPECT_FALSE(file_exists(folder / "sonarel-history.broken.json"));
}

struct StuckCase {
  const char* name;
  bool unreadable;
  std::string bytes;
};

// The move aside fails at load: the save tries it again, and while it still fails it
// writes nothing and reports the error.
TEST(HistoryRescue, AFileThatCouldNotBeMovedAsideIsNeverWrittenOver) {
  const StuckCase cases[] = {
      {"unreadable", true, format_history(two_songs)},
      {"damaged", false, "[{\"title\":\"a\"}] trailing"},
  };
  for (const StuckCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const auto path = folder / "sonarel-history.json";
    write_bytes(path, c.bytes);
    FaultyFileStore files;
    files.read_unreadable = c.unreadable;
    files.rename_to_broken_failures = 3;
    History history = History::load(path, files);
    EXPECT_TRUE(history.entries.empty());
    EXPECT_TRUE(history.unloaded_file_in_place);
    history.entries.push_back(Track{"New", "", "", "", "", ""});

    files.calls.clear();
    EXPECT_FALSE(history.save(files));
    EXPECT_FALSE(history.save(files));
    EXPECT_EQ(files.calls, (std::vector<std::string>{"lock sonarel-history.lock",
                                                     "rename sonarel-history.json sonarel-history.broken.json",
                                                     "lock sonarel-history.lock",
                                                     "rename sonarel-history.json sonarel-history.broken.json"}));
    EXPECT_EQ(read_bytes(path), c.bytes);
    EXPECT_TRUE(history.unloaded_file_in_place);

    // The lock has passed: the next save moves the file aside and then writes.
    ASSERT_TRUE(history.save(files));
    EXPECT_FALSE(history.unloaded_file_in_place);
    EXPECT_EQ(read_bytes(folder / "sonarel-history.broken.json"), c.bytes);
    EXPECT_EQ(History::load(path).entries, history.entries);
  }
}

TEST(HistoryRescue, AStuckFileThatHasGoneSinceNoLongerBlocksTheSave) {
  TempFolder folder;
  const auto path = folder / "sonarel-history.json";
  write_bytes(path, "damaged");
  FaultyFileStore files;
  files.rename_to_broken_failures = 2;
  History history = History::load(path, files);
  ASSERT_TRUE(history.unloaded_file_in_place);
  std::filesystem::remove(path);
  history.entries = two_songs;
  ASSERT_TRUE(history.save(files));
  EXPECT_EQ(read_bytes(path), format_history(two_songs));
}

}  // namespace
}  // namespace sonarel::history
