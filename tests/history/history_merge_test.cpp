/*
 * Checks that several copies of one history can be saved to the same file without losing additions
 * or undoing deletions. The merge is a three-way one: the songs in memory, the songs in the file,
 * and those this copy has seen before, which tell an addition from a deletion. A table tests the
 * merge by itself; the later tests run it through loading, saving and refreshing with two
 * histories on one path. The rest covers the lock and files that are unreadable, missing or
 * damaged when a save begins.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "history/file_names.h"
#include "history/history.h"
#include "history/history_format.h"
#include "history/history_merge.h"
#include "history_test_support.h"

namespace sonarel::history {
namespace {

using testing::read_bytes;
using testing::TempFolder;
using testing::write_bytes;

// The artist is the same throughout, so title and time alone tell the songs apart.
Track song(const char* title, const char* at) { return {title, "Band", "", "", "", at}; }

// One hour apart, a being the oldest. Lists run from newest to oldest, so {c, b, a} is in the
// expected order.
const Track a = song("A", "2026-01-01T10:00:00");
const Track b = song("B", "2026-01-01T11:00:00");
const Track c = song("C", "2026-01-01T12:00:00");
const Track d = song("D", "2026-01-01T13:00:00");

// Reduces songs to titles, which keeps expected lists short and failures readable. The order is
// kept, so comparing titles also checks the sorting.
std::vector<std::string> titles(const std::vector<Track>& tracks) {
  std::vector<std::string> out;
  for (const Track& track : tracks) out.push_back(track.title);
  return out;
}

// Builds the record of seen songs through remember, so the table can give plain lists.
SeenTracks seen_of(const std::vector<Track>& tracks) {
  SeenTracks seen;
  remember(seen, tracks);
  return seen;
}

TEST(HistoryMerge, KeepsEveryAdditionAndEveryDeletion) {
  struct Case {
    const char* name;
    // Here ours is what this copy holds, in_file is what the disk holds, and seen is what this
    // copy knew at its last contact with the file.
    std::vector<Track> ours;
    std::vector<Track> in_file;
    std::vector<Track> seen;
    std::vector<std::string> expected;
  };
  // A song missing on one side was deleted there if it had been seen, and added on the other side
  // if not. Take ours {c, b, a}, the file {a} and seen {b, a}: b was seen and is gone from the
  // file, so another process deleted it; c was never seen, so it is new here. The result is C, A.
  // With nothing seen, no absence can count as a deletion, which gives the union.
  const Case cases[] = {
      {"nothing changed elsewhere", {c, b, a}, {b, a}, {b, a}, {"C", "B", "A"}},
      {"another added one, in time order", {c, a}, {d, b, a}, {a}, {"D", "C", "B", "A"}},
      {"both added one", {c, b}, {d, b}, {b}, {"D", "C", "B"}},
      {"we deleted one it still has", {a}, {b, a}, {b, a}, {"A"}},
      {"another deleted one we still have", {c, b, a}, {a}, {b, a}, {"C", "A"}},
      {"we cleared", {}, {b, a}, {b, a}, {}},
      {"we cleared, another added one since", {}, {c, b, a}, {b, a}, {"C"}},
      {"another cleared, we added one", {c, b, a}, {}, {b, a}, {"C"}},
      {"nothing seen yet: the union", {c, a}, {b, a}, {}, {"C", "B", "A"}},
      {"a song twice in the file comes once", {}, {b, b}, {}, {"B"}},
      {"same title at another time is another song", {song("A", "2026-01-02T00:00:00")}, {a}, {},
       {"A", "A"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(titles(merge_histories(k.ours, k.in_file, seen_of(k.seen))), k.expected);
  }
}

// Two sonarels on one file, each saving its own copy as a window and a console run do.
struct TwoSonarels {
  TempFolder folder;
  std::filesystem::path path = folder / "sonarel-history.json";
  History first;
  History second;

  explicit TwoSonarels(const std::vector<Track>& at_start) {
    write_bytes(path, format_history(at_start));
    // Both load before either changes anything, so each has seen the same starting songs.
    first = History::load(path);
    second = History::load(path);
  }
  // Loads from the disk on each call, so it does not depend on what either history holds in
  // memory.
  std::vector<std::string> in_file() const { return titles(History::load(path).entries); }
};

TEST(HistoryMerge, TwoProcessesSavingOneFileLoseNothing) {
  TwoSonarels two({a});
  two.first.entries.insert(two.first.entries.begin(), b);
  ASSERT_TRUE(two.first.save());
  // The second still holds just a and has never seen b. Its save finds b in the file, takes it for
  // another's addition and keeps it.
  two.second.entries.insert(two.second.entries.begin(), c);
  ASSERT_TRUE(two.second.save());
  EXPECT_EQ(two.in_file(), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(titles(two.second.entries), two.in_file()) << "the saver shows what it wrote";

  // The first picks up what the second added without writing.
  EXPECT_TRUE(two.first.refresh());
  EXPECT_EQ(titles(two.first.entries), two.in_file());
  EXPECT_FALSE(two.first.refresh());
}

TEST(HistoryMerge, ADeletionOrAClearingIsNotUndoneByAnotherSave) {
  {
    TwoSonarels two({b, a});
    two.first.entries.erase(two.first.entries.begin());  // B
    ASSERT_TRUE(two.first.save());
    // The second still has b in memory when it saves. Since b was seen and is now missing from the
    // file, writing it back would undo the first one's deletion.
    two.second.entries.insert(two.second.entries.begin(), c);
    ASSERT_TRUE(two.second.save());
    EXPECT_EQ(two.in_file(), (std::vector<std::string>{"C", "A"}));
  }
  {
    TwoSonarels two({b, a});
    two.first.entries.clear();
    ASSERT_TRUE(two.first.save());
    // The file now holds an empty list that can be read, so the clearing counts as a deletion of
    // both songs and c alone is left.
    two.second.entries.insert(two.second.entries.begin(), c);
    ASSERT_TRUE(two.second.save());
    EXPECT_EQ(two.in_file(), std::vector<std::string>{"C"});
    EXPECT_TRUE(two.first.refresh());
    EXPECT_EQ(titles(two.first.entries), std::vector<std::string>{"C"});
  }
  {
    // Deleted here, then a refresh: the song still in the file is not brought back.
    TwoSonarels two({b, a});
    two.first.entries.erase(two.first.entries.begin());
    // False, because b is in the file but was seen and deleted here, so the entries stay as they
    // are.
    EXPECT_FALSE(two.first.refresh());
    EXPECT_EQ(titles(two.first.entries), std::vector<std::string>{"A"});
  }
}

TEST(HistoryMerge, ASaveWaitsForTheLockAndGivesUpWhenItIsKept) {
  TwoSonarels two({a});
  // The same path is locked twice in one process, so the lock must also exclude a second holder
  // within it.
  const auto lock_path = with_extension(two.path, "lock");
  auto held = system_file_store().lock_exclusive(lock_path, std::chrono::milliseconds(0));
  ASSERT_TRUE(held) << held.error();
  // Waits up to 60 ms and then returns an error instead of blocking for ever.
  auto second = system_file_store().lock_exclusive(lock_path, std::chrono::milliseconds(60));
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().find("another sonarel"), std::string::npos) << second.error();
  // Gives up the lock. The next attempt has no waiting time, so it succeeds only if the release
  // took effect at once.
  held->reset();
  auto after = system_file_store().lock_exclusive(lock_path, std::chrono::milliseconds(0));
  EXPECT_TRUE(after) << "released with its holder";
}

TEST(HistoryMerge, AFileThatCannotBeReadFailsTheSaveAndIsNotWrittenOver) {
  TwoSonarels two({b, a});
  testing::FaultyFileStore files;
  // The file is there but cannot be read. Its songs are then unknown, and writing without them
  // could lose what another process added.
  files.read_unreadable = true;
  two.first.entries.insert(two.first.entries.begin(), c);
  EXPECT_FALSE(two.first.save(files));
  EXPECT_EQ(two.in_file(), (std::vector<std::string>{"B", "A"}));
  // The failed save leaves the new song in memory, so the same save works once the file can be
  // read.
  EXPECT_EQ(titles(two.first.entries), (std::vector<std::string>{"C", "B", "A"}));
  ASSERT_TRUE(two.first.save());
  EXPECT_EQ(two.in_file(), (std::vector<std::string>{"C", "B", "A"}));
}

// What happened to a file that is missing or damaged is unknown: a save then writes every
// song it holds, never only the new ones. Deletions by others come only from a file read.
TEST(HistoryMerge, AMissingOrDamagedFileAtSavingDropsNothing) {
  struct Case {
    const char* name;
    bool damaged;  // else moved away (a sync tool, the user)
  };
  for (const Case k : {Case{"moved away", false}, Case{"damaged", true}}) {
    SCOPED_TRACE(k.name);
    TwoSonarels two({b, a});
    if (k.damaged) {
      write_bytes(two.path, "[{");
    } else {
      std::filesystem::rename(two.path, two.folder / "moved.json");
    }
    two.first.entries.insert(two.first.entries.begin(), c);
    ASSERT_TRUE(two.first.save());
    // Both a and b had been seen and cannot be found in the file now. By the ordinary merge rule
    // they would count as deleted, so this case must not go through it with an empty list.
    EXPECT_EQ(two.in_file(), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(titles(two.first.entries), two.in_file());
    const auto kept = testing::broken_files(two.folder.path());
    if (k.damaged) {
      ASSERT_EQ(kept.size(), 1u);
      // The damaged bytes are kept under another name before the new file takes their place, and
      // the user gets one notice about it.
      EXPECT_EQ(read_bytes(kept[0]), "[{");
      EXPECT_EQ(two.first.take_notices().size(), 1u);
    } else {
      EXPECT_TRUE(kept.empty());
      EXPECT_TRUE(two.first.take_notices().empty());
    }
    // The other sonarel's next save still sees the file it knows and keeps its own songs.
    two.second.entries.insert(two.second.entries.begin(), d);
    ASSERT_TRUE(two.second.save());
    EXPECT_EQ(two.in_file(), (std::vector<std::string>{"D", "C", "B", "A"}));
  }
}

// The damaged file's row of the table: a damaged file says nothing about deletions.
TEST(HistoryMerge, ADamagedFileNeverCountsAsEveryoneDeleted) {
  TempFolder folder;
  const auto path = folder / "sonarel-history.json";
  write_bytes(path, format_history({b, a}));
  History history = History::load(path);
  history.entries.erase(history.entries.begin());  // B deleted here
  write_bytes(path, "not json");
  ASSERT_TRUE(history.save());
  // The deletion made here still holds, while a, which was not deleted, survives although the file
  // could not confirm it.
  EXPECT_EQ(titles(History::load(path).entries), std::vector<std::string>{"A"});
}

}  // namespace
}  // namespace sonarel::history
