/*
 * Runs each recognition on a thread of its own and reports to a window through posted messages. A
 * start function moves the run's arguments into a closure, and the matching run function, called
 * on the new thread, posts statuses or songs as they come and the result last. Each message
 * carries the generation given at the start, which ties it to its run. Payloads are heap objects
 * whose ownership passes with the message, and the closure's copy of the stop flag keeps the flag
 * alive for the whole run.
 */
#include "listening/listening_worker.h"

#include <memory>
#include <random>
#include <string>
#include <utility>

#include "listening/keep_listening.h"
#include "listening/program_environment.h"
#include "platform/windows/detached_thread.h"

namespace sonarel::listening {
namespace {

// Hands `payload` to the window; it stays ours (and is freed here) when the post fails.
template <typename Payload>
void post_owned(HWND window, UINT message, std::uint64_t generation, std::unique_ptr<Payload> payload) {
  if (PostMessageW(window, message, static_cast<WPARAM>(generation), reinterpret_cast<LPARAM>(payload.get()))) {
    // The window may already have deleted the payload by now, so it must not be read after a
    // successful post; release only gives up the pointer.
    payload.release();
  }
}

void post_status(HWND window, std::uint64_t generation, RunStatus::Kind kind, std::string text) {
  post_owned(window, WM_LISTEN_STATUS, generation, std::make_unique<RunStatus>(RunStatus{kind, std::move(text)}));
}

constexpr char kNoThreadReason[] = ": Windows could not start a thread.";

}  // namespace

void run_listening_worker(HWND window, std::uint64_t generation, StopFlag stop_flag, audio::SoundSource source,
                          const LoopEnvironment& environment) {
  auto outcome = recognition_loop(
      source, *stop_flag,
      [&] { post_status(window, generation, RunStatus::Kind::progress, std::string(kStillListening)); }, environment,
      [&](const std::string& text) { post_status(window, generation, RunStatus::Kind::notice, text); });
  // Posted from the same thread after the loop has returned, so it queues behind the statuses
  // posted during the loop.
  post_owned(window, WM_LISTEN_RESULT, generation, std::make_unique<recognition::RecognitionOutcome>(std::move(outcome)));
}

WorkerStarted start_listening_worker(const platform::ThreadStart& start_thread, HWND window, std::uint64_t generation,
                                     StopFlag stop_flag, audio::SoundSource source) {
  // The closure owns copies of everything it uses, because this function can return while the run
  // goes on. The environment is built inside it, so the settings are read on the worker thread.
  const bool started = start_thread([window, generation, stop_flag = std::move(stop_flag), source] {
    run_listening_worker(window, generation, stop_flag, source, window_environment());
  });
  if (!started) return std::unexpected(recognition::Failed{std::string("Could not start listening") + kNoThreadReason});
  return {};
}

void run_file_worker(HWND window, std::uint64_t generation, StopFlag stop_flag, const std::string& path,
                     const FileEnvironment& environment) {
  FileRunResult result = recognise_file(
      path, *stop_flag,
      [&] { post_status(window, generation, RunStatus::Kind::progress, still_recognising_text(path)); },
      environment);
  post_owned(window, WM_LISTEN_RESULT, generation,
             std::make_unique<recognition::RecognitionOutcome>(std::move(result.outcome)));
}

WorkerStarted start_file_worker(const platform::ThreadStart& start_thread, HWND window, std::uint64_t generation,
                                StopFlag stop_flag, std::string path) {
  // Taken before path is moved into the closure, since the failure message below still needs it.
  std::string name = file_display_name(path);
  const bool started = start_thread([window, generation, stop_flag = std::move(stop_flag), path = std::move(path)] {
    run_file_worker(window, generation, stop_flag, path, program_file_environment());
  });
  if (!started) return std::unexpected(recognition::Failed{"Could not start recognising " + name + kNoThreadReason});
  return {};
}

void run_keep_listening_worker(HWND window, std::uint64_t generation, StopFlag stop_flag, audio::SoundSource source,
                               const LoopEnvironment& environment, const std::function<double()>& jitter) {
  KeepListeningEvents events;
  events.logged = [&](const history::Track& track) {
    // The window reads the track later, on its own thread, so it gets a copy rather than the
    // loop's reference.
    post_owned(window, WM_LISTEN_SONG, generation, std::make_unique<history::Track>(track));
  };
  events.notice = [&](const std::string& text) {
    post_status(window, generation, RunStatus::Kind::notice, text);
  };
  auto outcome = keep_listening(source, *stop_flag, [] { return true; }, events, environment, jitter);
  post_owned(window, WM_LISTEN_RESULT, generation, std::make_unique<recognition::RecognitionOutcome>(std::move(outcome)));
}

WorkerStarted start_keep_listening_worker(const platform::ThreadStart& start_thread, HWND window,
                                         std::uint64_t generation, StopFlag stop_flag, audio::SoundSource source) {
  const bool started = start_thread([window, generation, stop_flag = std::move(stop_flag), source] {
    // The generator lives in the closure for the length of the run, so the jitter callback can
    // refer to it. Each run has its own, which needs no lock between threads.
    std::mt19937_64 random(std::random_device{}());
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    run_keep_listening_worker(window, generation, stop_flag, source, window_environment(),
                              [&] { return unit(random); });
  });
  if (!started) {
    return std::unexpected(recognition::Failed{std::string("Could not start listening continuously") + kNoThreadReason});
  }
  return {};
}

}  // namespace sonarel::listening
