#pragma once

// The window's side of listening: starting and stopping runs, and the worker's progress
// and result. UI thread only; every function is given the AppState its caller holds.

#include <windows.h>

#include <cstdint>
#include <string>

#include "audio/sound_source.h"
#include "history/track.h"
#include "listening/listening_worker.h"
#include "recognition/outcome.h"
#include "speech/cue_choice.h"
#include "ui/window/app_state.h"

namespace sonarel::ui {

// The trigger says how the run was started (a key in the window, a global key, the tray's
// menu); it chooses the run's sound cues and how its start is announced.

// A window runs at most one sound run (once, or keeping listening) and one file run; a file
// runs beside keeping listening only.

// Starts a run over the source through state.start_worker; its cue, if any, plays before
// the capture opens. A file run in progress ends without a word.
void start_listening(AppState& state, audio::SoundSource source,
                     speech::RunTrigger trigger = speech::RunTrigger::window_key);
// Starts a run over the audio file at `path` (UTF-8) through state.start_file_worker. A file
// run in progress ends without a word, and so does a run once over a sound source; keeping
// listening goes on beside it.
void start_file_recognition(AppState& state, const std::string& path,
                            speech::RunTrigger trigger = speech::RunTrigger::window_key);
// Ends every run in progress and says so.
void stop_listening(AppState& state);
// Ends every run in progress without a word (the window is closing).
void end_runs_quietly(AppState& state);
// Whether any run is in progress.
bool listening_now(const AppState& state);
// Stops the run in progress, or else starts one over the source.
void toggle_listening(AppState& state, audio::SoundSource source,
                      speech::RunTrigger trigger = speech::RunTrigger::window_key);
// Starts keeping listening to the source through state.start_keep_worker: every song that
// plays is logged until the user stops it.
void start_keep_listening(AppState& state, audio::SoundSource source,
                          speech::RunTrigger trigger = speech::RunTrigger::window_key);
// Stops the run in progress, or else starts keeping listening to the source.
void toggle_keep_listening(AppState& state, audio::SoundSource source,
                           speech::RunTrigger trigger = speech::RunTrigger::window_key);
// A song that keeping listening logged: to the top of the history, shown and spoken; also
// when it arrives after the user stopped the run.
void on_listen_song(AppState& state, std::uint64_t generation, const history::Track& track);
// Progress goes to the status line; a notice is also spoken, and keeping listening's
// notices do not interrupt the screen reader while the user is in another program.
void on_listen_status(AppState& state, std::uint64_t generation, const listening::RunStatus& status);
void on_listen_result(AppState& state, std::uint64_t generation,
                      const recognition::RecognitionOutcome& outcome);

}  // namespace sonarel::ui
