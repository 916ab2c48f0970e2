/*
 * Checks the text that about_text builds around the path of the history file, and the conversion
 * of its line breaks to CRLF. The first three tests split the text into lines and look for fixed
 * opening lines, phrases, the path and the key names at the start of a line. The last one runs
 * with_crlf_line_breaks on small strings and then on the whole text, which the first test requires
 * to hold no carriage return beforehand.
 */
#include "ui/dialogs/about_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "version.h"

namespace sonarel::ui {
namespace {

// The bytes C3 BC are the UTF-8 form of one letter outside ASCII, so the path has to come through
// about_text byte for byte.
constexpr const char* kHistoryFile = "C:\\Users\\J\xC3\xBCrgen\\AppData\\Roaming\\sonarel\\sonarel-history.json";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(AboutText, NamesProgramVersionAuthorsAndWhatIsSentWhere) {
  const std::vector<std::string> lines = lines_of(about_text(kHistoryFile));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "sonarel " SONAREL_VERSION);
  EXPECT_EQ(lines[1], "sonarel developers, 2026");
  const std::string text = about_text(kHistoryFile);
  EXPECT_NE(text.find("microphone"), std::string::npos);
  EXPECT_NE(text.find("signature"), std::string::npos);
  EXPECT_NE(text.find("not the recording"), std::string::npos);
  EXPECT_NE(text.find("HTTPS"), std::string::npos);
  EXPECT_NE(text.find("Shazam"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(AboutText, NamesTheHistoryFileOnALineOfItsOwn) {
  const std::vector<std::string> lines = lines_of(about_text(kHistoryFile));
  const auto at = std::find(lines.begin(), lines.end(), kHistoryFile);
  ASSERT_NE(at, lines.end());
  // The text opens with the program's name, so the path is not the first line and stepping back
  // stays inside the vector.
  EXPECT_EQ(*(at - 1), "Your song history is kept in this file:");
}

TEST(AboutText, ListsEveryKeyOnALineOfItsOwn) {
  const std::vector<std::string> lines = lines_of(about_text(kHistoryFile));
  const char* keys[] = {"F5:", "Shift+F5:", "Ctrl+Alt+F5:", "Ctrl+Alt+Shift+F5:", "Ctrl+O:", "Ctrl+E:", "Ctrl+F:", "F3, Shift+F3:", "Ctrl+comma:", "Esc:", "F1:", "Enter:",
                        "Ctrl+Y:", "Ctrl+C:", "Ctrl+Shift+C:", "Delete:",
                        "Context menu key or Shift+F10:"};
  for (const char* key : keys) {
    int found = 0;
    // The prefix includes the colon and must begin the line, so "Shift+F5:" does not count for
    // "F5:". A key listed twice fails just like a missing one.
    for (const std::string& line : lines) found += line.starts_with(key) ? 1 : 0;
    EXPECT_EQ(found, 1) << key;
  }
}

TEST(WithCrlfLineBreaks, PutsACarriageReturnBeforeEveryLineFeed) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"one", "one"},
      {"a\nb", "a\r\nb"},
      {"\n\n", "\r\n\r\n"},
      {"end\n", "end\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(with_crlf_line_breaks(c.text), c.expected) << c.text;
  const std::string shown = with_crlf_line_breaks(about_text(kHistoryFile));
  // A doubled carriage return would mean that a line break already in CRLF form had been converted
  // once more.
  EXPECT_EQ(shown.find("\r\r"), std::string::npos);
  for (std::size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at + 1))
    EXPECT_EQ(shown[at - 1], '\r');
}

}  // namespace
}  // namespace sonarel::ui
