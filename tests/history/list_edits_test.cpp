#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/list_edits.h"

namespace sonarel::history {
namespace {

// One song per letter; "a2" is song a with another album, which is another line.
std::vector<Track> songs(const std::string& letters) {
  std::vector<Track> tracks;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    if (letters[i] == '2') {
      tracks.back().album = "Other album";
      continue;
    }
    tracks.push_back({std::string(1, letters[i]), "Band", "", "", "", "2026-01-01T10:00:00"});
  }
  return tracks;
}

std::vector<Track> applied(std::vector<Track> list, const std::vector<ListEdit>& edits,
                           const std::vector<Track>& wanted) {
  for (const ListEdit& edit : edits) {
    const auto at = list.begin() + static_cast<std::ptrdiff_t>(edit.position);
    if (edit.kind == ListEdit::Kind::insert) {
      list.insert(at, wanted.at(edit.position));
    } else {
      list.erase(at);
    }
  }
  return list;
}

TEST(ListEdits, TurnTheShownListIntoTheWantedOneWithFewEdits) {
  struct Case {
    const char* what;
    std::string shown;
    std::string wanted;
    std::size_t edits;
  };
  const Case cases[] = {
      {"nothing changed", "abcde", "abcde", 0},
      {"a song found", "abcde", "xabcde", 1},
      {"songs another sonarel saved, between ours", "abcde", "axbcyde", 2},
      {"the first deleted", "abcde", "bcde", 1},
      {"one in the middle deleted", "abcde", "abde", 1},
      {"the last deleted", "abcde", "abcd", 1},
      {"one deleted, one added elsewhere", "abcde", "xabde", 2},
      {"a song changed in place", "abcde", "abc2de", 2},
      {"into an empty list", "", "abc", 3},
      {"everything gone", "abc", "", 3},
      {"two swapped", "abcde", "bacde", 2},
      {"the same song twice", "aab", "ab", 1},
      {"reversed", "abcd", "dcba", 6},
  };
  for (const Case& c : cases) {
    const std::vector<Track> shown = songs(c.shown);
    const std::vector<Track> wanted = songs(c.wanted);
    const auto edits = list_edits(shown, wanted, 100);
    ASSERT_TRUE(edits.has_value()) << c.what;
    EXPECT_EQ(applied(shown, *edits, wanted), wanted) << c.what;
    EXPECT_EQ(edits->size(), c.edits) << c.what;
  }
}

TEST(ListEdits, MoreEditsThanAllowedGiveNone) {
  const std::vector<Track> shown = songs("abcdef");
  // Three removals: allowed at three, not at two.
  EXPECT_TRUE(list_edits(shown, songs("abc"), 3).has_value());
  EXPECT_FALSE(list_edits(shown, songs("abc"), 2).has_value());
  EXPECT_FALSE(list_edits(shown, {}, 5).has_value());
  EXPECT_TRUE(list_edits(shown, shown, 0).has_value());
}

}  // namespace
}  // namespace sonarel::history
