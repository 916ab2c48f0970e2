#pragma once

// The window's history goes to and comes from the disk off the UI thread: a save or a
// refresh runs on the history's own worker and its result comes back as WM_HISTORY_DONE,
// so that a lock another sonarel holds, a file being retried or a slow flush never
// freezes the window. UI thread only, but for the worker's job itself.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "history/history.h"

namespace sonarel::ui {

struct AppState;

// Away from the listening worker's messages and the icon's.
constexpr UINT WM_HISTORY_DONE = WM_APP + 20;

// What a save or refresh of the history came to; owned by the message that carries it.
struct HistoryJobResult {
  bool save = false;             // else a refresh
  std::uint64_t revision = 0;    // of the entries the job started from
  history::History history;      // as the job left it (what the file held stays with the worker)
  bool done = false;             // save: written; refresh: the entries changed
  std::string failure_text;      // said when the save fails
};

// The entries changed here (a song kept, one deleted, the list cleared): saves them.
// `failure_text` is what the user hears if the save fails.
void save_history(AppState& state, std::string failure_text);

// Takes in what other sonarels saved meanwhile.
void refresh_history(AppState& state);

// A job's result: notices are said, a failed save is said and kept for the next one, and
// the entries the job left are shown unless they changed here meanwhile (a newer save
// then carries them).
void on_history_job_done(AppState& state, std::unique_ptr<HistoryJobResult> result);

// Says what opening the history had to tell (a damaged file set aside, a file that could
// not be read), once; at start-up, once the announcer is there.
void announce_history_notices(AppState& state);

// Before the process ends: a change the last save could not write is tried once more,
// and every job given is waited for, at most `limit`.
void finish_history_saving(AppState& state, std::chrono::milliseconds limit);

}  // namespace sonarel::ui
