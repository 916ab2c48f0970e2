/*
 * Pins the exact text the console prints, from single pieces up to whole runs. Tables feed
 * quote_text and elapsed_text one input per row, and outcome_text and console_line are compared
 * with complete strings. The run tests drive run_console_once with a FakeWorld and collect what
 * the writer receives in a vector. The times in those lines come from the fake clock, which a
 * lambda reads anew at each call.
 */
#include "console/console_format.h"

#include <gtest/gtest.h>

#include "console/console_mode.h"
#include "console/unicode_classes.h"
#include "listening/fake_world.h"

namespace sonarel::console {
namespace {

using namespace std::chrono_literals;
using recognition::Failed;
using recognition::Found;
using recognition::NoMatch;
using listening::kStillListening;

struct QuoteCase {
  std::string text;
  std::string quoted;
};

TEST(QuoteText, EscapesAsTheConsoleNotationWants) {
  // Raw literals show the expected backslashes as printed; rows that expect non-ASCII bytes need
  // ordinary literals, where \x works. The NUL row passes its length, 3 + 1 + 4 = 8, since a plain
  // C string would end at the NUL.
  const QuoteCase cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"tab\there", R"("tab\there")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"line\r\nbreak", R"("line\r\nbreak")"},
      {std::string("nul\0here", 8), R"("nul\0here")"},
      {"bell\x07", R"("bell\u{7}")"},
      {"esc\x1b[0m", R"("esc\u{1b}[0m")"},
      {"del\x7f", R"("del\u{7f}")"},
      {"it's", R"("it's")"},
      {"Beyonc\xC3\xA9 \xE2\x80\x93 Sigur R\xC3\xB3s", "\"Beyonc\xC3\xA9 \xE2\x80\x93 Sigur R\xC3\xB3s\""},
      {"\xE5\xA4\x9C\xE3\x81\xAB\xE9\xA7\x86\xE3\x81\x91\xE3\x82\x8B", "\"\xE5\xA4\x9C\xE3\x81\xAB\xE9\xA7\x86\xE3\x81\x91\xE3\x82\x8B\""},
      {"Still listening\xE2\x80\xA6", "\"Still listening\xE2\x80\xA6\""},
      {"e\xCC\x81", R"("e\u{301}")"},                          // combining acute accent
      {"\xCC\x81start", R"("\u{301}start")"},                  // combining mark first
      {"zero\xE2\x80\x8Bwidth", R"("zero\u{200b}width")"},     // Cf
      {"soft\xC2\xADhyphen", R"("soft\u{ad}hyphen")"},         // Cf
      {"nbsp\xC2\xA0space", R"("nbsp\u{a0}space")"},          // Zs other than U+0020
      {"line\xE2\x80\xA8sep", R"("line\u{2028}sep")"},        // Zl
      {"para\xE2\x80\xA9sep", R"("para\u{2029}sep")"},        // Zp
      {"private\xEE\x80\x80", R"("private\u{e000}")"},        // Co
      {"unassigned\xF0\xB0\x80\x80!", "\"unassigned\xF0\xB0\x80\x80!\""},  // U+30000 is assigned (CJK Ext G)
      {"unassigned\xF3\xA0\x80\x80", R"("unassigned\u{e0000}")"},           // Cn
      {"nonchar\xEF\xBF\xBF", R"("nonchar\u{ffff}")"},                      // Cn
      {"zwj\xE2\x80\x8D", R"("zwj\u{200d}")"},                              // Cf
      {"vs16\xEF\xB8\x8F", R"("vs16\u{fe0f}")"},                            // Grapheme_Extend
      {"emoji \xF0\x9F\x8E\xB5", "\"emoji \xF0\x9F\x8E\xB5\""},
      {"broken \xFF byte", "\"broken \xEF\xBF\xBD byte\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_text(c.text), c.quoted) << c.text;
}

TEST(UnicodeClasses, BoundariesOfTheTables) {
  EXPECT_FALSE(is_not_printable(U' '));
  EXPECT_FALSE(is_not_printable(U'~'));
  EXPECT_TRUE(is_not_printable(0x1F));
  EXPECT_TRUE(is_not_printable(0x3000));  // ideographic space
  EXPECT_TRUE(is_not_printable(0xD800));
  EXPECT_TRUE(is_not_printable(0x10FFFF));
  // One past the last Unicode code point: a value outside Unicode must still get an answer.
  EXPECT_TRUE(is_not_printable(0x110000));
  EXPECT_FALSE(is_not_printable(0x1F600));
  EXPECT_TRUE(is_grapheme_extend(0x300));
  EXPECT_TRUE(is_grapheme_extend(0x200C));  // ZWNJ is Grapheme_Extend
  EXPECT_TRUE(is_grapheme_extend(0xE01EF));
  EXPECT_FALSE(is_grapheme_extend(U'a'));
  EXPECT_FALSE(is_grapheme_extend(0x2FF));
}

TEST(OutcomeText, WritesTheDebugNotation) {
  EXPECT_EQ(outcome_text(NoMatch{}), "Ok(None)");
  EXPECT_EQ(outcome_text(Failed{"Could not reach Shazam. Check your internet connection."}),
            R"(Err("Could not reach Shazam. Check your internet connection."))");
  // Fields are given by position, in the order they are printed. The quotes and the tab show that
  // field text is escaped too.
  const history::Track track{"Take \"Five\"", "Dave Brubeck\tQuartet", "Time Out", "1959",
                             "https://www.shazam.com/track/1", "2024-05-06T07:08:09"};
  EXPECT_EQ(outcome_text(Found{track}),
            R"(Ok(Some(Track { title: "Take \"Five\"", artist: "Dave Brubeck\tQuartet", album: "Time Out", )"
            R"(year: "1959", url: "https://www.shazam.com/track/1", recognized_at: "2024-05-06T07:08:09" })))");
  EXPECT_EQ(outcome_text(Found{history::Track{}}),
            R"(Ok(Some(Track { title: "", artist: "", album: "", year: "", url: "", recognized_at: "" })))");
}

// Nanoseconds let a case sit one unit either side of a rounding boundary, as 4'149'999'999 and
// 4'150'000'001 do around 4.15.
struct ElapsedCase {
  std::chrono::nanoseconds elapsed;
  std::string text;
};

// Only a value that binary holds exactly can tie: 21.25 lies midway and goes to the even 21.2.
// 19.96 carries into the whole part and gives 20.0.
TEST(ElapsedText, OneDecimalRoundedToNearestTiesToEven) {
  const ElapsedCase cases[] = {
      {0ns, "0.0"},
      {4'100'000'000ns, "4.1"},
      {4'149'999'999ns, "4.1"},
      {4'150'000'001ns, "4.2"},
      {250'000'000ns, "0.2"},    // exactly 0.25: tie to even
      {750'000'000ns, "0.8"},    // exactly 0.75: tie to even
      {21'250'000'000ns, "21.2"},
      {21'350'000'000ns, "21.4"},  // 21.35 is a little above in binary
      {50'000'000ns, "0.1"},     // 0.05 is a little above in binary
      {1'250'000'000ns, "1.2"},
      {19'960'000'000ns, "20.0"},
      {123'456'000'000'000ns, "123456.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(elapsed_text(c.elapsed), c.text) << c.elapsed.count();
}

TEST(ConsoleLine, ElapsedThenTextThenLineFeed) {
  EXPECT_EQ(console_line(4'100'000'000ns, kStillListening), "4.1s Still listening\xE2\x80\xA6\n");
  // Counted in bytes: 15 for the ASCII part and 3 for the ellipsis in UTF-8.
  EXPECT_EQ(kStillListening.size(), 18u);
  EXPECT_EQ(console_line(21'300'000'000ns, outcome_text(NoMatch{})), "21.3s Ok(None)\n");
}

// The 300 ms request delays each line, so the first comes at 4.0 + 0.3 = 4.3 s and the other
// progress lines follow 3 s apart. The outcome comes one second after the sixth.
TEST(ConsoleRun, WritesSixProgressLinesAndTheOutcome) {
  listening::testing::FakeWorld world;
  world.request_duration = 300ms;
  std::vector<std::string> lines;
  // Starting an hour after the clock's epoch proves that the printed time counts from the start of
  // the run; a raw reading would give 3604.3s.
  const auto start = std::chrono::steady_clock::time_point{} + 1h;
  const int status = run_console_once(
      audio::SoundSource::microphone, world.environment(), [&] { return start + world.clock; }, [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(status, 0);
  const std::string progress = " Still listening\xE2\x80\xA6\n";
  EXPECT_EQ(lines, (std::vector<std::string>{"4.3s" + progress, "7.3s" + progress, "10.3s" + progress,
                                             "13.3s" + progress, "16.3s" + progress, "19.3s" + progress,
                                             "20.3s Ok(None)\n"}));
}

// Both runs return 0, so the printed line, not the status, tells a failed start from a found song.
TEST(ConsoleRun, StartFailureAndFirstFoundSongGiveOneLine) {
  listening::testing::FakeWorld failing;
  failing.start_failure = "no microphone found";
  std::vector<std::string> lines;
  const auto writer = [&](std::string_view line) { lines.emplace_back(line); };
  const auto now = [&] { return std::chrono::steady_clock::time_point{} + failing.clock; };
  EXPECT_EQ(run_console_once(audio::SoundSource::microphone, failing.environment(), now, writer), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"0.0s Err(\"Could not open the microphone: no microphone found.\")\n"}));

  listening::testing::FakeWorld found;
  // Answers every request with a song, so the first one ends the run before any progress line.
  found.answer = [](int) -> recognition::RecognitionOutcome { return Found{history::Track{"T", "A", "", "", "", ""}}; };
  // The writer appends to this same vector, so the failed run's line has to go first.
  lines.clear();
  EXPECT_EQ(run_console_once(audio::SoundSource::microphone, found.environment(), [&] { return std::chrono::steady_clock::time_point{} + found.clock; },
                             writer),
            0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "4.0s Ok(Some(Track { title: \"T\", artist: \"A\", album: \"\", year: \"\", url: \"\", recognized_at: \"\" }))\n");
}

}  // namespace
}  // namespace sonarel::console
