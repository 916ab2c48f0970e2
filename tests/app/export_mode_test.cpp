/*
 * Runs run_export_history against a temporary folder, a file store that can be told to fail and a
 * history opener that counts its calls. Each row starts from the same old out.csv, so the bytes
 * found afterwards show whether the export replaced the file or left it alone.
 */
#include "app/export_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/file_names.h"
#include "history/history_csv.h"
#include "history/history_test_support.h"

namespace sonarel::app {
namespace {

using history::testing::FaultyFileStore;
using history::testing::read_bytes;
using history::testing::TempFolder;
using history::testing::write_bytes;

const std::vector<history::Track> songs{
    {"Song", "Artist", "Album", "2019", "https://www.shazam.com/track/2", "2024-06-01T18:05:09"},
    {"Older", "Band", "", "", "", "2024-05-31T07:00:00"},
};

TEST(ExportMode, PrintsOneLineAndReturnsTheExitStatus) {
  struct Case {
    const char* name;
    const char* file;  // in the test's folder; none when empty
    bool write_fails;
    std::string read_failure;  // the history could not be read
    int status;
    std::string line;  // "<path>" stands for the file's path as typed
    std::string bytes_after;
  };
  const std::string old_bytes = "old export\r\n";
  const Case cases[] = {
      {"exported", "out.csv", false, "", 0, "History exported to <path>.\n", history::format_history_csv(songs)},
      {"the write fails", "out.csv", true, "", 1, "Could not export the history: write out.csv.tmp: disk full.\n",
       old_bytes},
      {"the history cannot be read", "out.csv", false, "the history file could not be read: locked", 1,
       "Could not export the history: the history file could not be read: locked.\n", old_bytes},
      {"no file", "", false, "", 2, "Usage: sonarel --export-history FILE.csv\n", old_bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = std::string(c.file).empty() ? "" : history::path_to_utf8(folder / c.file);
    write_bytes(folder / "out.csv", old_bytes);
    FaultyFileStore files;
    files.write_fails = c.write_fails;
    // Counts the calls of open_history, so that the order of the checks shows and not just their
    // outcome.
    int opened = 0;
    const auto open_history = [&]() -> std::expected<std::vector<history::Track>, std::string> {
      ++opened;
      if (!c.read_failure.empty()) return std::unexpected(c.read_failure);
      return songs;
    };
    std::vector<std::string> lines;
    const int status = run_export_history(path, open_history, files, [&](std::string_view line) { lines.emplace_back(line); });

    EXPECT_EQ(status, c.status);
    std::string expected = c.line;
    // The path differs on each run because the folder is temporary, so it is filled in here; 6 is
    // the length of "<path>". Lines without the placeholder stay as they are.
    if (const auto at = expected.find("<path>"); at != std::string::npos) expected.replace(at, 6, path);
    EXPECT_EQ(lines, std::vector<std::string>{expected});
    // A missing file name (status 2) must be noticed before the history is opened. In the other
    // rows it is opened exactly once, also when the write fails later.
    EXPECT_EQ(opened, c.status == 2 ? 0 : 1);
    EXPECT_EQ(read_bytes(folder / "out.csv"), c.bytes_after);
  }
}

}  // namespace
}  // namespace sonarel::app
