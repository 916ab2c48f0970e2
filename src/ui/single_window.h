#pragma once

// One sonarel window per user session. The first start of the window holds a named
// mutex of the session for as long as it runs; a later start hands what it was asked
// (show the window, or recognise a file) to that window with WM_COPYDATA and ends.

#include <windows.h>

#include <chrono>
#include <optional>

#include "app/window_request.h"
#include "platform/windows/unique_handle.h"

namespace sonarel::ui {

class WindowClaim {
 public:
  // Claims the session's window. A mutex that cannot be made at all leaves this start
  // the first: a second window is better than none.
  static WindowClaim claim();

  // Whether no other start of the window runs in this session.
  bool first() const { return first_; }

 private:
  platform::UniqueHandleNull mutex_;
  bool first_ = true;
};

// Sends the request to the first window, waiting up to `wait` for that window to exist
// (the other start may still be opening it). False when no window took it.
bool hand_to_first_window(const app::WindowRequest& request,
                          std::chrono::milliseconds wait = std::chrono::seconds(10));

// The request a WM_COPYDATA carries, or none for data that is not a sound one.
std::optional<app::WindowRequest> window_request_of(const COPYDATASTRUCT* data);

}  // namespace sonarel::ui
