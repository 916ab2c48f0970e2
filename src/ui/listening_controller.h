#pragma once

// The window's side of listening: starting and stopping runs, and the worker's progress
// and result. UI thread only; every function is given the AppState its caller holds.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "listening/listening_worker.h"
#include "recognition/outcome.h"
#include "ui/app_state.h"

namespace sonarel::ui {

void start_listening(AppState& state);
void stop_listening(AppState& state);
void toggle_listening(AppState& state);
void on_listen_status(AppState& state, std::uint64_t generation, const std::string& text);
void on_listen_result(AppState& state, std::uint64_t generation,
                      const recognition::RecognitionOutcome& outcome);

// Starts one listening run: the worker on a new detached thread.
using WorkerStart = std::function<void(HWND window, std::uint64_t generation, listening::StopFlag stop_flag)>;
// Runs listening::listening_worker on a new thread whose handle is closed at once; ends
// the process when no thread can be created.
void start_worker_thread(HWND window, std::uint64_t generation, listening::StopFlag stop_flag);
// Sets the start that start_listening uses: start_worker_thread in the program, a
// recorder in tests. UI thread, before the first start.
void replace_worker_start(WorkerStart start);

}  // namespace sonarel::ui
