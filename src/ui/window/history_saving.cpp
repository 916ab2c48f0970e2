#include "ui/window/history_saving.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "history/history_merge.h"
#include "platform/serial_worker.h"
#include "speech/announcer.h"
#include "ui/window/app_state.h"
#include "ui/window/history_list.h"

namespace sonarel::ui {
namespace {

// Hands the result to the window, which owns it from then on; a window that has gone
// takes nothing, and the result goes with this thread.
void post_result(HWND window, std::unique_ptr<HistoryJobResult> result) {
  if (PostMessageW(window, WM_HISTORY_DONE, 0, reinterpret_cast<LPARAM>(result.get()))) (void)result.release();
}

void give_job(AppState& state, bool save, std::string failure_text) {
  if (!state.history_worker) state.history_worker = std::make_shared<platform::SerialWorker>();
  auto job = std::make_unique<HistoryJobResult>();
  job->save = save;
  job->revision = state.history_revision;
  job->history = state.history;
  job->history.notices.clear();  // said already, or to be said by the window
  job->failure_text = std::move(failure_text);
  state.history_worker->run([window = state.main_window, job = std::shared_ptr<HistoryJobResult>(std::move(job))] {
    auto result = std::make_unique<HistoryJobResult>(std::move(*job));
    result->done = result->save ? result->history.save().has_value() : result->history.refresh();
    post_result(window, std::move(result));
  });
}

// Shows these entries, keeping the selected song selected where it still is.
void show_entries(AppState& state, std::vector<history::Track> entries) {
  const LRESULT selected = SendMessageW(state.history_list, LB_GETCURSEL, 0, 0);
  std::optional<history::TrackKey> selected_song;
  if (selected >= 0 && static_cast<std::size_t>(selected) < state.history.entries.size()) {
    selected_song = history::key_of(state.history.entries[static_cast<std::size_t>(selected)]);
  }
  state.history.entries = std::move(entries);
  refill_history_list(state);
  if (!selected_song) return;
  const auto& shown = state.history.entries;
  const auto found = std::ranges::find_if(
      shown, [&](const history::Track& track) { return history::key_of(track) == *selected_song; });
  if (found != shown.end()) {
    SendMessageW(state.history_list, LB_SETCURSEL, static_cast<WPARAM>(found - shown.begin()), 0);
  }
}

}  // namespace

void save_history(AppState& state, std::string failure_text) {
  ++state.history_revision;
  give_job(state, true, std::move(failure_text));
}

void refresh_history(AppState& state) { give_job(state, false, {}); }

void on_history_job_done(AppState& state, std::unique_ptr<HistoryJobResult> result) {
  for (const std::string& notice : result->history.take_notices()) speech::announce(notice);
  const bool current = result->revision == state.history_revision;
  if (result->save) {
    if (!result->done) {
      // The entries stay as they are here, and the next save writes them.
      state.history_unsaved = true;
      if (!result->failure_text.empty()) speech::announce(result->failure_text);
    } else if (current) {
      state.history_unsaved = false;
    }
  }
  // A newer change here is on its way to the disk and merges the file again itself.
  if (!current) return;
  state.history.seen = std::move(result->history.seen);
  if (result->history.entries != state.history.entries) show_entries(state, std::move(result->history.entries));
}

void announce_history_notices(AppState& state) {
  for (const std::string& notice : state.history.take_notices()) speech::announce(notice);
}

void finish_history_saving(AppState& state, std::chrono::milliseconds limit) {
  if (state.history_unsaved) save_history(state, {});
  if (state.history_worker) (void)state.history_worker->wait_until_idle(limit);
}

}  // namespace sonarel::ui
