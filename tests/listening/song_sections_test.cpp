#include "listening/song_sections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonarel::listening {
namespace {

std::vector<double> places(const SongSections& sections, const std::string& song) {
  const auto of = sections.of(song);
  return {of.begin(), of.end()};
}

TEST(SongSections, KeepsEachSongsPlacesTheNewestOfThem) {
  SongSections sections;
  EXPECT_TRUE(sections.of("one").empty());
  sections.add("one", 100);
  sections.add("two", 50);
  sections.add("one", 140);
  EXPECT_EQ(places(sections, "one"), (std::vector<double>{100, 140}));
  EXPECT_EQ(places(sections, "two"), (std::vector<double>{50}));
  for (std::size_t i = 0; i < SongSections::kPerSong; ++i) sections.add("one", 200.0 + static_cast<double>(i));
  const auto one = places(sections, "one");
  ASSERT_EQ(one.size(), SongSections::kPerSong);
  EXPECT_EQ(one.front(), 200.0);  // 100 and 140 went first
}

TEST(SongSections, ForgetsTheSongThatShowedASectionLongestAgo) {
  SongSections sections;
  for (std::size_t i = 0; i < SongSections::kSongsKept; ++i) sections.add("song " + std::to_string(i), 60);
  sections.add("song 0", 90);  // shown again: the newest now
  sections.add("one more", 60);
  EXPECT_EQ(sections.songs(), SongSections::kSongsKept);
  EXPECT_EQ(places(sections, "song 0"), (std::vector<double>{60, 90}));
  EXPECT_TRUE(sections.of("song 1").empty());
  EXPECT_FALSE(sections.of("song 2").empty());
  EXPECT_FALSE(sections.of("one more").empty());
}

TEST(SongSections, AChangeIsAtASectionWithinItsReach) {
  const std::vector<double> at{100, 140};
  struct Case {
    double into;
    bool at_one;
  };
  for (const Case c : {Case{96.99, false}, Case{97, true}, Case{103, true}, Case{103.01, false}, Case{141, true},
                       Case{120, false}}) {
    SCOPED_TRACE(c.into);
    EXPECT_EQ(at_section(at, c.into, 3.0), c.at_one);
  }
  EXPECT_FALSE(at_section({}, 100, 3.0));
}

}  // namespace
}  // namespace sonarel::listening
