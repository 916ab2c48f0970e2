/*
 * Checks the JSON text of the history in both directions, format_history for writing and
 * parse_history for reading, and the UTF-8 repair that keeps written files readable. known_history
 * is compared with a stored fixture each way, so writer and reader can't drift together without
 * notice. The table from read_cases serves twice: first on strings in memory, then through
 * History::load on real files, where damage also means that the file is moved aside.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/history_format.h"
#include "platform/utf8.h"
#include "history_test_support.h"

namespace sonarel::history {
namespace {

using testing::fixture;

// Has to match known_history.json record for record. It mixes quotes, backslashes, control
// characters, several scripts and empty fields, so one comparison covers most of what the writer
// must escape or leave alone.
std::vector<Track> known_history() {
  return {
      {"Bohemian Rhapsody", "Queen", "A Night at the Opera", "1975",
       "https://www.shazam.com/track/1/bohemian-rhapsody", "2024-06-01T18:05:09"},
      {"F\xC3\xBCr Elise \"live\"", "Ludwig van Beethoven", "Back\\slash\tTab", "", "", "2025-03-01T09:05:03"},
      {"Line\nbreak\r\b\f\x01\x1f/", "Sigur R\xC3\xB3s \xE2\x99\xAB \xE6\x9D\xB1\xE4\xBA\xAC", "", "", "", ""},
      {"Unknown title", "", "", "", "", "2024-06-01T18:05:09"},
  };
}

TEST(HistoryFormat, WritesTheKnownHistoryByteForByte) {
  // Comparing bytes rather than parsed values also fixes spacing, member order and the form of
  // each escape.
  EXPECT_EQ(format_history(known_history()), fixture("known_history.json"));
}

TEST(HistoryFormat, WritesAnEmptyHistoryAsTwoBrackets) { EXPECT_EQ(format_history({}), "[]"); }

TEST(HistoryFormat, WritesOneRecordAsShown) {
  // Each level is indented by two spaces, the members follow Track's order, empty ones are written
  // too, and no line feed follows the last bracket.
  const std::string expected =
      "[\n  {\n    \"title\": \"Unknown title\",\n    \"artist\": \"\",\n    \"album\": \"\",\n"
      "    \"year\": \"\",\n    \"url\": \"\",\n    \"recognized_at\": \"2024-06-01T18:05:09\"\n  }\n]";
  EXPECT_EQ(format_history({{"Unknown title", "", "", "", "", "2024-06-01T18:05:09"}}), expected);
}

TEST(HistoryFormat, EscapesEveryControlCharacter) {
  std::string controls;
  // Runs through the 32 characters from 0x00 to 0x1F.
  for (char c = 0; c < 0x20; ++c) controls.push_back(c);
  const std::string written = format_history({{controls, "", "", "", "", ""}});
  EXPECT_NE(written.find("\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r"
                         "\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019"
                         "\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f\""),
            std::string::npos)
      << written;
}

TEST(HistoryFormat, RoundTripsAnyText) {
  std::string every_byte_text;
  // All 128 ASCII characters, NUL first; push_back keeps the NUL, where a plain literal would end
  // at it.
  for (int c = 0; c < 0x80; ++c) every_byte_text.push_back(static_cast<char>(c));
  const std::vector<Track> entries{
      {every_byte_text, "\xF0\x9F\x8E\xB5 \xE2\x80\x93", "\\\"\\", "1999", "u", "2024-02-29T23:59:59"},
      {"", "", "", "", "", ""},
  };
  const auto read = parse_history(format_history(entries));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, entries);
  // Writing what was read gives the same bytes, so repeated saves don't change the file.
  EXPECT_EQ(format_history(*read), format_history(entries));
}

TEST(HistoryFormat, ReplacesBytesThatAreNotUtf8SoTheFileStaysReadable) {
  // The reader refuses bytes that are not UTF-8, so a writer that passed them on would make a file
  // that counts as damaged at the next load.
  const std::vector<Track> entries{{"bad \xFF\xC3 end", "\xED\xA0\x80", "", "", "", ""}};
  const auto read = parse_history(format_history(entries));
  ASSERT_TRUE(read) << read.error();
  // One mark for each bad byte: 0xFF can't occur in UTF-8, and 0xC3 needs a second byte but is
  // followed by a space.
  EXPECT_EQ((*read)[0].title, "bad \xEF\xBF\xBD\xEF\xBF\xBD end");
  // The three bytes would encode the surrogate U+D800, which UTF-8 does not allow, so each of them
  // is replaced.
  EXPECT_EQ((*read)[0].artist, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, ReplacesEveryMalformedSequence) {
  struct Case {
    std::string text;
    std::string valid;
  };
  // Each byte of a malformed sequence gives its own U+FFFD, and sound text around it stays. F4 90
  // 80 80 would be U+110000, just past the last code point, and gives four marks.
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xE2\x80\x93\xF0\x9F\x8E\xB5", "\xC3\xA9\xE2\x80\x93\xF0\x9F\x8E\xB5"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"a\xE2\x80", "a\xEF\xBF\xBD\xEF\xBF\xBD"},                   // cut short
      {"\x80z", "\xEF\xBF\xBDz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::valid_utf8(c.text), c.valid);
    // The check and the repair have to agree: text is valid exactly when the repair leaves it
    // unchanged.
    EXPECT_EQ(platform::is_valid_utf8(c.text), c.text == c.valid);
  }
}

// One input for the reader and the result expected of it, used both in memory and on disk.
struct ReadCase {
  const char* name;
  // A std::string, because some cases hold a NUL in the middle.
  std::string bytes;
  bool damaged;
  // Empty in every damaged case, since a bad record spoils the whole file and no part of it is
  // kept.
  std::vector<Track> entries;
};

// The literals with a NUL end in the s suffix, which keeps their full length; without it the text
// would stop at the NUL and the case would test something else.
std::vector<ReadCase> read_cases() {
  using namespace std::string_literals;
  const Track only_a{"a", "", "", "", "", ""};
  // A record needs a title, and the six known members must be strings and appear at most once,
  // even if the repeated values are equal. Other members may hold anything and may repeat; a title
  // nested inside one does not count. The case with 100000 nested arrays asks the reader to skip
  // such a value without running out of stack. A byte-order mark is accepted, but zero bytes,
  // comments and text after the array are damage.
  return {
      {"zero bytes", "", true, {}},
      {"only whitespace", " \n\t\r ", true, {}},
      {"empty array", "[]", false, {}},
      {"empty array with whitespace", " \r\n\t[ \n ]\r\n \t", false, {}},
      {"only title", R"([{"title":"a"}])", false, {only_a}},
      {"all six in another order",
       "[ {\"recognized_at\" :\"t\",\t\"url\":\"u\",\r\n\"year\":\"y\",\"album\":\"al\",\"artist\":\"ar\","
       "\"title\":\"ti\"} ]",
       false,
       {{"ti", "ar", "al", "y", "u", "t"}}},
      {"records in file order", R"([{"title":"1"},{"title":"2"},{"title":"3"}])", false,
       {{"1", "", "", "", "", ""}, {"2", "", "", "", "", ""}, {"3", "", "", "", "", ""}}},
      {"extra member holding a number", R"([{"title":"a","rating":5}])", false, {only_a}},
      {"extra members of every kind",
       R"([{"x":null,"title":"a","y":[1,{"title":2,"title":[]}],"z":{"artist":{"q":[[]]}},"w":true,"v":-1.5e3}])",
       false,
       {only_a}},
      {"extra member twice", R"([{"title":"a","x":1,"x":"2"}])", false, {only_a}},
      {"year as a number", R"([{"title":"a","year":1999}])", true, {}},
      {"title as null", R"([{"title":null}])", true, {}},
      {"artist as an object", R"([{"title":"a","artist":{}}])", true, {}},
      {"url as an array", R"([{"title":"a","url":["x"]}])", true, {}},
      {"recognized_at as a boolean", R"([{"title":"a","recognized_at":false}])", true, {}},
      {"record without title among sound ones", R"([{"title":"a"},{"artist":"b"},{"title":"c"}])", true, {}},
      {"empty record", R"([{}])", true, {}},
      {"duplicate title", R"([{"title":"a","title":"a"}])", true, {}},
      {"duplicate recognized_at", R"([{"title":"a","recognized_at":"","recognized_at":""}])", true, {}},
      {"trailing garbage", R"([{"title":"a"}] x)", true, {}},
      {"second document", "[] []", true, {}},
      {"trailing comma", R"([{"title":"a"},])", true, {}},
      {"truncated", R"([{"title":"a"})", true, {}},
      {"document is an object", R"({"title":"a"})", true, {}},
      {"document is a string", R"("a")", true, {}},
      {"record is a number", "[1]", true, {}},
      {"record is an array", "[[]]", true, {}},
      {"not JSON at all", "hello", true, {}},
      {"comment", "[] // note", true, {}},
      {"byte-order mark before the array", "\xEF\xBB\xBF[{\"title\":\"a\"}]", false, {only_a}},
      {"non-ASCII as UTF-8 and as escapes",
       "[{\"title\":\"Bj\xC3\xB6rk \\u00e9 \\ud83c\\udfb5\",\"artist\":\"\xE6\x9D\xB1\xE4\xBA\xAC\"}]",
       false,
       {{"Bj\xC3\xB6rk \xC3\xA9 \xF0\x9F\x8E\xB5", "\xE6\x9D\xB1\xE4\xBA\xAC", "", "", "", ""}}},
      {"escaped control characters", R"([{"title":"\u0000\u0001\n\t\"\\\/"}])", false,
       {{std::string("\0\x01\n\t\"\\/", 7), "", "", "", "", ""}}},
      {"raw control character in a string", "[{\"title\":\"a\x01\"}]", true, {}},
      {"raw line feed in a string", "[{\"title\":\"a\nb\"}]", true, {}},
      {"bytes that are not UTF-8", "[{\"title\":\"a\xFF\"}]", true, {}},
      {"lone surrogate escape", R"([{"title":"\ud800"}])", true, {}},
      {"NUL after the document", "[{\"title\":\"T\"}]\0this is not JSON {{{"s, true, {}},
      {"NUL between records", "[{\"title\":\"a\"},\0{\"title\":\"b\"}]"s, true, {}},
      {"raw NUL in a string", "[{\"title\":\"a\0\"}]"s, true, {}},
      {"deeply nested extra member", "[{\"title\":\"a\",\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}]",
       false, {only_a}},
  };
}

TEST(HistoryFormat, ReadsTheTableOfFiles) {
  for (const ReadCase& c : read_cases()) {
    SCOPED_TRACE(c.name);
    const auto read = parse_history(c.bytes);
    EXPECT_EQ(!read.has_value(), c.damaged);
    // A damaged case has no value to look at, so the entries are compared only after a successful
    // read.
    if (read) {
      EXPECT_EQ(*read, c.entries);
    }
  }
}

TEST(HistoryFormat, ReadsWhatItWrites) {
  // Starts from the stored bytes rather than from the writer's output, so a mistake shared by
  // writer and reader would still show.
  const auto read = parse_history(fixture("known_history.json"));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, known_history());
}

// The same table through the files on disk: damaged files are moved aside with their bytes.
TEST(HistoryLoad, LoadsOrMovesAsideTheTableOfFiles) {
  for (const ReadCase& c : read_cases()) {
    SCOPED_TRACE(c.name);
    testing::TempFolder folder;
    const auto path = folder / "sonarel-history.json";
    testing::write_bytes(path, c.bytes);
    const History history = History::load(path);
    // The path stays the same even after the file was moved aside, so a later save writes a new
    // file there.
    EXPECT_EQ(history.path, path);
    // Fits both kinds of case, because a damaged file loads as an empty list.
    EXPECT_EQ(history.entries, c.entries);
    const auto broken = testing::broken_files(folder.path());
    if (c.damaged) {
      EXPECT_FALSE(testing::file_exists(path));
      ASSERT_EQ(broken.size(), 1u);
      EXPECT_EQ(testing::read_bytes(broken[0]), c.bytes);
      EXPECT_EQ(history.notices.size(), 1u);
    } else {
      // A sound file is not rewritten by the load, even when its spacing, member order or extra
      // members differ from what the writer would produce.
      EXPECT_EQ(testing::read_bytes(path), c.bytes);
      EXPECT_TRUE(broken.empty());
      EXPECT_TRUE(history.notices.empty());
    }
  }
}

}  // namespace
}  // namespace sonarel::history
