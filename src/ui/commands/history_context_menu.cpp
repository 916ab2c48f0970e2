/*
 * Shows the history's context menu and runs the chosen command. What the menu needs is read from
 * AppState first, then the access is released, because both the menu and the command that follows
 * need it free. An empty history gets no menu.
 */
#include "ui/commands/history_context_menu.h"

#include <string>

#include "platform/windows/unique_handle.h"
#include "platform/windows/utf16.h"
#include "ui/window/app_state.h"
#include "ui/commands/history_commands.h"

namespace sonarel::ui {

POINT history_menu_position(HWND history_list, int item, LPARAM lparam) {
  const auto low = static_cast<WORD>(LOWORD(lparam));
  const auto high = static_cast<WORD>(HIWORD(lparam));
  if (low == 0xFFFF && high == 0xFFFF) {
    RECT rect{};
    SendMessageW(history_list, LB_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&rect));
    POINT point{rect.left + 20, rect.bottom};  // 20 pixels whatever the DPI
    ClientToScreen(history_list, &point);
    return point;
  }
  // The halves are signed: on a monitor left of the primary one, 0xFFF6 means -10, not 65526.
  return POINT{static_cast<short>(low), static_cast<short>(high)};
}

void show_history_context_menu(LPARAM lparam) {
  AppStateAccess state;
  if (!state) return;
  const HWND list = state->history_list;
  const HWND owner = state->main_window;
  const std::size_t count = state->history.entries.size();
  const LRESULT selection = SendMessageW(list, LB_GETCURSEL, 0, 0);
  // Without a usable selection the menu is placed at the first item.
  const int item = selection >= 0 && static_cast<std::size_t>(selection) < count ? static_cast<int>(selection) : 0;
  state.release();  // the menu runs a nested message loop
  if (count == 0) return;

  const POINT at = history_menu_position(list, item, lparam);
  platform::UniqueMenu menu(CreatePopupMenu());
  if (!menu) return;
  for (const HistoryMenuItem& entry : kHistoryMenuItems) {
    const std::wstring text = platform::to_utf16(entry.text);
    AppendMenuW(menu.get(), MF_STRING, static_cast<UINT_PTR>(entry.command), text.c_str());
  }
  // TPM_RETURNCMD makes the call return the command's id instead of posting WM_COMMAND; 0 means
  // nothing was chosen.
  const int chosen = static_cast<int>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr));
  // The menu is destroyed before the command runs, since that may open a dialog and take a while.
  menu.reset();
  if (chosen >= 1) run_history_command(chosen);
}

}  // namespace sonarel::ui
