#pragma once

// The window's side of listening: starting and stopping runs, and the worker's progress
// and result. UI thread only; every function is given the AppState its caller holds.

#include <windows.h>

#include <cstdint>
#include <string>

#include "audio/sound_source.h"
#include "history/track.h"
#include "recognition/outcome.h"
#include "speech/cue_choice.h"
#include "ui/app_state.h"

namespace sonarel::ui {

// The trigger says how the run was started (a key in the window, a global key, the tray's
// menu); it chooses the run's sound cues and how its start is announced.

// Starts a run over the source through state.start_worker; its cue, if any, plays before
// the capture opens.
void start_listening(AppState& state, audio::SoundSource source,
                     speech::RunTrigger trigger = speech::RunTrigger::window_key);
// Ends the run in progress, if any, and starts one over the audio file at `path` (UTF-8)
// through state.start_file_worker.
void start_file_recognition(AppState& state, const std::string& path,
                            speech::RunTrigger trigger = speech::RunTrigger::window_key);
void stop_listening(AppState& state);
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
// A song that keeping listening logged: to the top of the history, shown and spoken.
void on_listen_song(AppState& state, std::uint64_t generation, const history::Track& track);
void on_listen_status(AppState& state, std::uint64_t generation, const std::string& text);
// A sentence the current run says during it (the chosen device that is not connected):
// written to the status line and spoken, as a result is.
void on_listen_notice(AppState& state, std::uint64_t generation, const std::string& text);
void on_listen_result(AppState& state, std::uint64_t generation,
                      const recognition::RecognitionOutcome& outcome);

}  // namespace sonarel::ui
