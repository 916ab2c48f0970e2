// Speed of the history file: load and save of a 10 000-entry history with realistic
// texts (some non-ASCII), the reading and writing of its bytes alone, the list lines
// of every entry as a refill of the window's list computes them, and a search of the lines.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "history/history.h"
#include "history/history_format.h"
#include "history/line_search.h"
#include "history/list_lines.h"
#include "history/timestamp.h"

namespace {

using sonarel::history::History;
using sonarel::history::Track;

constexpr int entry_count = 10'000;

std::vector<Track> realistic_history() {
  const char* words[] = {"Love", "Night", "Heart", "Summer", "Dream", "Fire", "Rain", "Dancing", "Blue", "Road",
                         "Home", "Light", "Wild", "Forever", "Gold", "Shadow", "River", "Midnight", "Echo", "Stars"};
  const char* foreign[] = {"Caf\xC3\xA9", "Fr\xC3\xBChling", "Se\xC3\xB1orita", "\xC3\x85sk", "D\xC3\xA9j\xC3\xA0 vu",
                           "\xE6\x9D\xB1\xE4\xBA\xAC", "\xE6\xA1\x9C", "\xD0\x9B\xD1\x8E\xD0\xB1\xD0\xBE\xD0\xB2\xD1\x8C",
                           "\xCE\x91\xCE\xB3\xCE\xAC\xCF\x80\xCE\xB7", "\xF0\x9F\x8E\xB5 Song"};
  const char* artists[] = {"The Midnight Riders", "Ana Mar\xC3\xADn", "Bj\xC3\xB6rk", "DJ Echo feat. Luna",
                           "Sigur R\xC3\xB3s", "\xE5\xAE\x87\xE5\xA4\x9A\xE7\x94\xB0\xE3\x83\x92\xE3\x82\xAB\xE3\x83\xAB",
                           "Queen", "The Rolling Stones", "Beyonc\xC3\xA9", "Daft Punk"};
  std::mt19937 random(42);
  std::vector<Track> entries;
  entries.reserve(entry_count);
  for (int i = 0; i < entry_count; ++i) {
    std::string title;
    const int length = 1 + static_cast<int>(random() % 5);
    for (int w = 0; w < length; ++w) {
      if (w > 0) title += ' ';
      title += random() % 8 == 0 ? foreign[random() % std::size(foreign)] : words[random() % std::size(words)];
    }
    if (random() % 10 == 0) title += " (Remastered 2011)";
    Track track;
    track.title = title;
    track.artist = artists[random() % std::size(artists)];
    if (random() % 3 != 0) track.album = std::string(words[random() % std::size(words)]) + " \"Deluxe\" Edition";
    if (random() % 4 != 0) track.year = std::to_string(1960 + random() % 65);
    track.url = "https://www.shazam.com/track/" + std::to_string(10'000'000 + random() % 900'000'000) + "/" +
                std::string(words[random() % std::size(words)]);
    track.recognized_at = sonarel::history::format_timestamp(
        {2020 + static_cast<int>(random() % 6), 1 + static_cast<int>(random() % 12),
         1 + static_cast<int>(random() % 28), static_cast<int>(random() % 24), static_cast<int>(random() % 60),
         static_cast<int>(random() % 60)});
    entries.push_back(std::move(track));
  }
  return entries;
}

class BenchFolder {
 public:
  BenchFolder() : path_(std::filesystem::temp_directory_path() / ("sonarel-history-bench-" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(path_);
  }
  ~BenchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  std::filesystem::path file() const { return path_ / "sonarel-history.json"; }

 private:
  std::filesystem::path path_;
};

void BM_HistoryLoad(benchmark::State& state) {
  BenchFolder folder;
  History history{folder.file(), realistic_history()};
  if (!history.save()) state.SkipWithError("save failed");
  for (auto _ : state) {
    History loaded = History::load(folder.file());
    if (loaded.entries.size() != entry_count) state.SkipWithError("load lost entries");
    benchmark::DoNotOptimize(loaded.entries.data());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(folder.file())));
}
BENCHMARK(BM_HistoryLoad)->Unit(benchmark::kMillisecond);

// Includes flushing the temporary file to the disk and the rename.
void BM_HistorySave(benchmark::State& state) {
  BenchFolder folder;
  History history{folder.file(), realistic_history()};
  for (auto _ : state) {
    if (!history.save()) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(folder.file())));
}
BENCHMARK(BM_HistorySave)->Unit(benchmark::kMillisecond);

void BM_HistoryParseBytes(benchmark::State& state) {
  const std::string bytes = sonarel::history::format_history(realistic_history());
  for (auto _ : state) benchmark::DoNotOptimize(sonarel::history::parse_history(bytes));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_HistoryParseBytes)->Unit(benchmark::kMillisecond);

void BM_HistoryFormatBytes(benchmark::State& state) {
  const std::vector<Track> entries = realistic_history();
  for (auto _ : state) benchmark::DoNotOptimize(sonarel::history::format_history(entries));
}
BENCHMARK(BM_HistoryFormatBytes)->Unit(benchmark::kMillisecond);

void BM_DisplayLinesOfAllEntries(benchmark::State& state) {
  const std::vector<Track> entries = realistic_history();
  for (auto _ : state) {
    for (const Track& track : entries) benchmark::DoNotOptimize(sonarel::history::display_line(track));
  }
}
BENCHMARK(BM_DisplayLinesOfAllEntries)->Unit(benchmark::kMillisecond);

// A search that finds nothing reads every line: the longest a Find or an F3 takes, here over
// 100 000 songs (the realistic history ten times: the texts repeat, the work does not).
void BM_FindNothingIn100000Songs(benchmark::State& state) {
  const std::vector<Track> some = realistic_history();
  std::vector<Track> entries;
  entries.reserve(10 * some.size());
  for (int copy = 0; copy < 10; ++copy) entries.insert(entries.end(), some.begin(), some.end());
  const auto words = sonarel::history::search_words("Zebra Love");
  for (auto _ : state) {
    if (find_track(entries, words, 0, sonarel::history::SearchDirection::older)) state.SkipWithError("found a song");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries.size()));
}
BENCHMARK(BM_FindNothingIn100000Songs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
