// The window's history on the disk: saves run off the UI thread, so the window goes on while
// another sonarel holds the history's lock; a save that fails is said, keeps what the
// window shows and is written by the next save, or at the latest when the window closes.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "history/file_names.h"
#include "history/file_store.h"
#include "history/history.h"
#include "history/list_lines.h"
#include "listening/listening_worker.h"
#include "recognition/outcome.h"
#include "ui/window/app_state.h"
#include "ui/window/history_list.h"
#include "ui/window/history_saving.h"
#include "ui/window/message_loop.h"
#include "main_window_harness.h"

namespace sonarel::ui::testing {
namespace {

// Handles what is queued now, without waiting for the history's worker.
void handle_queued_messages() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) process_message(msg);
}

bool history_worker_idle() {
  const AppState* state = peek_app_state();
  return state == nullptr || !state->history_worker ||
         state->history_worker->wait_until_idle(std::chrono::milliseconds(0));
}

// Points the window's history at a place where no save can succeed: a file stands where
// its folder would have to be. Returns the place it had.
std::filesystem::path block_saving(const MainWindowDriver& window) {
  const std::filesystem::path blocker = window.folder() / "not-a-folder";
  { std::ofstream(blocker) << "x"; }
  AppStateAccess state;
  const std::filesystem::path real = state->history.path;
  state->history.path = blocker / "sonarel-history.json";
  return real;
}

void unblock_saving(const std::filesystem::path& real) {
  AppStateAccess state;
  state->history.path = real;
}

TEST(HistorySaving, TheWindowGoesOnWhileAnotherSonarelHoldsTheHistory) {
  const auto older = make_track("Older", "Band", {.when = "2026-12-13T09:00:00"});
  MainWindowDriver window({older});
  auto held = history::system_file_store().lock_exclusive(history::with_extension(window.history_path(), "lock"),
                                                           std::chrono::milliseconds(0));
  ASSERT_TRUE(held) << held.error();

  window.key(window.button(), VK_F5);
  const auto song = make_track("Song", "Band", {.when = "2026-12-13T10:00:00"});
  PostMessageW(window.main_window(), listening::WM_LISTEN_RESULT, 1,
               reinterpret_cast<LPARAM>(new recognition::RecognitionOutcome(recognition::Found{song})));
  handle_queued_messages();
  // Shown and said at once, while the save still waits for the lock.
  EXPECT_EQ(window.status_text(), "Song \u2013 Band");
  EXPECT_EQ(window.list_items(), (std::vector<std::string>{history::display_line(song), history::display_line(older)}));
  EXPECT_FALSE(history_worker_idle());

  held->reset();
  MainWindowDriver::pump();
  EXPECT_EQ(history::History::load(window.history_path()).entries, (std::vector<history::Track>{song, older}));
  EXPECT_EQ(window.status_text(), "Song \u2013 Band");
}

TEST(HistorySaving, AClearingWhoseSaveFailsIsSaidKeptAndWrittenByTheNextSave) {
  const auto a = make_track("A", "Band", {.when = "2026-12-13T09:00:00"});
  const auto b = make_track("B", "Band", {.when = "2026-12-13T10:00:00"});
  MainWindowDriver window({b, a});
  if (AppStateAccess state; state) {
    ASSERT_TRUE(state->history.save());  // both on the disk, and seen there
  }
  const std::filesystem::path real = block_saving(window);
  if (AppStateAccess state; state) {
    state->history.entries.clear();
    save_history(*state, "History cleared. History could not be saved");
    refill_history_list(*state);
  }
  MainWindowDriver::pump();
  EXPECT_EQ(window.status_text(), "History cleared. History could not be saved");
  EXPECT_TRUE(window.list_items().empty());
  EXPECT_EQ(history::History::load(real).entries, (std::vector<history::Track>{b, a}));

  unblock_saving(real);
  window.key(window.button(), VK_F5);
  const auto song = make_track("Song", "Band", {.when = "2026-12-13T11:00:00"});
  window.post_result(1, recognition::Found{song});
  EXPECT_EQ(history::History::load(real).entries, std::vector<history::Track>{song}) << "the clearing holds";
  EXPECT_EQ(window.list_items(), std::vector<std::string>{history::display_line(song)});
}

TEST(HistorySaving, ASongThatCouldNotBeSavedIsWrittenWhenTheWindowCloses) {
  MainWindowDriver window;
  const std::filesystem::path real = block_saving(window);
  window.key(window.button(), VK_F5);
  const auto song = make_track("Song", "Band");
  window.post_result(1, recognition::Found{song});
  EXPECT_EQ(window.status_text(), "Song \u2013 Band. History could not be saved");
  unblock_saving(real);
  window.close();
  EXPECT_EQ(history::History::load(real).entries, std::vector<history::Track>{song});
}

}  // namespace
}  // namespace sonarel::ui::testing
