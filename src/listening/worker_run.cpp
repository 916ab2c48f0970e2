#include "listening/worker_run.h"

#include <memory>
#include <string>

#include "listening/console_format.h"

namespace sonarel::listening {
namespace {

// Hands `payload` to the window; it stays ours (and is freed here) when the post fails.
template <typename Payload>
void post_owned(HWND window, UINT message, std::uint64_t generation, std::unique_ptr<Payload> payload) {
  if (PostMessageW(window, message, static_cast<WPARAM>(generation), reinterpret_cast<LPARAM>(payload.get()))) {
    payload.release();
  }
}

}  // namespace

void run_listening_worker(HWND window, std::uint64_t generation, StopFlag stop_flag,
                          const LoopEnvironment& environment) {
  auto outcome = recognition_loop(
      *stop_flag,
      [&] { post_owned(window, WM_LISTEN_STATUS, generation, std::make_unique<std::string>(kStillListening)); },
      environment);
  post_owned(window, WM_LISTEN_RESULT, generation, std::make_unique<recognition::RecognitionOutcome>(std::move(outcome)));
}

}  // namespace sonarel::listening
