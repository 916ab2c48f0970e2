#pragma once

// sonarel's icon in the notification area: added with the main window, its tooltip
// following the run in progress, a balloon for results the user would otherwise miss, removed
// with the window.

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <string_view>

#include "ui/window/run_kind.h"

namespace sonarel::ui {

// The message the shell sends the main window about the icon (version 4 layout: the
// event in the low word of lParam, the anchor point in wParam).
constexpr UINT WM_NOTIFICATION_ICON = WM_APP + 10;

// Shell_NotifyIconW, or a recorder in tests.
using ShellNotifyIcon = std::function<BOOL(DWORD message, NOTIFYICONDATAW* data)>;

class NotificationIcon {
 public:
  NotificationIcon() = default;
  NotificationIcon(HWND window, HICON icon, ShellNotifyIcon shell);

  // Adds the icon (again, after Explorer restarted) and asks for version 4 behaviour.
  bool add();
  // The tooltip for the run in progress: "sonarel", "sonarel – Listening…" or
  // "sonarel – Recognising…" (a file).
  void show_run(RunKind run);
  // A balloon titled "sonarel" with the text; Windows 10 shows it as a toast.
  void show_balloon(std::string_view text);
  void remove();

 private:
  NOTIFYICONDATAW identity() const;
  void fill_tip(NOTIFYICONDATAW& data) const;

  HWND window_ = nullptr;
  HICON icon_ = nullptr;  // shared, loaded with LR_SHARED: not destroyed
  ShellNotifyIcon shell_;
  RunKind run_ = RunKind::none;
  bool added_ = false;
};

}  // namespace sonarel::ui
