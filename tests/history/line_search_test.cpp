#include "history/line_search.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "history/list_lines.h"

namespace sonarel::history {
namespace {

TEST(FoldForSearch, MakesLettersSmallAndTakesAccentsOffAndKeepsTheRest) {
  struct Case {
    std::string text;
    std::string folded;
  };
  const Case cases[] = {
      {"", ""},
      {"AC/DC Back In Black 1980", "ac/dc back in black 1980"},
      {"\u00c0\u00c9\u00ce\u00d5\u00dc\u00dd\u00c7\u00d1", "aeiouycn"},              // ÀÉÎÕÜÝÇÑ
      {"\u00e0\u00e9\u00ee\u00f5\u00fc\u00fd\u00ff\u00e7\u00f1", "aeiouyycn"},        // àéîõüýÿçñ
      {"Stra\u00dfe", "strasse"},                                                      // ß
      {"\u00c6sir \u00e6", "aesir ae"},                                                // Æ æ
      {"\u0152uvre \u0153", "oeuvre oe"},                                              // Œ œ
      {"\u00d8resund \u00f8", "oresund o"},                                            // Ø ø
      {"\u00de\u00f0\u00d0", "thdd"},                                                  // Þ ð Ð
      {"\u0130stanbul \u0131", "istanbul i"},                                          // İ ı
      {"\u0141\u00f3d\u017a", "lodz"},                                                 // Łódź
      {"\u0160\u010de\u0159\u0177\u0178\u017f\u0132", "sceryysij"},                    // Ščeř ŷ Ÿ ſ Ĳ
      {"\u014a\u014b", "\u014b\u014b"},                                                // Ŋ ŋ: small, no ASCII form
      {"\u00d7\u00f7\u0138\u00b5", "\u00d7\u00f7\u0138\u00b5"},                        // × ÷ ĸ µ stay
      {"\u0391\u0392\u0393 \u03a9", "\u03b1\u03b2\u03b3 \u03c9"},                      // ΑΒΓ Ω
      {"\u0386\u0388\u0389\u038a\u038c\u038e\u038f", "\u03b1\u03b5\u03b7\u03b9\u03bf\u03c5\u03c9"},  // ΆΈΉΊΌΎΏ
      {"\u03ac\u03ad\u03ae\u03af\u03cc\u03cd\u03ce\u03ca\u03cb\u0390\u03b0",
       "\u03b1\u03b5\u03b7\u03b9\u03bf\u03c5\u03c9\u03b9\u03c5\u03b9\u03c5"},        // άέήίόύώϊϋΐΰ
      {"\u03c2\u03a3\u03c3", "\u03c3\u03c3\u03c3"},                                    // ς Σ σ
      {"\u0410\u0411\u0412\u042f \u0430", "\u0430\u0431\u0432\u044f \u0430"},          // АБВЯ а
      {"\u0401\u0451\u0402\u040f\u040d", "\u0435\u0435\u0452\u045f\u0438"},            // Ё ё Ђ Џ Ѝ
      {"\u0462\u0463\u04c1\u04c2\u04d0\u04c0", "\u0463\u0463\u04c2\u04c2\u04d1\u04cf"},  // Ѣ ѣ Ӂ ӂ Ӑ Ӏ
      {"Cafe\u0301 n\u0303", "cafe n"},                                                // combining accents
      {"\u6771\u4eac \U0001F3B5 \u2013 \u00a0", "\u6771\u4eac \U0001F3B5 \u2013 \u00a0"},  // other scripts stay
      // Bytes that are no well-formed UTF-8 pass as they are; what follows them still folds.
      {"Caf\xC3", "caf\xC3"},
      {"\xC3(A", "\xC3(a"},
      {"\xC3\xC3\xA9", "\xC3" "e"},
      {"\xFF\xFE" "ABC", "\xFF\xFE" "abc"},
      {"\xE2\x80", "\xE2\x80"},
      {"\xA9\xC3\x89", "\xA9" "e"},
  };
  std::string reused = "left over from before";
  for (const Case& c : cases) {
    EXPECT_EQ(fold_for_search(c.text), c.folded) << c.text;
    fold_for_search(c.text, reused);
    EXPECT_EQ(reused, c.folded) << c.text;
  }
}

TEST(SearchWords, SplitsAtWhiteSpaceFoldsAndPutsTheLongestFirst) {
  struct Case {
    std::string query;
    std::vector<std::string> folded;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {" \t\r\n\u00a0\u3000", {}},
      {"\u0301", {}},  // an accent alone is no word
      {"Deja", {"deja"}},
      {"  D\u00e9j\u00e0   VU\t", {"deja", "vu"}},
      {"a bb ccc", {"ccc", "bb", "a"}},
      {"x\u00a0y\u3000z", {"x", "y", "z"}},
      {"01 Jun 2024", {"2024", "jun", "01"}},
      {"\xFF \xC3", {"\xFF", "\xC3"}},
  };
  for (const Case& c : cases) {
    const SearchWords words = search_words(c.query);
    EXPECT_EQ(words.folded, c.folded) << c.query;
    EXPECT_EQ(words.empty(), c.folded.empty()) << c.query;
  }
}

TEST(LineHolds, EveryWordInTheListLineWhateverItsCaseAccentsAndOrder) {
  const Track deja_vu{"D\u00e9j\u00e0 Vu", "Beyonc\u00e9", "B'Day", "2006", "https://example.com/1",
                      "2024-06-01T18:05:09"};
  const Track cyrillic{"\u041b\u044e\u0431\u043e\u0432\u044c", "\u041a\u0438\u043d\u043e", "\u0401\u043b\u043a\u0430",
                       "", "", ""};  // Любовь, Кино, Ёлка
  const Track greek{"\u0391\u03b3\u03ac\u03c0\u03b7", "\u03a3\u03c9\u03ba\u03c1\u03ac\u03c4\u03b7\u03c2", "", "", "",
                    ""};  // Αγάπη, Σωκράτης
  const Track others{"Stra\u00dfe \u6771\u4eac", "\u0141\u00f3d\u017a Caf\u00e9", "", "", "", ""};
  const Track decomposed{"Cafe\u0301", "", "", "", "", ""};
  const Track malformed{"Caf\xC3", "\xFF\xFE" "ABC", "", "", "", ""};
  struct Case {
    const Track* track;
    std::string query;
    bool holds;
  };
  const Case cases[] = {
      {&deja_vu, "deja vu", true},
      {&deja_vu, "vu deja", true},
      {&deja_vu, "BEYONCE", true},
      {&deja_vu, "Beyonc\u00e9 D\u00c9J\u00c0", true},
      {&deja_vu, "beyonce b'day", true},
      {&deja_vu, "01 Jun 2024", true},
      {&deja_vu, "jun 2024 18:05", true},
      {&deja_vu, "(2006)", true},
      {&deja_vu, "2006", true},
      {&deja_vu, "vu,", true},
      {&deja_vu, "beyonc\u00e9 \u2013 d\u00e9j\u00e0", true},  // the dash between artist and title
      {&deja_vu, "example.com", false},  // the address is not on the line
      {&deja_vu, "2007", false},
      {&deja_vu, "deja halo", false},
      {&deja_vu, "03 Jun", false},
      {&deja_vu, "", false},
      {&deja_vu, "  \t ", false},
      {&cyrillic, "\u043b\u044e\u0431\u043e\u0432\u044c", true},  // любовь
      {&cyrillic, "\u041b\u042e\u0411\u041e\u0412\u042c \u041a\u0418\u041d\u041e", true},  // ЛЮБОВЬ КИНО
      {&cyrillic, "\u0435\u043b\u043a\u0430", true},  // елка
      {&cyrillic, "\u0401\u041b\u041a\u0410", true},  // ЁЛКА
      {&cyrillic, "\u043b\u0443\u043d\u0430", false},  // луна
      {&greek, "\u0391\u0393\u0391\u03a0\u0397", true},  // ΑΓΑΠΗ
      {&greek, "\u03b1\u03b3\u03b1\u03c0\u03b7", true},  // αγαπη
      {&greek, "\u03c3\u03c9\u03ba\u03c1\u03b1\u03c4\u03b7\u03c3", true},  // σωκρατησ
      {&greek, "\u03a3\u03a9\u039a\u03a1\u0391\u03a4\u0397\u03a3", true},  // ΣΩΚΡΑΤΗΣ
      {&greek, "\u03ad\u03c1\u03c9\u03c2", false},  // έρως
      {&others, "STRASSE", true},
      {&others, "stra\u00dfe", true},
      {&others, "lodz cafe", true},
      {&others, "\u4eac", true},
      {&others, "\u6771\u4eac \u00c7AF\u00c9", true},
      {&others, "\u5927\u962a", false},
      {&decomposed, "caf\u00e9", true},
      {&decomposed, "CAFE", true},
      {&malformed, "caf", true},
      {&malformed, "abc", true},
      {&malformed, "\xFF", true},
      {&malformed, "caf\u00e9", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(line_holds(display_line(*c.track), search_words(c.query)), c.holds)
        << display_line(*c.track) << " / " << c.query;
  }
}

TEST(FindTrack, ScansFromTheStartItselfTowardsOlderOrNewerWithoutWrapping) {
  const auto song = [](const char* artist, const char* title) { return Track{title, artist, "", "", "", ""}; };
  const std::vector<Track> entries = {song("Alpha", "Red"),   song("Beta", "Blue"),    song("Gamma", "Red"),
                                      song("Delta", "Green"), song("Epsilon", "Red"), song("Zeta", "Blue")};
  using enum SearchDirection;
  struct Case {
    std::string query;
    std::size_t start;
    SearchDirection direction;
    std::optional<std::size_t> found;
  };
  const Case cases[] = {
      {"red", 0, older, 0},  // the start itself
      {"red", 1, older, 2},
      {"red", 3, older, 4},
      {"red", 5, older, std::nullopt},  // none older
      {"red", 4, newer, 4},
      {"red", 3, newer, 2},
      {"red", 1, newer, 0},
      {"red", 0, newer, 0},
      {"blue", 5, older, 5},  // the last index
      {"blue", 5, newer, 5},
      {"blue", 4, older, 5},
      {"blue", 2, newer, 1},
      {"blue", 0, newer, std::nullopt},  // none newer
      {"blue", 6, older, std::nullopt},  // past the end
      {"blue", 6, newer, std::nullopt},
      {"red gamma", 0, older, 2},
      {"purple", 0, older, std::nullopt},
      {"purple", 5, newer, std::nullopt},
      {"", 0, older, std::nullopt},
      {" ", 5, newer, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_track(entries, search_words(c.query), c.start, c.direction), c.found)
        << c.query << " from " << c.start << (c.direction == older ? " older" : " newer");
  }
  EXPECT_EQ(find_track({}, search_words("red"), 0, older), std::nullopt);
  EXPECT_EQ(find_track({}, search_words("red"), 0, newer), std::nullopt);
}

}  // namespace
}  // namespace sonarel::history
