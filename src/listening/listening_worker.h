#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace sonarel::listening {

// Posted to the main window. wParam: the run's generation number.
// WM_LISTEN_STATUS lParam: std::string* (owned UTF-8 text, "Still listening…").
// WM_LISTEN_RESULT lParam: recognition::RecognitionOutcome* (owned).
// The window deletes the payload whatever it does with the message.
constexpr UINT WM_LISTEN_STATUS = WM_APP + 1;
constexpr UINT WM_LISTEN_RESULT = WM_APP + 2;

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// Thread body of one listening run from the window.
void listening_worker(HWND window, std::uint64_t generation, StopFlag stop_flag);

}  // namespace sonarel::listening
