/*
 * Feeds randomly damaged history files to History::load and compares the result with the bytes
 * that were written. Each round picks a starting text, applies one to three small mutations drawn
 * from a seeded engine, writes the result to the same path and loads it. Whether the file is still
 * at that path afterwards decides which set of expectations applies.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "history/history.h"
#include "history/history_format.h"
#include "history_test_support.h"

namespace sonarel::history {
namespace {

using testing::file_exists;
using testing::read_bytes;
using testing::TempFolder;
using testing::write_bytes;

std::vector<std::string> valid_files() {
  const std::vector<Track> songs{
      {"Bohemian Rhapsody", "Queen", "A Night at the Opera", "1975", "https://www.shazam.com/track/1",
       "2024-06-01T18:05:09"},
      {"J\xC3\xB3ga", "Bj\xC3\xB6rk", "Homogenic", "1997", "", "2024-06-02T07:00:00"},
      {"Tab\there \"q\" \\", "", "", "", "", ""},
  };
  return {
      format_history(songs),
      format_history({songs[1]}),
      "[]",
      R"([{"title":"a","extra":{"n":[1,2,{"k":null}]},"artist":"b"},{"recognized_at":"x","title":"\u00e9"}])",
  };
}

enum class Mutation { flip, cut, duplicate };

std::string mutate(std::string bytes, std::mt19937& random) {
  // A cut can remove all of "[]"; without this return the next mutation would compute size() - 1
  // on an empty string and wrap round to a huge index.
  if (bytes.empty()) return bytes;
  auto position = [&](std::size_t limit) { return std::uniform_int_distribution<std::size_t>(0, limit)(random); };
  switch (static_cast<Mutation>(random() % 3)) {
    case Mutation::flip: {
      const std::size_t at = position(bytes.size() - 1);
      // Flips exactly one bit, so the byte is certain to change.
      bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
      break;
    }
    case Mutation::cut: {
      const std::size_t at = position(bytes.size() - 1);
      // Removes 1 to 17 bytes but never runs past the end: with 10 bytes and at = 7 the limit is
      // min(16, 2), so 1 to 3 bytes go.
      bytes.erase(at, 1 + position(std::min<std::size_t>(16, bytes.size() - at - 1)));
      break;
    }
    case Mutation::duplicate: {
      const std::size_t at = position(bytes.size() - 1);
      const std::size_t length = 1 + position(std::min<std::size_t>(16, bytes.size() - at - 1));
      bytes.insert(at, bytes.substr(at, length));
      break;
    }
  }
  return bytes;
}

// Damaged or not, loading never crashes, never loses the file's bytes, and whatever it
// loads it saves and loads again unchanged.
TEST(HistoryMutation, LoadingNeverCrashesAndAlwaysKeepsTheBytes) {
  TempFolder folder;
  const auto path = folder / "sonarel-history.json";
  const std::vector<std::string> files = valid_files();
  int damaged = 0, sound = 0;
  for (const unsigned seed : {1u, 2u, 3u, 20240601u}) {
    std::mt19937 random(seed);
    for (int round = 0; round < 100; ++round) {
      std::string bytes = files[random() % files.size()];
      const int mutations = 1 + static_cast<int>(random() % 3);
      for (int i = 0; i < mutations; ++i) bytes = mutate(bytes, random);
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " round " << round);

      // Files set aside in earlier rounds have to go first, or they would be counted in the checks
      // on broken below.
      for (const auto& kept : testing::broken_files(folder.path())) std::filesystem::remove(kept);
      write_bytes(path, bytes);
      History history = History::load(path);
      const auto broken = testing::broken_files(folder.path());
      if (file_exists(path)) {
        ++sound;
        EXPECT_TRUE(broken.empty());
        EXPECT_EQ(read_bytes(path), bytes);
        const auto expected = parse_history(bytes);
        ASSERT_TRUE(expected);
        EXPECT_EQ(history.entries, *expected);
        ASSERT_TRUE(history.save());
        EXPECT_EQ(History::load(path).entries, history.entries);
      } else {
        ++damaged;
        EXPECT_TRUE(history.entries.empty());
        ASSERT_EQ(broken.size(), 1u);
        EXPECT_EQ(read_bytes(broken[0]), bytes);
      }
    }
  }
  EXPECT_GT(damaged, 100);  // the loop did exercise both outcomes
  EXPECT_GT(sound, 10);
}

}  // namespace
}  // namespace sonarel::history
