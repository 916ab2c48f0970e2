/*
 * Builds benchmark input in memory from fixed word lists and one seeded generator: each pass of a
 * single loop draws a song's texts and computes its time from its index. Nothing is read from the
 * clock or the disk, so repeated runs of one build measure the same songs.
 */
#pragma once

// A history shaped like one that keeping listening builds over months: realistic texts
// (some in other scripts), one song every four minutes back in time, newest first. Shared
// by the native benchmarks and the Windows-side measurements.

#include <chrono>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "history/timestamp.h"
#include "history/track.h"

namespace sonarel::bench {

// With the same seed a shorter history is the beginning of a longer one, since songs are drawn in
// turn. Adding or removing a draw changes the songs after it. A count of 0 gives an empty vector.
inline std::vector<history::Track> realistic_history(std::size_t count, unsigned seed = 42) {
  const char* words[] = {"Love", "Night", "Heart", "Summer", "Dream", "Fire", "Rain", "Dancing", "Blue", "Road",
                         "Home", "Light", "Wild", "Forever", "Gold", "Shadow", "River", "Midnight", "Echo", "Stars"};
  // UTF-8 written as bytes. A hex escape swallows every hex digit after it, so a text going on
  // with 0-9 or a-f needs its literal split there.
  const char* foreign[] = {"Caf\xC3\xA9", "Fr\xC3\xBChling", "Se\xC3\xB1orita", "\xC3\x85sk", "D\xC3\xA9j\xC3\xA0 vu",
                           "\xE6\x9D\xB1\xE4\xBA\xAC", "\xE6\xA1\x9C", "\xD0\x9B\xD1\x8E\xD0\xB1\xD0\xBE\xD0\xB2\xD1\x8C",
                           "\xCE\x91\xCE\xB3\xCE\xAC\xCF\x80\xCE\xB7", "\xF0\x9F\x8E\xB5 Song"};
  const char* artists[] = {"The Midnight Riders", "Ana Mar\xC3\xADn", "Bj\xC3\xB6rk", "DJ Echo feat. Luna",
                           "Sigur R\xC3\xB3s", "\xE5\xAE\x87\xE5\xA4\x9A\xE7\x94\xB0\xE3\x83\x92\xE3\x82\xAB\xE3\x83\xAB",
                           "Queen", "The Rolling Stones", "Beyonc\xC3\xA9", "Daft Punk"};
  std::mt19937 random(seed);
  using namespace std::chrono;
  // history_window_bench adds a song stamped 2027-01-01T12:00:00 and waits for it at the top, so
  // these must stay older.
  const sys_seconds newest = sys_days{year{2026} / December / 31} + hours{23} + minutes{58};
  std::vector<history::Track> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string title;
    const int length = 1 + static_cast<int>(random() % 5);
    for (int w = 0; w < length; ++w) {
      if (w > 0) title += ' ';
      title += random() % 8 == 0 ? foreign[random() % std::size(foreign)] : words[random() % std::size(words)];
    }
    if (random() % 10 == 0) title += " (Remastered 2011)";
    history::Track track;
    track.title = title;
    track.artist = artists[random() % std::size(artists)];
    // The quotes inside the album make the JSON writer and reader handle escapes.
    if (random() % 3 != 0) track.album = std::string(words[random() % std::size(words)]) + " \"Deluxe\" Edition";
    if (random() % 4 != 0) track.year = std::to_string(1960 + random() % 65);
    track.url = "https://www.shazam.com/track/" + std::to_string(10'000'000 + random() % 900'000'000) + "/" +
                std::string(words[random() % std::size(words)]);
    // Song 359 falls at 00:02 on 31 December, song 360 at 23:58 the day before.
    const sys_seconds when = newest - minutes{4} * static_cast<long>(i);
    const sys_days day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{when - day};
    track.recognized_at = history::format_timestamp({static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
                                                     static_cast<int>(unsigned(date.day())),
                                                     static_cast<int>(time.hours().count()),
                                                     static_cast<int>(time.minutes().count()),
                                                     static_cast<int>(time.seconds().count())});
    entries.push_back(std::move(track));
  }
  return entries;
}

}  // namespace sonarel::bench
