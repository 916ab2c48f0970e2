/*
 * Checks the two texts built for a song: the short label and the full line with album, year and
 * date. A table pairs songs with both expected strings, including songs with missing fields and
 * times that do not parse. A second test runs through the twelve months under the environment's
 * locale, since the month names must stay English.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "history/list_lines.h"
#include "history/timestamp.h"

namespace sonarel::history {
namespace {

// A macro, so that it joins with neighbouring string literals at compile time. The literal's end
// also stops the last hex escape from taking in following characters.
#define EN_DASH "\xE2\x80\x93"

struct LineCase {
  Track track;
  const char* label;
  const char* line;
};

// The label is artist, dash and title, or the title alone when the artist is empty; an empty title
// keeps the dash. The line adds ", album", then " (year)", then the date, leaving out what is
// empty. So Song by Artist with year 2019 and no album gives "(2019)" straight after the label. A
// time counts only in the exact form of the first row and as a real date: 29 February passes in
// 2024 but not in 2023, and a trailing Z, a fraction or a leading space drops the date. Seconds
// are not shown.
const LineCase line_cases[] = {
    {{"Song", "Artist", "", "", "", "2024-06-01T18:05:09"}, "Artist " EN_DASH " Song",
     "Artist " EN_DASH " Song, 01 Jun 2024 18:05"},
    {{"Song", "Artist", "Album", "2019", "", "2024-06-01T18:05:09"}, "Artist " EN_DASH " Song",
     "Artist " EN_DASH " Song, Album (2019), 01 Jun 2024 18:05"},
    {{"Song", "Artist", "", "2019", "", ""}, "Artist " EN_DASH " Song", "Artist " EN_DASH " Song (2019)"},
    {{"Song", "Artist", "Album", "", "", "garbage"}, "Artist " EN_DASH " Song", "Artist " EN_DASH " Song, Album"},
    {{"Song", "", "Album", "2019", "", "2024-06-01T18:05:09"}, "Song", "Song, Album (2019), 01 Jun 2024 18:05"},
    {{"", "", "Album", "", "", ""}, "", ", Album"},
    {{"", "", "", "2019", "", ""}, "", " (2019)"},
    {{"", "", "", "", "", ""}, "", ""},
    {{"", "", "", "", "u", "2024-02-30T10:00:00"}, "", ""},
    {{"", "Artist", "", "", "", ""}, "Artist " EN_DASH " ", "Artist " EN_DASH " "},
    {{"", "Artist", "Album", "", "", ""}, "Artist " EN_DASH " ", "Artist " EN_DASH " , Album"},
    {{"Song", "", "", "", "", "2025-03-01T09:05:03"}, "Song", "Song, 01 Mar 2025 09:05"},
    {{"Song", "", "", "", "", "2024-06-01T18:05:09Z"}, "Song", "Song"},
    {{"Song", "", "", "", "", "2024-06-01T18:05:09.5"}, "Song", "Song"},
    {{"Song", "", "", "", "", "2024-06-01T18:05:09+02:00"}, "Song", "Song"},
    {{"Song", "", "", "", "", " 2024-06-01T18:05:09"}, "Song", "Song"},
    {{"Song", "", "", "", "", "2024-13-01T18:05:09"}, "Song", "Song"},
    {{"Song", "", "", "", "", "2024-02-29T00:00:00"}, "Song", "Song, 29 Feb 2024 00:00"},
    {{"Song", "", "", "", "", "2023-02-29T00:00:00"}, "Song", "Song"},
    {{"Song", "", "", "", "", "2024-12-31T23:59:59"}, "Song", "Song, 31 Dec 2024 23:59"},
    // Texts are used as stored: no trimming, no escaping.
    {{" S\t\"<b>\" ", " A ", " B ", "late 90s", "", ""}, " A  " EN_DASH "  S\t\"<b>\" ",
     " A  " EN_DASH "  S\t\"<b>\" ,  B  (late 90s)"},
    {{"\xE6\xAD\x8C", "Bj\xC3\xB6rk", "", "", "", "2024-01-15T08:30:00"}, "Bj\xC3\xB6rk " EN_DASH " \xE6\xAD\x8C",
     "Bj\xC3\xB6rk " EN_DASH " \xE6\xAD\x8C, 15 Jan 2024 08:30"},
};

TEST(ListLines, BuildsLabelsAndLines) {
  for (const LineCase& c : line_cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(song_label(c.track), c.label);
    EXPECT_EQ(display_line(c.track), c.line);
  }
}

TEST(ListLines, NamesEveryMonthInEnglishWhateverTheLocale) {
  std::setlocale(LC_ALL, "");  // whatever the environment asks for
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int month = 1; month <= 12; ++month) {
    // Month 3 is stored as 2030-03-09T07:06:05 and must show as "S, 09 Mar 2030 07:06", with zeros
    // kept in day and hour.
    const Track track{"S", "", "", "", "", format_timestamp({2030, month, 9, 7, 6, 5})};
    EXPECT_EQ(display_line(track), std::string("S, 09 ") + months[month - 1] + " 2030 07:06");
  }
  // The locale belongs to the whole process, so it is set back to the one C programs start with
  // before other tests run.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace sonarel::history
