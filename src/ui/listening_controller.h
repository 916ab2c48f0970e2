#pragma once

// The window's side of listening: starting and stopping runs, and the worker's progress
// and result. UI thread only; every function is given the AppState its caller holds.

#include <windows.h>

#include <cstdint>
#include <string>

#include "audio/sound_source.h"
#include "history/track.h"
#include "recognition/outcome.h"
#include "ui/app_state.h"

namespace sonarel::ui {

// Starts a run over the source through state.start_worker.
void start_listening(AppState& state, audio::SoundSource source);
// Ends the run in progress, if any, and starts one over the audio file at `path` (UTF-8)
// through state.start_file_worker.
void start_file_recognition(AppState& state, const std::string& path);
void stop_listening(AppState& state);
// Stops the run in progress, or else starts one over the source.
void toggle_listening(AppState& state, audio::SoundSource source);
// Starts keeping listening to the source through state.start_keep_worker: every song that
// plays is logged until the user stops it.
void start_keep_listening(AppState& state, audio::SoundSource source);
// Stops the run in progress, or else starts keeping listening to the source.
void toggle_keep_listening(AppState& state, audio::SoundSource source);
// A song that keeping listening logged: to the top of the history, shown and spoken.
void on_listen_song(AppState& state, std::uint64_t generation, const history::Track& track);
void on_listen_status(AppState& state, std::uint64_t generation, const std::string& text);
void on_listen_result(AppState& state, std::uint64_t generation,
                      const recognition::RecognitionOutcome& outcome);

}  // namespace sonarel::ui
