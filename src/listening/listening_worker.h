#pragma once

// The window's listening runs: each on a worker thread of its own, reporting to the main
// window by posted messages.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <expected>
#include <memory>
#include <string>

#include "audio/sound_source.h"
#include "listening/file_recognition.h"
#include "listening/recognition_loop.h"
#include "platform/windows/detached_thread.h"
#include "recognition/outcome.h"

namespace sonarel::listening {

// What a run has to say while it goes on.
struct RunStatus {
  enum class Kind {
    progress,  // for the status line: "Still listening…", "Still recognising <file name>…"
    notice,    // for the user to hear: the chosen device that is not connected, the service
               // asking to wait, the sound that stopped and came back
  };
  Kind kind = Kind::progress;
  std::string text;  // UTF-8
};

// Posted to the main window. wParam: the run's generation number.
// WM_LISTEN_STATUS lParam: RunStatus* (owned).
// WM_LISTEN_RESULT lParam: recognition::RecognitionOutcome* (owned).
// The window deletes the payload whatever it does with the message.
constexpr UINT WM_LISTEN_STATUS = WM_APP + 1;
constexpr UINT WM_LISTEN_RESULT = WM_APP + 2;
// Keeping listening, for each newly logged song. lParam: history::Track* (owned).
constexpr UINT WM_LISTEN_SONG = WM_APP + 3;

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// A run that has begun on its thread, or the run's result when no thread could be
// created: a Failed outcome whose sentence the window shows like any other result.
using WorkerStarted = std::expected<void, recognition::Failed>;

// The body of one run over a given environment: runs the loop, posts WM_LISTEN_STATUS
// with progress after each unsuccessful attempt that is not the last, with a notice for
// what the user must hear, and WM_LISTEN_RESULT at the end.
void run_listening_worker(HWND window, std::uint64_t generation, StopFlag stop_flag, audio::SoundSource source,
                          const LoopEnvironment& environment);

// Starts one run of the program's own environment on a thread from `start_thread`
// (start_detached_thread in the program), with the devices chosen in the settings as they
// are kept when the run starts. Without a thread nothing is posted and the
// failure is returned: "Could not start listening: Windows could not start a thread.".
WorkerStarted start_listening_worker(const platform::ThreadStart& start_thread, HWND window, std::uint64_t generation,
                                     StopFlag stop_flag, audio::SoundSource source);

// The body of one file run (UTF-8 path): posts WM_LISTEN_STATUS (progress) between attempts and
// WM_LISTEN_RESULT at the end, the same messages as a listening run.
void run_file_worker(HWND window, std::uint64_t generation, StopFlag stop_flag, const std::string& path,
                     const FileEnvironment& environment);

// Starts one file run of the program's own environment on a thread from `start_thread`,
// like start_listening_worker; its failure is "Could not start recognising <name>:
// Windows could not start a thread.".
WorkerStarted start_file_worker(const platform::ThreadStart& start_thread, HWND window, std::uint64_t generation,
                                StopFlag stop_flag, std::string path);

// The body of keeping listening over a given environment: WM_LISTEN_SONG for each newly
// logged song, WM_LISTEN_STATUS with a notice for what the user must hear meanwhile (the
// service asking to wait, the sound that stopped), WM_LISTEN_RESULT when it ends.
void run_keep_listening_worker(HWND window, std::uint64_t generation, StopFlag stop_flag, audio::SoundSource source,
                               const LoopEnvironment& environment, const std::function<double()>& jitter);

// Starts keeping listening with the program's own environment on a new thread, like
// start_listening_worker.
WorkerStarted start_keep_listening_worker(const platform::ThreadStart& start_thread, HWND window,
                                         std::uint64_t generation, StopFlag stop_flag, audio::SoundSource source);

}  // namespace sonarel::listening
