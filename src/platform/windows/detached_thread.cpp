/*
 * Hands a callable to a new thread through a heap copy: start_detached_thread owns it until
 * CreateThread succeeds, then run_body destroys it after the call.
 */
#include "platform/windows/detached_thread.h"

#include <windows.h>

#include <memory>
#include <utility>

#include "platform/windows/unique_handle.h"

namespace sonarel::platform {
namespace {

DWORD WINAPI run_body(void* parameter) {
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(parameter));
  (*body)();
  return 0;
}

}  // namespace

bool start_detached_thread(std::function<void()> body) {
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  const UniqueHandleNull thread(::CreateThread(nullptr, 0, run_body, owned.get(), 0, nullptr));
  if (!thread) return false;
  // The body may already have run and been freed by now; release only forgets the pointer.
  owned.release();  // the thread owns it now
  return true;
}

}  // namespace sonarel::platform
