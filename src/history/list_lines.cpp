/*
 * Builds the text shown for a track, from the artist and title alone up to the full line with
 * album, year and time. Empty parts are left out together with their punctuation, and a time that
 * does not parse is left out without an error.
 */
#include "history/list_lines.h"

#include <string_view>

#include "history/timestamp.h"
#include "platform/text.h"

namespace sonarel::history {
namespace {

constexpr std::string_view kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Expects 0 to 99; higher digits are dropped, so 7 gives "07" and 123 gives "23".
void append_two_digits(std::string& line, int value) {
  line.push_back(static_cast<char>('0' + value / 10 % 10));
  line.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

std::string song_label(const Track& track) {
  if (track.artist.empty()) return track.title;
  std::string label;
  label.reserve(track.artist.size() + platform::kEnDashSeparator.size() + track.title.size());
  label += track.artist;
  label += platform::kEnDashSeparator;
  label += track.title;
  return label;
}

std::string display_line(const Track& track) {
  std::string line = song_label(track);
  if (!track.album.empty()) {
    line += ", ";
    line += track.album;
  }
  if (!track.year.empty()) {
    line += " (";
    line += track.year;
    line += ')';
  }
  // Formatted by hand: the month names are English whatever the locale says.
  if (const auto time = parse_timestamp(track.recognized_at)) {
    line += ", ";
    append_two_digits(line, time->day);
    line += ' ';
    // parse_timestamp lets only months 1 to 12 through, which keeps the index inside the table.
    line += kMonthNames[time->month - 1];
    line += ' ';
    // The year goes out in two halves: 2024 gives 20 and then 24.
    append_two_digits(line, time->year / 100);
    append_two_digits(line, time->year % 100);
    line += ' ';
    append_two_digits(line, time->hour);
    line += ':';
    append_two_digits(line, time->minute);
  }
  return line;
}

}  // namespace sonarel::history
