// Speed of the history file at the sizes of months and years of keeping listening: load
// and save, the reading and writing of its bytes alone, the list lines of every entry as a
// fill of the window's list computes them, and a search of the lines.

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
#include "realistic_history.h"

namespace {

using sonarel::history::History;
using sonarel::history::Track;

// Each case runs at a history of 10 000 songs (a month of keeping listening), 100 000 (under
// a year) and 1 000 000 (a file of about 200 MB).
// (One run of the largest: it takes seconds.)
#define HISTORY_BENCHMARK(name)                                                       \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->Arg(10'000)->Arg(100'000);          \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->Arg(1'000'000)->Iterations(1)

std::vector<Track> realistic_history(const benchmark::State& state) {
  return sonarel::bench::realistic_history(static_cast<std::size_t>(state.range(0)));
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
  History history{folder.file(), realistic_history(state)};
  if (!history.save()) state.SkipWithError("save failed");
  for (auto _ : state) {
    History loaded = History::load(folder.file());
    if (loaded.entries.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("load lost entries");
    benchmark::DoNotOptimize(loaded.entries.data());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(folder.file())));
}
HISTORY_BENCHMARK(BM_HistoryLoad);

// Includes flushing the temporary file to the disk and the rename.
void BM_HistorySave(benchmark::State& state) {
  BenchFolder folder;
  History history{folder.file(), realistic_history(state)};
  for (auto _ : state) {
    if (!history.save()) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(folder.file())));
}
HISTORY_BENCHMARK(BM_HistorySave);

void BM_HistoryParseBytes(benchmark::State& state) {
  const std::string bytes = sonarel::history::format_history(realistic_history(state));
  for (auto _ : state) benchmark::DoNotOptimize(sonarel::history::parse_history(bytes));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
HISTORY_BENCHMARK(BM_HistoryParseBytes);

void BM_HistoryFormatBytes(benchmark::State& state) {
  const std::vector<Track> entries = realistic_history(state);
  for (auto _ : state) benchmark::DoNotOptimize(sonarel::history::format_history(entries));
}
HISTORY_BENCHMARK(BM_HistoryFormatBytes);

void BM_DisplayLinesOfAllEntries(benchmark::State& state) {
  const std::vector<Track> entries = realistic_history(state);
  for (auto _ : state) {
    for (const Track& track : entries) benchmark::DoNotOptimize(sonarel::history::display_line(track));
  }
}
HISTORY_BENCHMARK(BM_DisplayLinesOfAllEntries);

// A search that finds nothing reads every line: the longest a Find or an F3 takes.
void BM_FindNothing(benchmark::State& state) {
  const std::vector<Track> entries = realistic_history(state);
  const auto words = sonarel::history::search_words("Zebra Love");
  for (auto _ : state) {
    if (find_track(entries, words, 0, sonarel::history::SearchDirection::older)) state.SkipWithError("found a song");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries.size()));
}
HISTORY_BENCHMARK(BM_FindNothing);

}  // namespace

BENCHMARK_MAIN();
