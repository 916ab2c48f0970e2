#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "history/history.h"
#include "history/history_format.h"
#include "history_test_support.h"

namespace sonarel::history {
namespace {

using testing::file_exists;
using testing::read_bytes;
using testing::TempFolder;
using testing::u8path;
using testing::write_bytes;

const std::vector<Track> older_songs{{"Older", "Band", "", "", "", "2020-01-02T03:04:05"}};
const std::vector<Track> newer_songs{{"Newer", "Band", "", "", "", "2024-01-02T03:04:05"}};

// A program folder and an APPDATA folder, both with non-ASCII names.
struct Machine {
  TempFolder root;
  std::filesystem::path program = root / "Programme \xC3\xA9\xE2\x99\xAB";
  std::filesystem::path appdata = root / "J\xC3\xBCrgen \xE6\x9D\xB1/AppData/Roaming";
  std::filesystem::path older = appdata / "sonarel" / "history.json";
  std::filesystem::path beside_program = program / "sonarel-history.json";

  Machine() {
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(older.parent_path());
  }
  HistoryEnvironment environment() const {
    return {std::nullopt, path_to_utf8(appdata), path_to_utf8(program / "sonarel.exe")};
  }
};

TEST(HistoryLocation, FollowsTheRules) {
  struct Case {
    const char* name;
    HistoryEnvironment environment;
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {"variable taken unchanged", {"relative/h.json", "C:/AppData", "C:/Program/sonarel.exe"}, u8path("relative/h.json")},
      {"variable with non-ASCII", {"D:/M\xC3\xBCsik/\xE6\xAD\x8C.json", std::nullopt, ""},
       u8path("D:/M\xC3\xBCsik/\xE6\xAD\x8C.json")},
      {"beside the executable", {std::nullopt, std::nullopt, "/opt/sonarel/sonarel.exe"},
       u8path("/opt/sonarel/sonarel-history.json")},
      {"empty variable counts as unset", {"", std::nullopt, "/opt/sonarel/sonarel.exe"},
       u8path("/opt/sonarel/sonarel-history.json")},
      {"executable unknown", {std::nullopt, std::nullopt, ""}, u8path("sonarel-history.json")},
      {"executable without a folder", {std::nullopt, std::nullopt, "sonarel.exe"}, u8path("sonarel-history.json")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(history_location(c.environment), c.expected);
  }
}

TEST(HistoryLocation, OpensTheFileBesideTheExecutable) {
  Machine machine;
  write_bytes(machine.beside_program, format_history(newer_songs));
  const History history = History::open(machine.environment());
  EXPECT_EQ(history.path, machine.beside_program);
  EXPECT_EQ(history.entries, newer_songs);
}

TEST(HistoryLocation, CopiesTheOlderFileOnceAndLeavesItInPlace) {
  Machine machine;
  write_bytes(machine.older, format_history(older_songs));
  History history = History::open(machine.environment());
  EXPECT_EQ(history.entries, older_songs);
  EXPECT_EQ(read_bytes(machine.beside_program), format_history(older_songs));
  EXPECT_EQ(read_bytes(machine.older), format_history(older_songs));

  // The next start uses the copy, whatever the older file holds by then.
  history.entries = newer_songs;
  ASSERT_TRUE(history.save());
  write_bytes(machine.older, format_history(older_songs) + " ");
  EXPECT_EQ(History::open(machine.environment()).entries, newer_songs);
  EXPECT_EQ(read_bytes(machine.older), format_history(older_songs) + " ");
}

TEST(HistoryLocation, MakesNoCopyWhenTheFileExists) {
  Machine machine;
  write_bytes(machine.older, format_history(older_songs));
  write_bytes(machine.beside_program, "[]");
  EXPECT_TRUE(History::open(machine.environment()).entries.empty());
  EXPECT_EQ(read_bytes(machine.beside_program), "[]");
}

TEST(HistoryLocation, MakesNoCopyWithoutAppdataOrWithTheVariableSet) {
  Machine machine;
  write_bytes(machine.older, format_history(older_songs));
  HistoryEnvironment no_appdata = machine.environment();
  no_appdata.appdata.reset();
  EXPECT_TRUE(History::open(no_appdata).entries.empty());
  HistoryEnvironment empty_appdata = machine.environment();
  empty_appdata.appdata = "";
  EXPECT_TRUE(History::open(empty_appdata).entries.empty());
  EXPECT_FALSE(file_exists(machine.beside_program));

  HistoryEnvironment moved = machine.environment();
  moved.sonarel_history = path_to_utf8(machine.root / "elsewhere.json");
  EXPECT_TRUE(History::open(moved).entries.empty());
  EXPECT_FALSE(file_exists(machine.root / "elsewhere.json"));
}

TEST(HistoryLocation, ADamagedCopyIsSetAsideAndTheOlderFileStays) {
  Machine machine;
  write_bytes(machine.older, "[{");
  EXPECT_TRUE(History::open(machine.environment()).entries.empty());
  EXPECT_EQ(read_bytes(machine.program / "sonarel-history.broken.json"), "[{");
  EXPECT_EQ(read_bytes(machine.older), "[{");
}

TEST(HistoryLocation, NoFileAnywhereCreatesNothingUntilTheFirstSave) {
  Machine machine;
  History history = History::open(machine.environment());
  EXPECT_TRUE(history.entries.empty());
  EXPECT_TRUE(std::filesystem::is_empty(machine.program));
  history.entries = newer_songs;
  ASSERT_TRUE(history.save());
  EXPECT_EQ(read_bytes(machine.beside_program), format_history(newer_songs));
}

TEST(HistoryLocation, TheVariableMayPointIntoAMissingFolder) {
  Machine machine;
  HistoryEnvironment environment = machine.environment();
  const auto path = machine.root / "missing \xC3\xB8/folder/mine.json";
  environment.sonarel_history = path_to_utf8(path);
  History history = History::open(environment);
  EXPECT_EQ(history.path, path);
  EXPECT_TRUE(history.entries.empty());
  EXPECT_FALSE(file_exists(path.parent_path()));
  history.entries = newer_songs;
  ASSERT_TRUE(history.save());
  EXPECT_EQ(read_bytes(path), format_history(newer_songs));
}

}  // namespace
}  // namespace sonarel::history
