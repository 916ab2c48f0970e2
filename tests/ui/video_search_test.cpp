/*
 * Checks how a track becomes a video search address. percent_encode turns single words into query
 * text byte by byte, while video_search_url first splits artist and title into words, encodes each
 * and joins them with plus signs.
 */
#include "ui/commands/video_search.h"

#include <gtest/gtest.h>

#include <string>

namespace sonarel::ui {
namespace {

TEST(PercentEncode, KeepsUnreservedBytesAndEncodesEveryOtherByteInUpperCaseHex) {
  struct Case {
    std::string word;
    std::string expected;
  };
  // Encoding goes by UTF-8 bytes, so é (C3 A9) gives two escapes. The last row passes its length
  // of 3 because the leading null byte would otherwise end the string at once.
  const Case cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"AC/DC", "AC%2FDC"},
      {"Caf\u00e9", "Caf%C3%A9"},
      {"R&B", "R%26B"},
      {"a+b", "a%2Bb"},
      {"100%", "100%25"},
      {"?=#", "%3F%3D%23"},
      {"\u2013", "%E2%80%93"},
      {std::string("\x00\x7f\xff", 3), "%00%7F%FF"},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_encode(c.word), c.expected) << c.word;
}

// White space and en dashes separate words and leave no empty ones, so "One – Two" gives One+Two.
// A joining plus cannot be confused with one inside a word, which becomes %2B.
TEST(VideoSearchUrl, IsTheSearchPageOfTheVideoSiteWithTheEncodedWordsJoinedByPlus) {
  struct Case {
    const char* name;
    std::string artist;
    std::string title;
    std::string query;
  };
  const Case cases[] = {
      {"slash", "AC/DC", "Back in Black", "AC%2FDC+Back+in+Black"},
      {"accent, no artist", "", "Caf\u00e9", "Caf%C3%A9"},
      {"en dash inside a title", "Artist", "Part\u2013Two", "Artist+Part+Two"},
      {"spaced en dash inside a title", "", "One \u2013 Two", "One+Two"},
      {"en dash inside an artist", "A\u2013B", "Song", "A+B+Song"},
      {"ampersand", "Simon & Garfunkel", "Mrs. Robinson", "Simon+%26+Garfunkel+Mrs.+Robinson"},
      {"tabs and line breaks", "A\tB", "C\nD\rE\vF\fG", "A+B+C+D+E+F+G"},
      {"runs of white space", "  A  ", "\t\tB \n ", "A+B"},
      {"no-break and other wide spaces", "A\u00a0B", "C\u2003D\u3000E\u202fF\u205fG\u1680H\u0085I",
       "A+B+C+D+E+F+G+H+I"},
      {"line and paragraph separators", "", "A\u2028B\u2029C\u200aD\u2000E", "A+B+C+D+E"},
      {"zero-width space is no white space", "", "A\u200bB", "A%E2%80%8BB"},
      {"em dash is no separator", "", "A\u2014B", "A%E2%80%94B"},
      {"empty artist and title", "", "", ""},
      {"white space only", " ", "\t", ""},
      {"empty title with artist", "Artist", "", "Artist"},
      {"invalid UTF-8 kept as bytes", "", "A\xff B", "A%FF+B"},
  };
  for (const Case& c : cases) {
    history::Track track;
    track.artist = c.artist;
    track.title = c.title;
    EXPECT_EQ(video_search_url(track), "https://www.youtube.com/results?search_query=" + c.query) << c.name;
  }
}

// The table above spells the host out, so changing kVideoSiteHost fails there while this test
// still passes.
TEST(VideoSearchUrl, UsesTheNamedHost) {
  history::Track track;
  track.title = "x";
  EXPECT_EQ(video_search_url(track), "https://" + std::string(kVideoSiteHost) + "/results?search_query=x");
}

}  // namespace
}  // namespace sonarel::ui
