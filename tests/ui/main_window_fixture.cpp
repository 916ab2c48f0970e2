/*
 * Starts the main window on a history in a fresh folder, then lets a test compare what the
 * controls show, what the program holds and what is on the disk. A test calls start before it
 * reads anything, since that fills in the paths and window handles. TearDown undoes the
 * process-wide effects, so that the next test begins with an empty queue, no app state and no
 * modifier keys down.
 */
#include "main_window_fixture.h"

#include <atomic>
#include <utility>

#include "history/history.h"
#include "message_script.h"
#include "recording_shell.h"
#include "ui/app_state.h"
#include "ui/main_window.h"

namespace sonarel::ui::testing {

history::Track track_of(std::string artist, std::string title, std::string url) {
  history::Track track;
  track.artist = std::move(artist);
  track.title = std::move(title);
  track.url = std::move(url);
  track.recognized_at = "2024-06-01T18:05:09";
  return track;
}

std::vector<history::Track> five_tracks() {
  std::vector<history::Track> tracks;
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i);
    tracks.push_back(track_of("Artist " + n, "Song " + n, "https://www.shazam.com/track/" + n));
  }
  return tracks;
}

void MainWindowTest::start(std::vector<history::Track> entries, WorkerStart start_worker) {
  // The process id keeps test processes running side by side apart, the counter the windows
  // started within one process.
  static std::atomic<int> counter{0};
  folder = std::filesystem::temp_directory_path() /
           ("sonarel-ui-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(folder);
  history_path = folder / "sonarel-history.json";
  const std::filesystem::path path = history_path;
  main_window = start_main_window({
      .open_history =
          [&] {
            // The callback borrows locals of start and moves the entries out, so it serves one
            // call, made before start returns.
            history::History history;
            history.path = path;
            history.entries = std::move(entries);
            return history;
          },
      .start_worker = std::move(start_worker),
  });
  const AppState* state = peek_app_state();
  // On failure this leaves start at once, and the control handles below stay null.
  ASSERT_NE(state, nullptr);
  history_list = state->history_list;
  status_label = state->status_label;
  recognise_button = state->recognise_button;
  // Drops requests made during start-up, so a test counts just its own.
  shell_requests().clear();
}

// The window goes first, while its state still exists; a quit message left in the queue would end
// the next message loop on this thread.
void MainWindowTest::TearDown() {
  if (main_window != nullptr) DestroyWindow(main_window);
  // Drop what is left in the queue, the quit message of WM_DESTROY included.
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  take_app_state();
  set_modifiers(false, false);
  shell_requests().clear();
  std::error_code ignored;
  // The folder is empty if the test did not call start. The error code keeps a file still in use
  // from throwing during teardown.
  if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

std::vector<history::Track> MainWindowTest::saved_entries() const {
  return history::History::load(history_path).entries;
}

std::vector<history::Track> MainWindowTest::held_entries() const {
  const AppState* state = peek_app_state();
  return state != nullptr ? state->history.entries : std::vector<history::Track>{};
}

std::wstring MainWindowTest::status_text() const { return window_text(status_label); }

int MainWindowTest::list_count() const {
  return static_cast<int>(SendMessageW(history_list, LB_GETCOUNT, 0, 0));
}

// LB_ERR, which is -1, when no item is selected.
int MainWindowTest::list_selection() const {
  return static_cast<int>(SendMessageW(history_list, LB_GETCURSEL, 0, 0));
}

// A selection set by message sends the parent no LBN_SELCHANGE, unlike a click; -1 clears the
// selection.
void MainWindowTest::select(int item) const {
  SendMessageW(history_list, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
}

}  // namespace sonarel::ui::testing
