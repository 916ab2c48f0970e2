#pragma once

// Starts the real main window in the test process through the program's own start-up,
// feeds it messages through the program's own message handling, and reads it back.

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "history/history.h"
#include "history/track.h"
#include "listening/listening_worker.h"
#include "recognition/outcome.h"
#include "ui/app_state.h"

namespace sonarel::ui::testing {

struct WorkerStartRecord {
  HWND window;
  std::uint64_t generation;
  listening::StopFlag stop_flag;
  audio::SoundSource source;
};

struct FileStartRecord {
  std::uint64_t generation;
  listening::StopFlag stop_flag;
  std::string path;
};

history::Track make_track(std::string title, std::string artist, std::string when = "2026-12-13T10:00:00");

// A history whose file lies in a fresh temporary folder.
history::History temporary_history(std::vector<history::Track> entries);

class MainWindowDriver {
 public:
  // Starts the window with the history; the runs it starts go to start_worker, or,
  // without one, are recorded in starts().
  explicit MainWindowDriver(history::History history, WorkerStart start_worker = {});
  ~MainWindowDriver();
  MainWindowDriver(const MainWindowDriver&) = delete;
  MainWindowDriver& operator=(const MainWindowDriver&) = delete;

  HWND main_window() const { return main_window_; }
  HWND control(int id) const { return GetDlgItem(main_window_, id); }
  HWND button() const { return control(ID_RECOGNISE); }
  HWND status() const { return control(ID_STATUS); }
  HWND list() const { return control(ID_HISTORY_LIST); }

  std::string button_text() const { return text(button()); }
  std::string status_text() const { return text(status()); }
  std::vector<std::string> list_items() const;
  int list_selection() const;

  // A key press as the message loop receives it, addressed to the given window.
  void key(HWND target, WPARAM virtual_key);
  void post_status(std::uint64_t generation, std::string text);
  void post_result(std::uint64_t generation, recognition::RecognitionOutcome outcome);
  // A file dropped on the window from Explorer.
  void drop_file(const std::wstring& path);
  // Handles every queued message through the program's own loop step.
  static void pump();
  // WM_CLOSE through the window procedure, then the messages up to the quit message.
  void close();

  const std::vector<WorkerStartRecord>& starts() const { return starts_; }
  const std::vector<FileStartRecord>& file_starts() const { return file_starts_; }
  static std::string text(HWND window);

 private:
  HWND main_window_ = nullptr;
  bool closed_ = false;
  std::vector<WorkerStartRecord> starts_;
  std::vector<FileStartRecord> file_starts_;
};

}  // namespace sonarel::ui::testing
