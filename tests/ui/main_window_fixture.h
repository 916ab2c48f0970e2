#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "history/track.h"
#include "ui/app_state.h"

namespace sonarel::ui::testing {

history::Track track_of(std::string artist, std::string title, std::string url = "");
// Five songs, "Artist 0 – Song 0" to "Artist 4 – Song 4", each with a page URL.
std::vector<history::Track> five_tracks();

// The program's main window, started as the program starts it, with a history of the
// test's choosing in a folder of its own; closed and forgotten after each test.
class MainWindowTest : public ::testing::Test {
 protected:
  void TearDown() override;

  // Starts the window with these entries; the history file lies at history_path. Runs
  // that the window starts go to start_worker (by default nowhere).
  void start(std::vector<history::Track> entries, WorkerStart start_worker = [](auto&&...) {});
  // The history saved on disk.
  std::vector<history::Track> saved_entries() const;
  // The entries the program holds now.
  std::vector<history::Track> held_entries() const;

  std::wstring status_text() const;
  int list_count() const;
  int list_selection() const;
  void select(int item) const;

  std::filesystem::path folder;
  std::filesystem::path history_path;
  HWND main_window = nullptr;
  HWND history_list = nullptr;
  HWND status_label = nullptr;
  HWND recognise_button = nullptr;
};

}  // namespace sonarel::ui::testing
