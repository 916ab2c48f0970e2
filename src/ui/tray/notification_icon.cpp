#include "ui/tray/notification_icon.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/windows/utf16.h"

namespace sonarel::ui {
namespace {

constexpr UINT kIconId = 1;
constexpr wchar_t kTip[] = L"sonarel";
constexpr wchar_t kListeningTip[] = L"sonarel \u2013 Listening\u2026";
constexpr wchar_t kKeepingTip[] = L"sonarel \u2013 Listening continuously\u2026";
constexpr wchar_t kRecognisingTip[] = L"sonarel \u2013 Recognising\u2026";
constexpr wchar_t kBalloonTitle[] = L"sonarel";

// Copies as much of the text as fits with its terminating NUL, never splitting a
// surrogate pair.
template <std::size_t N>
void copy_truncated(wchar_t (&target)[N], std::wstring_view text) {
  if (text.size() >= N) {
    text = text.substr(0, N - 1);
    if (IS_HIGH_SURROGATE(text.back())) text.remove_suffix(1);
  }
  std::copy(text.begin(), text.end(), target);
  target[text.size()] = L'\0';
}

// A fixed text, terminating NUL included, that is known to fit.
template <std::size_t N, std::size_t M>
void copy_fixed(wchar_t (&target)[N], const wchar_t (&text)[M]) {
  static_assert(M <= N);
  std::copy_n(text, M, target);
}

}  // namespace

NotificationIcon::NotificationIcon(HWND window, HICON icon, ShellNotifyIcon shell)
    : window_(window), icon_(icon), shell_(std::move(shell)) {}

NOTIFYICONDATAW NotificationIcon::identity() const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window_;
  data.uID = kIconId;
  return data;
}

void NotificationIcon::fill_tip(NOTIFYICONDATAW& data) const {
  // With version 4 the standard tooltip shows only when asked for.
  data.uFlags |= NIF_TIP | NIF_SHOWTIP;
  switch (run_) {
    case RunKind::none:
      copy_fixed(data.szTip, kTip);
      break;
    case RunKind::listening:
      copy_fixed(data.szTip, kListeningTip);
      break;
    case RunKind::file:
      copy_fixed(data.szTip, kRecognisingTip);
      break;
    case RunKind::keeping:
      copy_fixed(data.szTip, kKeepingTip);
      break;
  }
}

bool NotificationIcon::add() {
  if (!shell_ || window_ == nullptr) return false;
  NOTIFYICONDATAW data = identity();
  data.uFlags = NIF_MESSAGE | NIF_ICON;
  data.uCallbackMessage = WM_NOTIFICATION_ICON;
  data.hIcon = icon_;
  fill_tip(data);
  // TaskbarCreated also comes when the icon survived (a change of the display's DPI, for
  // one): then the icon is already there and is brought up to date instead.
  added_ = shell_(NIM_ADD, &data) != FALSE || shell_(NIM_MODIFY, &data) != FALSE;
  if (!added_) return false;
  data.uVersion = NOTIFYICON_VERSION_4;
  shell_(NIM_SETVERSION, &data);
  return true;
}

void NotificationIcon::show_run(RunKind run) {
  run_ = run;
  if (!added_) return;
  NOTIFYICONDATAW data = identity();
  fill_tip(data);
  shell_(NIM_MODIFY, &data);
}

void NotificationIcon::show_balloon(std::string_view text) {
  if (!added_) return;
  NOTIFYICONDATAW data = identity();
  data.uFlags = NIF_INFO;
  copy_truncated(data.szInfo, platform::to_utf16(text));
  copy_fixed(data.szInfoTitle, kBalloonTitle);
  // The program's own icon beside the text.
  data.dwInfoFlags = NIIF_USER;
  data.hBalloonIcon = icon_;
  shell_(NIM_MODIFY, &data);
}

void NotificationIcon::remove() {
  if (!added_) return;
  added_ = false;
  NOTIFYICONDATAW data = identity();
  shell_(NIM_DELETE, &data);
}

}  // namespace sonarel::ui
