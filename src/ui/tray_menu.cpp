#include "ui/tray_menu.h"

#include "platform/windows/unique_handle.h"
#include "ui/app_state.h"
#include "ui/listening_controller.h"

namespace sonarel::ui {
namespace {

struct TrayMenuItem {
  int id;
  const wchar_t* text;
};

constexpr TrayMenuItem kTrayMenuItems[] = {
    {ID_TRAY_RECOGNISE, L"Recognise"},
    {ID_TRAY_RECOGNISE_SYSTEM, L"Recognise what this computer plays"},
    {ID_TRAY_SHOW, L"Show sonarel"},
    {ID_TRAY_EXIT, L"Exit"},
};

// Like F5 and Shift+F5: a run in progress is stopped.
void toggle_from_menu(audio::SoundSource source) {
  if (AppStateAccess state; state) toggle_listening(*state, source);
}

}  // namespace

void show_tray_menu(HWND window, POINT at) {
  platform::UniqueMenu menu(CreatePopupMenu());
  if (!menu) return;
  for (const TrayMenuItem& item : kTrayMenuItems)
    AppendMenuW(menu.get(), MF_STRING, static_cast<UINT_PTR>(item.id), item.text);
  // In bold, as the shell's convention has it: what a click on the icon does.
  SetMenuDefaultItem(menu.get(), ID_TRAY_SHOW, FALSE);
  // A notification-area menu closes when the user clicks elsewhere only if its owner is
  // the foreground window, and the WM_NULL afterwards lets the menu end cleanly.
  SetForegroundWindow(window);
  const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  TrackPopupMenuEx(menu.get(), align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, at.x, at.y, window, nullptr);
  PostMessageW(window, WM_NULL, 0, 0);
}

void show_main_window(HWND window) {
  ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
  // With the About box open the main window is disabled: the box comes forward instead.
  SetForegroundWindow(GetLastActivePopup(window));
}

bool run_tray_command(HWND window, int id) {
  switch (id) {
    case ID_TRAY_RECOGNISE:
      toggle_from_menu(audio::SoundSource::microphone);
      return true;
    case ID_TRAY_RECOGNISE_SYSTEM:
      toggle_from_menu(audio::SoundSource::system_audio);
      return true;
    case ID_TRAY_SHOW:
      show_main_window(window);
      return true;
    case ID_TRAY_EXIT:
      // As the close box: listening ends and the window goes.
      SendMessageW(window, WM_CLOSE, 0, 0);
      return true;
    default:
      return false;
  }
}

}  // namespace sonarel::ui
