#include <cstdlib>
#include <memory>
#include <utility>

#include "ui/listening_controller.h"

namespace sonarel::ui {
namespace {

struct WorkerArguments {
  HWND window;
  std::uint64_t generation;
  listening::StopFlag stop_flag;
};

DWORD WINAPI worker_thread(void* parameter) {
  std::unique_ptr<WorkerArguments> arguments(static_cast<WorkerArguments*>(parameter));
  listening::listening_worker(arguments->window, arguments->generation, std::move(arguments->stop_flag));
  return 0;
}

}  // namespace

void start_worker_thread(HWND window, std::uint64_t generation, listening::StopFlag stop_flag) {
  auto arguments = std::make_unique<WorkerArguments>(WorkerArguments{window, generation, std::move(stop_flag)});
  HANDLE thread = CreateThread(nullptr, 0, worker_thread, arguments.get(), 0, nullptr);
  // Without a worker thread the program cannot go on.
  if (thread == nullptr) std::abort();
  arguments.release();  // the thread owns them now
  CloseHandle(thread);  // detached: nobody waits for it
}

}  // namespace sonarel::ui
