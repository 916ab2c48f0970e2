#include "listening/listening_worker.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "listening/console_format.h"
#include "listening/program_environment.h"

namespace sonarel::listening {
namespace {

// Hands `payload` to the window; it stays ours (and is freed here) when the post fails.
template <typename Payload>
void post_owned(HWND window, UINT message, std::uint64_t generation, std::unique_ptr<Payload> payload) {
  if (PostMessageW(window, message, static_cast<WPARAM>(generation), reinterpret_cast<LPARAM>(payload.get()))) {
    payload.release();
  }
}

struct WorkerArguments {
  HWND window;
  std::uint64_t generation;
  StopFlag stop_flag;
  audio::SoundSource source;
};

DWORD WINAPI worker_thread(void* parameter) {
  std::unique_ptr<WorkerArguments> arguments(static_cast<WorkerArguments*>(parameter));
  run_listening_worker(arguments->window, arguments->generation, std::move(arguments->stop_flag), arguments->source,
                       program_environment());
  return 0;
}

}  // namespace

void run_listening_worker(HWND window, std::uint64_t generation, StopFlag stop_flag, audio::SoundSource source,
                          const LoopEnvironment& environment) {
  auto outcome = recognition_loop(
      source, *stop_flag,
      [&] { post_owned(window, WM_LISTEN_STATUS, generation, std::make_unique<std::string>(kStillListening)); },
      environment);
  post_owned(window, WM_LISTEN_RESULT, generation, std::make_unique<recognition::RecognitionOutcome>(std::move(outcome)));
}

void start_listening_worker(HWND window, std::uint64_t generation, StopFlag stop_flag, audio::SoundSource source) {
  auto arguments = std::make_unique<WorkerArguments>(WorkerArguments{window, generation, std::move(stop_flag), source});
  HANDLE thread = CreateThread(nullptr, 0, worker_thread, arguments.get(), 0, nullptr);
  // Without a worker thread the program cannot go on.
  if (thread == nullptr) std::abort();
  arguments.release();  // the thread owns them now
  CloseHandle(thread);  // detached: nobody waits for it
}

}  // namespace sonarel::listening
