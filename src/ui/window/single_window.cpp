#include "ui/window/single_window.h"

#include <string>
#include <string_view>
#include <thread>

#include "platform/windows/long_path.h"
#include "platform/windows/utf16.h"
#include "ui/window/main_window.h"

namespace sonarel::ui {
namespace {

// "Local\": the mutex belongs to this logon session, so another user's sonarel on the
// same computer (fast user switching, a terminal server) is not this one's.
constexpr wchar_t kMutexName[] = L"Local\\sonarel-window";

}  // namespace

WindowClaim WindowClaim::claim() {
  WindowClaim claim;
  claim.mutex_.reset(CreateMutexW(nullptr, FALSE, kMutexName));
  claim.first_ = !claim.mutex_ || GetLastError() != ERROR_ALREADY_EXISTS;
  return claim;
}

app::WindowRequest second_start_request(const std::vector<std::string>& files) {
  if (files.empty()) return {};
  const std::wstring full = platform::absolute_path(platform::to_utf16(files.front()));
  return {app::WindowRequest::Kind::recognise_file, platform::to_utf8(full)};
}

bool hand_to_first_window(const app::WindowRequest& request, std::chrono::milliseconds wait) {
  const std::string bytes = app::encode_window_request(request);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (HWND window = FindWindowW(kMainWindowClass, nullptr); window != nullptr) {
      // The window comes forward for the user who just started sonarel again; Windows
      // lets it take the foreground only with this process's leave.
      DWORD process = 0;
      GetWindowThreadProcessId(window, &process);
      if (process != 0) AllowSetForegroundWindow(process);
      COPYDATASTRUCT data{};
      data.dwData = app::kWindowRequestTag;
      data.cbData = static_cast<DWORD>(bytes.size());
      data.lpData = const_cast<char*>(bytes.data());
      DWORD_PTR answer = 0;
      if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000,
                              &answer) != 0) {
        return answer == TRUE;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::optional<app::WindowRequest> window_request_of(const COPYDATASTRUCT* data) {
  if (data == nullptr || data->dwData != app::kWindowRequestTag) return std::nullopt;
  if (data->cbData > 0 && data->lpData == nullptr) return std::nullopt;
  return app::decode_window_request(std::string_view(static_cast<const char*>(data->lpData), data->cbData));
}

}  // namespace sonarel::ui
