/*
 * Exports songs into a temporary folder and checks both the result and what is left on disk. The
 * export writes a file beside the target and then renames it over the target, so a failure at
 * either step can leave an older file whole. FaultyFileStore records the file operations in order
 * and makes a chosen one fail; the calls without it run on the default store. The last tests check
 * the temporary name and the sentence shown to the user.
 */
#include "history/history_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "history/history_csv.h"
#include "history_test_support.h"

namespace sonarel::history {
namespace {

using testing::FaultyFileStore;
using testing::read_bytes;
using testing::TempFolder;
using testing::u8path;
using testing::write_bytes;

const std::vector<Track> two_songs{
    {"Song, with comma", "Artist", "Album", "2019", "https://www.shazam.com/track/2", "2024-06-01T18:05:09"},
    {"Unknown title", "", "", "", "", "2024-05-31T07:00:00"},
};

// Sorted because directory_iterator gives entries in no set order.
std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(path_to_utf8(entry.path().filename()));
  std::ranges::sort(names);
  return names;
}

TEST(HistoryExport, WritesTheCsvAtomicallyAndLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // a file already at the target
    std::vector<Track> entries;
  };
  // An empty history still replaces the older export, with the mark and the header as its whole
  // content.
  const Case cases[] = {
      {"a new file", std::nullopt, two_songs},
      {"over an older export", "old,bytes\r\n", two_songs},
      {"no songs: the header alone", "old,bytes\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    // The space and the non-ASCII letter check that the name survives both the file calls and the
    // UTF-8 conversion.
    const auto target = folder / "Lieder \xC3\xA4.csv";
    if (c.before) write_bytes(target, *c.before);
    FaultyFileStore files;
    ASSERT_TRUE(export_history(c.entries, target, files));
    EXPECT_EQ(read_bytes(target), format_history_csv(c.entries));
    // The whole list is compared, so an extra read, a lock or a removal after success would fail
    // here too.
    EXPECT_EQ(files.calls, (std::vector<std::string>{"write Lieder \xC3\xA4.csv.tmp",
                                                     "rename Lieder \xC3\xA4.csv.tmp Lieder \xC3\xA4.csv"}));
    EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"Lieder \xC3\xA4.csv"});
  }
}

// Whatever step fails, a file already at the target keeps its bytes, no temporary file is
// left, and the reason is the failed file operation's own text.
TEST(HistoryExport, AFailureLeavesTheOldFileAsItWasAndSaysWhy) {
  struct Case {
    const char* name;
    bool write_fails;
    bool rename_fails;
    // The failed operation's message, which has to reach the caller unchanged.
    std::string error;
  };
  const Case cases[] = {
      {"the write fails", true, false, "write old.csv.tmp: disk full"},
      {"the rename fails", false, true, "rename to old.csv: access denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const auto target = folder / "old.csv";
    // These bytes differ from what an export writes, so even a partial overwrite would show.
    write_bytes(target, "recognized_at\r\nkeep me\r\n");
    FaultyFileStore files;
    files.write_fails = c.write_fails;
    files.rename_fails = c.rename_fails;
    const ExportResult result = export_history(two_songs, target, files);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(read_bytes(target), "recognized_at\r\nkeep me\r\n");
    // The removal comes last in both cases, even when the write itself failed, since a failed
    // write may leave part of a file.
    EXPECT_EQ(files.calls.back(), "remove old.csv.tmp");
    EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"old.csv"});
  }
}

TEST(HistoryExport, RefusesAFolderAndAMissingFolderWithTheSystemsReason) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "taken.csv");
  // A file inside the folder shows whether the folder was emptied or replaced.
  write_bytes(folder / "taken.csv/inside.txt", "x");

  const ExportResult onto_folder = export_history(two_songs, folder / "taken.csv");
  ASSERT_FALSE(onto_folder);
  EXPECT_EQ(onto_folder.error(), path_to_utf8(folder / "taken.csv") + " is a folder");
  EXPECT_EQ(read_bytes(folder / "taken.csv/inside.txt"), "x");

  const ExportResult into_missing = export_history(two_songs, folder / "missing/out.csv");
  ASSERT_FALSE(into_missing);
  // Only the start is compared, because the system's reason after the colon differs between
  // platforms. Unlike a history save, an export does not create missing folders, so making the
  // temporary file is what fails.
  EXPECT_TRUE(into_missing.error().starts_with("create " + path_to_utf8(folder / "missing/out.csv.tmp") + ": "))
      << into_missing.error();
  EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"taken.csv"});
}

TEST(HistoryExport, TheTemporaryFileIsTheTargetsWholeNameWithTmpAfterIt) {
  struct Case {
    const char* target;
    const char* temporary;
  };
  // The suffix is added and no extension is replaced: a.b.csv gives a.b.csv.tmp, where
  // with_extension would give a.b.tmp.
  const Case cases[] = {
      {"sonarel-history.csv", "sonarel-history.csv.tmp"},
      {"dir/list", "dir/list.tmp"},
      {"a.b.csv", "a.b.csv.tmp"},
      {"Gesch\xC3\xA4" "ft/\xE6\xAD\x8C.csv", "Gesch\xC3\xA4" "ft/\xE6\xAD\x8C.csv.tmp"},
  };
  for (const Case& c : cases) EXPECT_EQ(export_temporary_path(u8path(c.target)), u8path(c.temporary)) << c.target;
}

TEST(HistoryExport, OutcomeTextIsOneSentence) {
  struct Case {
    ExportResult result;
    const char* text;
  };
  // An empty ExportResult means success. A closing period is added only if the reason lacks one:
  // "(error 5)" becomes "(error 5).", while "period." stays as it is.
  const Case cases[] = {
      {{}, "History exported to songs.csv."},
      {std::unexpected("create songs.csv.tmp: Access is denied. (error 5)"),
       "Could not export the history: create songs.csv.tmp: Access is denied. (error 5)."},
      {std::unexpected("C:\\songs.csv is a folder"), "Could not export the history: C:\\songs.csv is a folder."},
      {std::unexpected("ends with its own period."), "Could not export the history: ends with its own period."},
  };
  for (const Case& c : cases) EXPECT_EQ(export_outcome_text("songs.csv", c.result), c.text);
}

}  // namespace
}  // namespace sonarel::history
