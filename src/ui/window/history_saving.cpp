#include "ui/window/history_saving.h"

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
  if (!state.history_worker) {
    state.history_worker = std::make_shared<platform::SerialWorker>();
    // From here on only the worker's jobs, one at a time, know what the file held.
    state.history_seen = std::make_shared<history::SeenTracks>(std::move(state.history.seen));
    state.history.seen.clear();
  }
  auto job = std::make_unique<HistoryJobResult>();
  job->save = save;
  job->revision = state.history_revision;
  job->history.path = state.history.path;
  job->history.entries = state.history.entries;
  job->failure_text = std::move(failure_text);
  state.history_worker->run([window = state.main_window, seen = state.history_seen,
                             job = std::shared_ptr<HistoryJobResult>(std::move(job))] {
    auto result = std::make_unique<HistoryJobResult>(std::move(*job));
    result->history.seen = std::move(*seen);
    result->done = result->save ? result->history.save().has_value() : result->history.refresh();
    *seen = std::move(result->history.seen);
    result->history.seen.clear();
    post_result(window, std::move(result));
  });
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
  if (result->history.entries != state.history.entries) show_history_entries(state, std::move(result->history.entries));
}

void announce_history_notices(AppState& state) {
  for (const std::string& notice : state.history.take_notices()) speech::announce(notice);
}

void finish_history_saving(AppState& state, std::chrono::milliseconds limit) {
  if (state.history_unsaved) save_history(state, {});
  if (state.history_worker) (void)state.history_worker->wait_until_idle(limit);
}

}  // namespace sonarel::ui
