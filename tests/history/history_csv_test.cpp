/*
 * Feeds lists of Track values to format_history_csv and compares the whole text, byte for byte,
 * with the mark, the header and one CRLF-ended line per entry. The table covers the characters
 * that force quotes, texts that need none and bytes outside ASCII. Nothing here touches the disk.
 */
#include "history/history_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonarel::history {
namespace {

// The UTF-8 byte-order mark comes once, before the header.
const std::string kStart = "\xEF\xBB\xBF" "recognized_at,artist,title,album,year,url\r\n";

// Only the title varies, so a case shows one field's quoting; the empty album, year and url after
// it give the ",,," at the end.
Track titled(std::string title) { return Track{std::move(title), "Artist", "", "", "", "2024-06-01T18:05:09"}; }

TEST(HistoryCsv, StartsWithTheMarkAndHeaderAndQuotesAsRfc4180) {
  struct Case {
    const char* name;
    std::vector<Track> entries;
    std::string lines;  // after the mark and the header
  };
  // Entries are given in Track's order, title first, while the lines begin with the time and the
  // artist. An inner quote is doubled and the field wrapped: 12" Mix becomes "12"" Mix". Literals
  // such as "\xFF" "b" are split because b is a hex digit and would be read as part of the escape.
  const Case cases[] = {
      {"no songs: the mark and the header alone", {}, ""},
      {"plain, in column order",
       {{"Song", "Artist", "Album", "2019", "https://www.shazam.com/track/2", "2024-06-01T18:05:09"}},
       "2024-06-01T18:05:09,Artist,Song,Album,2019,https://www.shazam.com/track/2\r\n"},
      {"comma", {titled("Hello, Goodbye")}, "2024-06-01T18:05:09,Artist,\"Hello, Goodbye\",,,\r\n"},
      {"quote inside", {titled("12\" Mix")}, "2024-06-01T18:05:09,Artist,\"12\"\" Mix\",,,\r\n"},
      {"quotes around", {titled("\"Heroes\"")}, "2024-06-01T18:05:09,Artist,\"\"\"Heroes\"\"\",,,\r\n"},
      {"CR", {titled("a\rb")}, "2024-06-01T18:05:09,Artist,\"a\rb\",,,\r\n"},
      {"LF", {titled("a\nb")}, "2024-06-01T18:05:09,Artist,\"a\nb\",,,\r\n"},
      {"CRLF", {titled("a\r\nb")}, "2024-06-01T18:05:09,Artist,\"a\r\nb\",,,\r\n"},
      {"leading and trailing spaces kept", {titled("  padded  ")}, "2024-06-01T18:05:09,Artist,  padded  ,,,\r\n"},
      {"a tab and a semicolon need no quotes", {titled("a\tb;c")}, "2024-06-01T18:05:09,Artist,a\tb;c,,,\r\n"},
      {"empty fields", {{"", "", "", "", "", ""}}, ",,,,,\r\n"},
      {"non-ASCII UTF-8 kept as is",
       {{"\xE6\xAD\x8C", "Caf\xC3\xA9 \xE2\x80\x93 \xC3\x87" "a", "\xF0\x9F\x8E\xB5", "", "", "2024-06-01T18:05:09"}},
       "2024-06-01T18:05:09,Caf\xC3\xA9 \xE2\x80\x93 \xC3\x87" "a,\xE6\xAD\x8C,\xF0\x9F\x8E\xB5,,\r\n"},
      {"a stray byte becomes U+FFFD", {titled("a\xFF" "b")}, "2024-06-01T18:05:09,Artist,a\xEF\xBF\xBD" "b,,,\r\n"},
      {"every field quoted alike",
       {{"t,", "a\"", "b\n", "1,9", "https://x.test/?a=1,2", "2024-06-01T18:05:09"}},
       "2024-06-01T18:05:09,\"a\"\"\",\"t,\",\"b\n\",\"1,9\",\"https://x.test/?a=1,2\"\r\n"},
      {"the entries' order, newest first",
       {{"New", "B", "", "", "", "2024-06-02T08:00:00"}, {"Old", "A", "", "", "", "2024-06-01T08:00:00"}},
       "2024-06-02T08:00:00,B,New,,,\r\n2024-06-01T08:00:00,A,Old,,,\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_history_csv(c.entries), kStart + c.lines);
  }
}

}  // namespace
}  // namespace sonarel::history
