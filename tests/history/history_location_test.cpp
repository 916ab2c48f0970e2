/*
 * Checks where the song history is stored and what opening it does to files already on the disk. A
 * table first feeds environments to the pure path choice. The remaining tests build a throwaway
 * machine, put bytes in the possible places, open the history through its environment and compare
 * both the entries and the raw bytes left behind. Opening, saving and reading for an export are
 * kept apart, since each may touch the disk to a different degree. The tests share no state,
 * because each machine has its own temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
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

// The two lists differ in title and time, so comparing entries or bytes shows which file a history
// was taken from.
const std::vector<Track> older_songs{{"Older", "Band", "", "", "", "2020-01-02T03:04:05"}};
const std::vector<Track> newer_songs{{"Newer", "Band", "", "", "", "2024-01-02T03:04:05"}};

// A program folder and an APPDATA folder, both with non-ASCII names.
struct Machine {
  // Must stay the first member: the paths below are built from it, and members are initialised in
  // the order they are declared.
  TempFolder root;
  std::filesystem::path program = root / "Programme \xC3\xA9\xE2\x99\xAB";
  std::filesystem::path appdata = root / "J\xC3\xBCrgen \xE6\x9D\xB1/AppData/Roaming";
  std::filesystem::path older = appdata / "sonarel" / "history.json";
  std::filesystem::path beside_program = program / "sonarel-history.json";

  // Makes the two folders but no file in them, so a test adds just the files its case needs.
  // Member initialisers run before this body, including those written below it.
  Machine() {
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(older.parent_path());
  }
  // Not created by the constructor. The installed edition's tests can therefore tell whether
  // opening or saving made the folder.
  std::filesystem::path roaming = root / "Roaming \xC3\xA9";
  std::filesystem::path installed = roaming / "sonarel" / "sonarel-history.json";

  // The portable edition unless told otherwise; the installed one has the roaming folder.
  HistoryEnvironment environment(bool portable = true) const {
    // The order is the variable, APPDATA, the executable, the roaming folder and the edition. The
    // variable starts unset, and a test that needs it changes the returned copy. The executable is
    // just a path here; no such file is written.
    return {std::nullopt, path_to_utf8(appdata), path_to_utf8(program / "sonarel.exe"), path_to_utf8(roaming),
            portable};
  }
};

TEST(HistoryLocation, FollowsTheRules) {
  struct Case {
    const char* name;
    HistoryEnvironment environment;
    std::filesystem::path expected;
  };
  const std::string exe = "/opt/sonarel/sonarel.exe";
  const std::string roaming = "/home/j/Roaming";
  // The braces follow the order of HistoryEnvironment: variable, APPDATA, executable, roaming
  // folder, portable. For example, {"", "C:/AppData", exe, roaming, false} has an empty variable,
  // which is passed over, and is not portable, so the roaming folder gives
  // /home/j/Roaming/sonarel/sonarel-history.json. With the roaming folder and APPDATA both
  // missing, the installed edition falls back to the executable's folder, and with no such folder
  // the portable one uses a bare file name.
  const Case cases[] = {
      // The variable wins over both editions.
      {"variable, portable", {"relative/h.json", "C:/AppData", exe, roaming, true}, u8path("relative/h.json")},
      {"variable, installed", {"relative/h.json", "C:/AppData", exe, roaming, false}, u8path("relative/h.json")},
      {"variable with non-ASCII", {"D:/M\xC3\xBCsik/\xE6\xAD\x8C.json", std::nullopt, ""},
       u8path("D:/M\xC3\xBCsik/\xE6\xAD\x8C.json")},
      // The marker keeps the history beside the program.
      {"portable", {std::nullopt, "C:/AppData", exe, roaming, true}, u8path("/opt/sonarel/sonarel-history.json")},
      {"portable, empty variable counts as unset", {"", "C:/AppData", exe, roaming, true},
       u8path("/opt/sonarel/sonarel-history.json")},
      {"portable, executable unknown", {std::nullopt, std::nullopt, "", std::nullopt, true},
       u8path("sonarel-history.json")},
      {"portable, executable without a folder", {std::nullopt, std::nullopt, "sonarel.exe", std::nullopt, true},
       u8path("sonarel-history.json")},
      // Without it, the roaming application data; APPDATA when the system names none.
      {"installed", {std::nullopt, "C:/AppData", exe, roaming, false},
       u8path("/home/j/Roaming/sonarel/sonarel-history.json")},
      {"installed, empty variable counts as unset", {"", "C:/AppData", exe, roaming, false},
       u8path("/home/j/Roaming/sonarel/sonarel-history.json")},
      {"installed, no known folder", {std::nullopt, "C:/AppData", exe, std::nullopt, false},
       u8path("C:/AppData/sonarel/sonarel-history.json")},
      {"installed, neither", {std::nullopt, std::nullopt, exe, std::nullopt, false},
       u8path("/opt/sonarel/sonarel-history.json")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These paths need not exist, as the choice is made from the environment's values alone.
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
  // Nothing lies beside the program yet, so this open takes the songs from the older file and
  // writes the copy by itself, without a save.
  History history = History::open(machine.environment());
  EXPECT_EQ(history.entries, older_songs);
  // Compares bytes and not parsed songs, so even a change in formatting would show, in the copy
  // and in the source.
  EXPECT_EQ(read_bytes(machine.beside_program), format_history(older_songs));
  EXPECT_EQ(read_bytes(machine.older), format_history(older_songs));

  // The next start uses the copy, whatever the older file holds by then.
  history.entries = newer_songs;
  ASSERT_TRUE(history.save());
  // The extra space keeps the JSON valid but makes the older file's bytes differ from the first
  // copy. Another import would bring back the older songs, and a rewrite of the older file would
  // lose the space.
  write_bytes(machine.older, format_history(older_songs) + " ");
  EXPECT_EQ(History::open(machine.environment()).entries, newer_songs);
  EXPECT_EQ(read_bytes(machine.older), format_history(older_songs) + " ");
}

TEST(HistoryLocation, MakesNoCopyWhenTheFileExists) {
  Machine machine;
  write_bytes(machine.older, format_history(older_songs));
  // An empty list is a valid history, for instance after the user cleared it. Treating it like a
  // missing file would bring back songs from the older place.
  write_bytes(machine.beside_program, "[]");
  EXPECT_TRUE(History::open(machine.environment()).entries.empty());
  EXPECT_EQ(read_bytes(machine.beside_program), "[]");
}

TEST(HistoryLocation, MakesNoCopyWithoutAppdataOrWithTheVariableSet) {
  Machine machine;
  write_bytes(machine.older, format_history(older_songs));
  HistoryEnvironment no_appdata = machine.environment();
  // An unset APPDATA and an empty one must behave alike: there is no older place to look in,
  // although the older file does exist on this machine.
  no_appdata.appdata.reset();
  EXPECT_TRUE(History::open(no_appdata).entries.empty());
  HistoryEnvironment empty_appdata = machine.environment();
  empty_appdata.appdata = "";
  EXPECT_TRUE(History::open(empty_appdata).entries.empty());
  // Checked after both opens, so neither of them may have left even an empty file.
  EXPECT_FALSE(file_exists(machine.beside_program));

  HistoryEnvironment moved = machine.environment();
  // APPDATA is still set here and the older file is still there, so the variable alone is what
  // prevents the copy.
  moved.sonarel_history = path_to_utf8(machine.root / "elsewhere.json");
  EXPECT_TRUE(History::open(moved).entries.empty());
  EXPECT_FALSE(file_exists(machine.root / "elsewhere.json"));
}

TEST(HistoryLocation, ADamagedCopyIsSetAsideAndTheOlderFileStays) {
  Machine machine;
  // JSON cut off after its first brackets, which cannot be parsed.
  write_bytes(machine.older, "[{");
  EXPECT_TRUE(History::open(machine.environment()).entries.empty());
  // The damaged bytes must turn up under a broken name in the program's folder, not in the older
  // one. This shows that it is the copy that was set aside, while the older file keeps its name
  // and content.
  const auto kept = testing::broken_files(machine.program);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_bytes(kept[0]), "[{");
  EXPECT_EQ(read_bytes(machine.older), "[{");
}

// Reading for an export never changes a file: a damaged file stays, an earlier location is
// read in place, and nothing is created but the lock's own file, which every reader and
// writer shares.
TEST(HistoryLocation, ReadingOnlyTouchesNothing) {
  struct Case {
    const char* name;
    const char* beside_program;  // nullptr: no file there
    const char* older;           // nullptr: no file there
    // An empty list and nullopt mean different things: no file at all is a successful read of no
    // songs, while a damaged file is an error.
    std::optional<std::vector<Track>> expected;  // nullopt: an error
  };
  // These strings must outlive the table, which keeps bare pointers into them.
  const std::string newer = format_history(newer_songs);
  const std::string older = format_history(older_songs);
  // In the damaged case a good older file is present too. The read must still report the damage
  // and not quietly answer with the older songs.
  const Case cases[] = {
      {"the file", newer.c_str(), older.c_str(), newer_songs},
      {"an earlier location only", nullptr, older.c_str(), older_songs},
      {"no file anywhere", nullptr, nullptr, std::vector<Track>{}},
      {"a damaged file", "[{", older.c_str(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each case, so files from one row cannot reach the next.
    Machine machine;
    if (c.beside_program != nullptr) write_bytes(machine.beside_program, c.beside_program);
    if (c.older != nullptr) write_bytes(machine.older, c.older);
    const auto listing = [](const std::filesystem::path& folder) {
      auto names = testing::folder_listing(folder);
      // Lock files are left out of the comparison because reading may create one; any other new,
      // changed or missing entry still makes the listings differ.
      std::erase_if(names, [](const auto& entry) { return entry.first.ends_with(".lock"); });
      return names;
    };
    // Taken after the set-up and before the read, so the comparison covers what the read does and
    // nothing else.
    const auto before_program = listing(machine.program);
    const auto before_older = listing(machine.older.parent_path());
    const auto songs = History::read_only(machine.environment(), system_file_store());
    if (c.expected) {
      // Stops here on failure, because the next line dereferences the result.
      ASSERT_TRUE(songs) << songs.error();
      EXPECT_EQ(*songs, *c.expected);
    } else {
      ASSERT_FALSE(songs);
      EXPECT_NE(songs.error().find("is damaged"), std::string::npos) << songs.error();
    }
    EXPECT_EQ(listing(machine.program), before_program);
    EXPECT_EQ(listing(machine.older.parent_path()), before_older);
  }
}

TEST(HistoryLocation, NoFileAnywhereCreatesNothingUntilTheFirstSave) {
  Machine machine;
  History history = History::open(machine.environment());
  EXPECT_TRUE(history.entries.empty());
  // Opening must leave the folder entirely empty, so not even a lock file may remain when there
  // was nothing to read.
  EXPECT_TRUE(std::filesystem::is_empty(machine.program));
  history.entries = newer_songs;
  ASSERT_TRUE(history.save());
  EXPECT_EQ(read_bytes(machine.beside_program), format_history(newer_songs));
}

TEST(HistoryLocation, TheMarkerIsAFileBesideTheExecutable) {
  Machine machine;
  const std::string exe = path_to_utf8(machine.program / "sonarel.exe");
  EXPECT_FALSE(portable_marker_beside(exe, system_file_store()));
  // A folder with the marker's name must not count, so testing for mere existence would not be
  // enough. It has to be removed again before a file of that name can be written.
  std::filesystem::create_directory(machine.program / "portable.txt");
  EXPECT_FALSE(portable_marker_beside(exe, system_file_store())) << "a folder of that name";
  std::filesystem::remove(machine.program / "portable.txt");
  // An empty file is enough: its presence decides, not its content.
  write_bytes(machine.program / "portable.txt", "");
  EXPECT_TRUE(portable_marker_beside(exe, system_file_store()));
  // With an unknown executable there is no folder to look in, so the answer is no even while the
  // marker lies in this machine's program folder.
  EXPECT_FALSE(portable_marker_beside("", system_file_store()));
}

// The installed edition starts with nothing on the disk, creates its folder at the first
// save, and takes over a history that an earlier copy kept beside the program (before
// there was a marker) or in the older place.
TEST(HistoryLocation, TheInstalledEditionKeepsItsHistoryInTheRoamingFolder) {
  {
    Machine machine;
    History history = History::open(machine.environment(false));
    EXPECT_EQ(history.path, machine.installed);
    // The path is already settled, but its folder must not appear before something is saved.
    EXPECT_FALSE(file_exists(machine.installed.parent_path()));
    history.entries = newer_songs;
    ASSERT_TRUE(history.save());
    EXPECT_EQ(read_bytes(machine.installed), format_history(newer_songs));
    // The installed edition leaves nothing beside the program, not even a lock file.
    EXPECT_TRUE(std::filesystem::is_empty(machine.program));
  }
  {
    Machine machine;
    // With both earlier places filled, the file beside the program wins over the one under
    // APPDATA. The different songs show which was taken.
    write_bytes(machine.beside_program, format_history(newer_songs));
    write_bytes(machine.older, format_history(older_songs));
    EXPECT_EQ(History::open(machine.environment(false)).entries, newer_songs);
    EXPECT_EQ(read_bytes(machine.installed), format_history(newer_songs));
    // The source stays as it was: taking over a history is a copy, not a move.
    EXPECT_EQ(read_bytes(machine.beside_program), format_history(newer_songs));
  }
  {
    Machine machine;
    // With nothing beside the program, the search goes on to the older place.
    write_bytes(machine.older, format_history(older_songs));
    EXPECT_EQ(History::open(machine.environment(false)).entries, older_songs);
    EXPECT_EQ(read_bytes(machine.installed), format_history(older_songs));
  }
}

TEST(HistoryLocation, TheVariableMayPointIntoAMissingFolder) {
  Machine machine;
  HistoryEnvironment environment = machine.environment();
  // Two levels are missing, so the save has to create the whole chain of folders and not just the
  // last one.
  const auto path = machine.root / "missing \xC3\xB8/folder/mine.json";
  environment.sonarel_history = path_to_utf8(path);
  History history = History::open(environment);
  EXPECT_EQ(history.path, path);
  EXPECT_TRUE(history.entries.empty());
  // Opening alone must not create the folders; the save below does.
  EXPECT_FALSE(file_exists(path.parent_path()));
  history.entries = newer_songs;
  ASSERT_TRUE(history.save());
  EXPECT_EQ(read_bytes(path), format_history(newer_songs));
}

}  // namespace
}  // namespace sonarel::history
