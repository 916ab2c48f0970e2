/*
 * Runs History::load and History::save against real temporary folders and checks the entries, the
 * notices and every byte left behind. A save takes a lock, reads the file again, writes a
 * temporary file and renames it over the history, so songs on disk that were not loaded can be
 * joined to those in memory. A damaged file is moved aside under a name of its own, while a file
 * that can't be opened, or a folder, stays where it is. FaultyFileStore makes single steps fail
 * and records their order in calls, which some tests clear between a load and a save.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "history/damaged_file.h"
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

// Gives bare names in sorted order, so a whole folder can be compared with one list; a stray
// temporary, lock or set-aside file then fails the test.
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
  // Only what follows the last dot of the file name is replaced: a.b.c gives a.b.tmp. A leading
  // dot starts no extension, so .hist gives .hist.tmp, and a dot in a folder name does not count,
  // as dir.d/hist shows. A trailing dot is an empty extension and is replaced, not doubled.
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
  // The second save finds its own file at the target, so the rename has to work over an existing
  // file as well.
  ASSERT_TRUE(history.save());
  // The lock file stays after a save; only the temporary file has to be gone.
  EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::filesystem::path>{"sonarel-history.json", "sonarel-history.lock"}));
}

TEST(HistorySave, WritesAnEmptyHistoryAsTwoBrackets) {
  TempFolder folder;
  // A history can be built without a load; the save then finds no file to read and still writes
  // one.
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
  // New songs go to the front, since the list runs from newest to oldest.
  history.entries.insert(history.entries.begin(), Track{"New", "", "", "", "", ""});
  ASSERT_TRUE(history.save());
  EXPECT_EQ(History::load(path).entries, history.entries);
  // Songs that were loaded and then removed must not come back from the file that save reads
  // again. Only songs the history never loaded are taken over from there.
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
  // The load must leave no trace: the folders appear with the first save, not before.
  EXPECT_FALSE(file_exists(folder / "new \xC3\xA4"));
  history.entries = two_songs;
  ASSERT_TRUE(history.save());
  EXPECT_EQ(read_bytes(path), format_history(two_songs));
  EXPECT_FALSE(file_exists(folder / "new \xC3\xA4/deeper/h.tmp"));
}

TEST(HistorySave, FailsWhenTheFolderCannotBeMadeAndWritesNothing) {
  TempFolder folder;
  // An ordinary file stands where a parent folder is needed, so creating the folders has to fail.
  write_bytes(folder / "not-a-folder", "x");
  History history{folder / "not-a-folder/sub/sonarel-history.json", two_songs};
  EXPECT_FALSE(history.save());
  EXPECT_EQ(read_bytes(folder / "not-a-folder"), "x");
  // Not even a lock file may appear, since its folder does not exist.
  EXPECT_EQ(folder_entries(folder.path()), std::vector<std::filesystem::path>{"not-a-folder"});
}

TEST(HistorySave, FailsWhenTheTemporaryFileCannotBeWrittenAndKeepsTheOldFile) {
  TempFolder folder;
  const auto path = folder / "sonarel-history.json";
  write_bytes(path, format_history(two_songs));
  // The temporary name is known in advance: with_extension turns sonarel-history.json into
  // sonarel-history.tmp. A folder of that name makes the write fail on every platform, with no
  // need of a faulty store.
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
  // Without the write right no new file can be made in the folder, while the history in it can
  // still be read.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  {
    // Tries to make a file, because some users are not held back by permissions. If the probe
    // opens, the save could succeed as well and the test would prove nothing, so it is skipped.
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
  // The lock comes before the read, so the file can't change between the read and the rename
  // through another process that honours the lock. The read is made although no file exists yet.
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
    // The calls expected from the save alone. After a failed write no rename may follow, and both
    // cases end by removing the temporary file.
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
    // The load has to succeed first, so the faults are switched on only after it.
    History history = History::load(path, files);
    // Makes memory differ from the disk: one song held, two in the file. A save that fell back to
    // the file's list would show 2 entries below.
    history.entries.erase(history.entries.begin());
    files.write_fails = c.write_fails;
    files.rename_fails = c.rename_fails;
    // Drops the calls made by the load, so that the list holds those of the save only.
    files.calls.clear();
    EXPECT_FALSE(history.save(files));
    EXPECT_EQ(files.calls, c.calls);
    EXPECT_EQ(history.entries.size(), 1u);
    EXPECT_EQ(read_bytes(path), format_history(two_songs));
    EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::filesystem::path>{"sonarel-history.json", "sonarel-history.lock"}));
  }
}

// A missing file is the normal first start, not damage, so there is nothing to tell the user. The
// empty folder also shows that no lock was taken on disk.
TEST(HistoryLoad, NoFileGivesAnEmptyHistoryAndCreatesNothing) {
  TempFolder folder;
  const History history = History::load(folder / "sonarel-history.json");
  EXPECT_TRUE(history.entries.empty());
  EXPECT_TRUE(history.notices.empty());
  EXPECT_TRUE(folder_entries(folder.path()).empty());
}

// Every damaged file keeps its bytes under a name of its own: a second one never replaces
// the first, and the user is told where each went.
TEST(HistoryLoad, EachDamagedFileIsKeptUnderANameOfItsOwn) {
  TempFolder folder;
  const auto path = folder / "sonarel-history.json";
  std::vector<std::string> notices;
  // Both rounds can fall within the same second, and the time in the name counts whole seconds, so
  // the time alone can't keep the two names apart.
  for (const char* damage : {"first damage", "second damage"}) {
    write_bytes(path, damage);
    History history = History::load(path);
    EXPECT_TRUE(history.entries.empty());
    // Taking the notices also empties the list, so a caller shows each one once.
    for (std::string& notice : history.take_notices()) notices.push_back(std::move(notice));
    EXPECT_TRUE(history.notices.empty()) << "taken once";
    EXPECT_FALSE(file_exists(path));
  }
  const auto kept = testing::broken_files(folder.path());
  ASSERT_EQ(kept.size(), 2u);
  std::vector<std::string> contents{read_bytes(kept[0]), read_bytes(kept[1])};
  // Sorted so that the check does not depend on which of the two files is listed first.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first damage", "second damage"}));
  ASSERT_EQ(notices.size(), 2u);
  for (const std::string& notice : notices) {
    EXPECT_TRUE(notice.starts_with("The history file was damaged; it was kept as " + path_to_utf8(folder.path())))
        << notice;
  }
  // The notices name the files, so two equal texts would mean that one of the files is not
  // reported.
  EXPECT_NE(notices[0], notices[1]);
}

TEST(HistoryLoad, TheDamagedFileNameCarriesTheTimeAndACountWhenTaken) {
  EXPECT_EQ(damaged_file_name(u8path("d/sonarel-history.json"), "2026-12-14T10:15:30"),
            u8path("d/sonarel-history.broken-20261214-101530.json"));
  // The count goes between the time and the extension. Without one, as in the case above, no
  // number is written, so the first free name stays short.
  EXPECT_EQ(damaged_file_name(u8path("d/sonarel-history.json"), "2026-12-14T10:15:30", 2),
            u8path("d/sonarel-history.broken-20261214-101530-2.json"));
  EXPECT_EQ(damaged_file_name(u8path("hist"), "2026-12-14T10:15:30"), u8path("hist.broken-20261214-101530.json"));
}

// A folder at the history path, say one that SONAREL_HISTORY names by mistake, is the
// user's: it is never renamed, moved or replaced. The history starts empty and every save
// fails without touching the disk. Also for a link to a folder, where links can be made.
TEST(HistoryLoad, AFolderAtThePathIsNeverMovedAndSavesFail) {
  for (const bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "a link to a folder" : "a folder");
    TempFolder folder;
    const auto path = folder / "sonarel-history.json";
    // Through a link, the real folder is Documents and the history path is the link to it;
    // otherwise both are the same folder.
    const auto target = through_link ? folder / "Documents" : path;
    std::filesystem::create_directory(target);
    write_bytes(target / "letter.txt", "Dear");
    if (through_link) {
      std::error_code error;
      std::filesystem::create_directory_symlink(target, path, error);
      // Leaves only the link case out; the plain folder has already been checked in the first
      // round.
      if (error) continue;  // Windows without the right to make links
    }
    // Taken before the load and compared at the end, so a lock, temporary or set-aside file made
    // by any of the calls would show.
    const auto before = folder_entries(folder.path());

    History history = History::load(path);
    EXPECT_TRUE(history.entries.empty());
    history.entries = two_songs;
    EXPECT_FALSE(history.save().has_value());
    // Tried with an empty list too: having no songs to write must not turn the failure into a
    // success.
    history.entries.clear();
    EXPECT_FALSE(history.save().has_value());

    EXPECT_EQ(folder_entries(folder.path()), before);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(read_bytes(target / "letter.txt"), "Dear");
    EXPECT_EQ(folder_entries(target), (std::vector<std::filesystem::path>{"letter.txt"}));
  }
}

// A file that is there but cannot be opened now is tried again a few times, then left
// exactly where it is: it is never set aside, and a save never writes over it.
TEST(HistoryRescue, AFileThatCannotBeOpenedIsRetriedAndNeverMoved) {
  struct Case {
    const char* name;
    // How many reads in a row fail before one gets through.
    int failing_reads;  // before the file frees
    std::size_t entries_loaded;
    std::size_t notices;
  };
  // Two failures leave a later attempt to read both songs, so no notice is needed. A hundred
  // outlast the retries, so the list is empty and one notice explains why.
  const Case cases[] = {
      {"freed during the retries", 2, 2, 0},
      {"still held after them", 100, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const auto path = folder / "sonarel-history.json";
    write_bytes(path, format_history(two_songs));
    FaultyFileStore files;
    files.unreadable_reads = c.failing_reads;
    History history = History::load(path, files);
    EXPECT_EQ(history.entries.size(), c.entries_loaded);
    EXPECT_EQ(history.notices.size(), c.notices);
    // Checked in both cases: a load must not change the file, whether or not it could read it.
    EXPECT_EQ(read_bytes(path), format_history(two_songs));
    EXPECT_TRUE(testing::broken_files(folder.path()).empty());
  }
}

// A damaged file read without the lock (another sonarel holds it) is not set aside then, but
// the empty list is explained; the next save, under the lock, sets it aside and says so.
TEST(HistoryRescue, ADamagedFileLoadedWithoutTheLockIsSaidAndSetAsideByTheNextSave) {
  TempFolder folder;
  const auto path = folder / "sonarel-history.json";
  write_bytes(path, "{ not json");
  FaultyFileStore files;
  // Moving the file without the lock could take it from under the process that holds the lock, so
  // the load only reports the damage.
  files.lock_fails = true;
  History history = History::load(path, files);
  EXPECT_TRUE(history.entries.empty());
  EXPECT_EQ(history.take_notices(),
            std::vector<std::string>{
                "The history file could not be read: it is damaged. New songs are kept and added to it later."});
  EXPECT_EQ(read_bytes(path), "{ not json");
  EXPECT_TRUE(testing::broken_files(folder.path()).empty());

  // From here the lock can be had, and the save does what the load had to put off.
  files.lock_fails = false;
  history.entries.push_back(Track{"New", "", "", "", "", "2024-06-02T00:00:00"});
  ASSERT_TRUE(history.save(files));
  ASSERT_EQ(testing::broken_files(folder.path()).size(), 1u);
  // Only the new song is in the new file; nothing is recovered from the damaged one.
  EXPECT_EQ(History::load(path).entries.size(), 1u);
  // The notice from the load was taken above, so the one left comes from the save.
  const std::vector<std::string> notices = history.take_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].starts_with("The history file was damaged; it was kept as ")) << notices[0];
}

// Locked at load, then freed: the songs of the file and the one found meanwhile all stay.
TEST(HistoryRescue, AFileLockedAtLoadThenFreedLosesNothing) {
  TempFolder folder;
  const auto path = folder / "sonarel-history.json";
  write_bytes(path, format_history(two_songs));
  FaultyFileStore files;
  // Stays on until switched off, so every retry fails as well.
  files.read_unreadable = true;
  History history = History::load(path, files);
  ASSERT_TRUE(history.entries.empty());
  ASSERT_EQ(history.take_notices(),
            std::vector<std::string>{
                "The history file could not be read: locked by another program. New songs are kept and added to it later."});
  const Track found{"New", "", "", "", "", "2024-06-02T00:00:00"};
  // Added while the file's own songs are still unknown; writing this list as it stands would lose
  // both of them.
  history.entries.push_back(found);

  files.calls.clear();
  EXPECT_FALSE(history.save(files)) << "still locked: the save fails rather than write over it";
  // Four attempts with waits that double between them, 100 + 200 + 400 = 700 ms in all, and no
  // write after the last. The lock is taken once, before the first read, and kept through the
  // waits.
  EXPECT_EQ(files.calls, (std::vector<std::string>{"lock sonarel-history.lock", "read sonarel-history.json",
                                                   "pause 100 ms", "read sonarel-history.json", "pause 200 ms",
                                                   "read sonarel-history.json", "pause 400 ms",
                                                   "read sonarel-history.json"}));
  EXPECT_EQ(read_bytes(path), format_history(two_songs));
  EXPECT_EQ(history.entries, std::vector<Track>{found}) << "held for the next save";

  // The same History object is saved again, now that the file can be read.
  files.read_unreadable = false;
  ASSERT_TRUE(history.save(files));
  // The song found meanwhile goes first and the file's songs follow in their own order.
  const std::vector<Track> everything{found, two_songs[0], two_songs[1]};
  EXPECT_EQ(History::load(path).entries, everything);
  // The joined list must be in memory too, or the next save could take the file's songs for
  // removed ones.
  EXPECT_EQ(history.entries, everything);
}

TEST(HistoryRescue, AMissingFileIsNotMovedNorRetried) {
  TempFolder folder;
  FaultyFileStore files;
  // The fault is on, yet it must not matter, because there is no file to be locked.
  files.read_unreadable = true;
  History history = History::load(folder / "sonarel-history.json", files);
  // One read and no pause: waiting can't help when the file does not exist, and each first start
  // would be slowed by it.
  EXPECT_EQ(files.calls, std::vector<std::string>{"read sonarel-history.json"});
  EXPECT_TRUE(history.notices.empty());
  // The save reads as well, and a missing file must not stop it from writing.
  ASSERT_TRUE(history.save(files));
  EXPECT_TRUE(testing::broken_files(folder.path()).empty());
}

// A damaged file whose move aside fails is never written over: each save tries again and
// writes nothing while it fails; then the file is kept and every song held is written.
TEST(HistoryRescue, ADamagedFileThatCouldNotBeMovedAsideIsNeverWrittenOver) {
  TempFolder folder;
  const auto path = folder / "sonarel-history.json";
  // A sound array with text after it counts as damaged as a whole; the record in front is not
  // taken over.
  const std::string damaged = "[{\"title\":\"a\"}] trailing";
  write_bytes(path, damaged);
  FaultyFileStore files;
  // One failure is used up by the load and one by each of the next two saves, so the third save is
  // the first that can move the file.
  files.rename_to_broken_failures = 3;
  History history = History::load(path, files);
  EXPECT_TRUE(history.entries.empty());
  EXPECT_TRUE(history.notices.empty()) << "nothing was moved";
  // Held through both failed saves, and written once the damaged file is out of the way.
  history.entries = two_songs;

  EXPECT_FALSE(history.save(files));
  EXPECT_FALSE(history.save(files));
  EXPECT_EQ(read_bytes(path), damaged);

  ASSERT_TRUE(history.save(files));
  const auto kept = testing::broken_files(folder.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_bytes(kept[0]), damaged);
  // Exactly one notice: the failed attempts add none, since they have no new place to report.
  EXPECT_EQ(history.take_notices(), std::vector<std::string>{set_aside_notice(kept[0])});
  EXPECT_EQ(History::load(path).entries, two_songs);
}

}  // namespace
}  // namespace sonarel::history
