/*
 * Checks which addresses count as web pages and what is opened for a track. is_web_url is tried on
 * complete strings, and url_to_open must return the track's own address when it is such a page and
 * otherwise fall back to a search made from artist and title.
 */
#include "ui/commands/web_url.h"

#include <gtest/gtest.h>

#include <string>

namespace sonarel::ui {
namespace {

TEST(IsWebUrl, AcceptsOnlyAbsoluteHttpAndHttpsUrls) {
  struct Case {
    std::string url;
    bool web;
  };
  const Case cases[] = {
      {"https://www.shazam.com/track/40333609/back-in-black", true},
      {"http://www.shazam.com/track/1", true},
      {"HTTPS://WWW.SHAZAM.COM/", true},
      {"HtTp://example.com", true},
      {"https://example.com:8443/a?b=c#d", true},
      {"https://caf\u00e9.example/", true},
      {"", false},
      {"https://", false},
      {"http://", false},
      {"https:///path", false},
      {"https:example.com", false},
      {"https:/example.com", false},
      {" https://example.com", false},
      {"https://example.com/a b", false},
      {"https://example.com/\"--flag", false},
      {"https://example.com/\t", false},
      {"ftp://example.com/file", false},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"FILE://server/share/x.exe", false},
      {"C:\\Windows\\System32\\calc.exe", false},
      {"calc.exe", false},
      {"\\\\server\\share\\run.bat", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.com", false},
      {"ms-settings:privacy", false},
      {"www.shazam.com/track/1", false},
      {"httpx://example.com", false},
      {"https:\\\\example.com", false},
      // White space beyond ASCII, C1 controls, bidirectional controls and broken UTF-8.
      {"https://example.com/a\u0085b", false},
      {"https://example.com/a\u00a0b", false},
      {"https://example.com/a\u2003b", false},
      {"https://example.com/a\u2028b", false},
      {"https://example.com/a\u3000b", false},
      {"https://example.com/\u0080", false},
      {"https://example.com/\u202egpj.exe", false},
      {"https://example.com/\u2066x\u2069", false},
      {"https://example.com/\u200f", false},
      {"https://example.com/\u061c", false},
      {"https://example.com/\xff", false},
      {"https://example.com/\xc0\xaf", false},         // overlong "/"
      {"https://example.com/\xed\xa0\x80", false},     // a surrogate
      {"https://example.com/\xe2\x80", false},         // cut short
      {"https://example.com/\u00e9\u4e2d", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_web_url(c.url), c.web) << c.url;
}

// An accepted address comes back unchanged, even with its scheme in capitals. An empty or refused
// one is not an error but leads to the search.
TEST(UrlToOpen, IsTheTracksPageOrElseTheVideoSearch) {
  history::Track track;
  track.artist = "AC/DC";
  track.title = "Back in Black";
  const std::string search = "https://www.youtube.com/results?search_query=AC%2FDC+Back+in+Black";
  struct Case {
    std::string url;
    std::string opened;
  };
  const Case cases[] = {
      {"https://www.shazam.com/track/1", "https://www.shazam.com/track/1"},
      {"HTTP://www.shazam.com/track/1", "HTTP://www.shazam.com/track/1"},
      {"", search},
      {"file:///C:/Windows/System32/calc.exe", search},
      {"C:\\Windows\\System32\\calc.exe", search},
      {"https://", search},
  };
  // Only the address changes between rows; artist and title stay, so the last four rows all expect
  // the same search.
  for (const Case& c : cases) {
    track.url = c.url;
    EXPECT_EQ(url_to_open(track), c.opened) << c.url;
  }
}

}  // namespace
}  // namespace sonarel::ui
