#pragma once

// One sonarel window per user session. The first start of the window holds a named
// mutex of the session for as long as it runs; a later start hands what it was asked
// (show the window, or recognise a file) to that window with WM_COPYDATA and ends.

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/window_request.h"
#include "platform/windows/unique_handle.h"

namespace sonarel::ui {

// Posted by the window to itself with a copied request (owned by lParam), so that what a
// second start asked is done after its WM_COPYDATA has returned.
constexpr UINT WM_WINDOW_REQUEST = WM_APP + 31;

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

// What a second start given these files asks of the first window: the first file, named
// in full against this process's current folder (the window runs in a folder of its own);
// without files, the window.
app::WindowRequest second_start_request(const std::vector<std::string>& files);

// The request a WM_COPYDATA carries, or none for data that is not a sound one.
std::optional<app::WindowRequest> window_request_of(const COPYDATASTRUCT* data);

}  // namespace sonarel::ui
