#include "ui/tray/tray_menu.h"

#include <array>
#include <string>

#include "platform/windows/unique_handle.h"
#include "speech/announcer.h"
#include "ui/window/app_state.h"
#include "ui/window/listening_controller.h"
#include "ui/commands/settings_command.h"
#include "settings/start_with_windows.h"
#include "ui/window/state_work.h"

namespace sonarel::ui {
namespace {

struct TrayMenuItem {
  int id;
  const wchar_t* text;
  bool available = true;
  bool checked = false;
};

TrayMenuItem first_item(RunKind run) {
  switch (run) {
    case RunKind::listening:
      return {ID_TRAY_STOP, L"Stop listening"};
    case RunKind::file:
      return {ID_TRAY_STOP, L"Stop recognising"};
    case RunKind::keeping:
      return {ID_TRAY_STOP, L"Stop"};
    case RunKind::none:
      break;
  }
  return {ID_TRAY_RECOGNISE, L"Recognise"};
}

// The menu says what each item will do now: during a run the first item stops it, and
// the items that would start another are unavailable (kept in their places). "Sound cues"
// is checked while the cues are on, "Start with Windows" while Windows starts sonarel.
std::array<TrayMenuItem, 9> tray_menu_items(RunKind run, bool sound_cues, bool starting_with_windows) {
  const bool running = run != RunKind::none;
  return {{
      first_item(run),
      {ID_TRAY_RECOGNISE_SYSTEM, L"Recognise what this computer plays", !running},
      {ID_TRAY_KEEP, L"Keep listening", !running},
      {ID_TRAY_KEEP_SYSTEM, L"Keep listening to this computer", !running},
      {ID_TRAY_SOUND_CUES, L"Sound cues", true, sound_cues},
      {ID_TRAY_START_WITH_WINDOWS, L"Start with Windows", true, starting_with_windows},
      {ID_TRAY_SETTINGS, L"Settings\u2026"},
      {ID_TRAY_SHOW, L"Show sonarel"},
      {ID_TRAY_EXIT, L"Exit"},
  }};
}

// Like F5 and Shift+F5: a run in progress is stopped.
void toggle_from_menu(audio::SoundSource source) {
  with_app_state([source](AppState& state) { toggle_listening(state, source, speech::RunTrigger::tray_menu); });
}

// Like Ctrl+F5 and Ctrl+Shift+F5.
void keep_from_menu(audio::SoundSource source) {
  with_app_state([source](AppState& state) { toggle_keep_listening(state, source, speech::RunTrigger::tray_menu); });
}

// Turns the cues on or off and keeps the choice for the next start.
void toggle_sound_cues() {
  with_app_state([](AppState& state) {
    state.sound_cues = !state.sound_cues;
    if (state.store_sound_cues) state.store_sound_cues(state.sound_cues);
  });
}

// Windows starts this sonarel at sign-in, or stops doing so; either way the user hears it.
// What is registered is the window program, even when the console twin opened the window.
void toggle_start_with_windows() {
  with_app_state([](AppState& state) {
    const settings::StartupKeys& keys = state.startup_keys;
    std::string text;
    if (settings::starts_with_windows(state.window_program, keys)) {
      const auto stopped = settings::stop_starting_with_windows(keys);
      text = stopped ? "sonarel will no longer start with Windows."
                     : "Could not stop sonarel starting with Windows: " + stopped.error() + ".";
    } else {
      const auto started = settings::start_with_windows(state.window_program, keys);
      text = started ? "sonarel will start with Windows, in the notification area."
                     : "Could not make sonarel start with Windows: " + started.error() + ".";
    }
    speech::announce(text);
  });
}

}  // namespace

void show_tray_menu(HWND window, POINT at) {
  const AppState* state = peek_app_state();
  const RunKind run = state != nullptr ? run_kind(*state) : RunKind::none;
  const bool sound_cues = state != nullptr ? state->sound_cues : true;
  const bool starting_with_windows = state != nullptr && settings::starts_with_windows(state->window_program, state->startup_keys);
  platform::UniqueMenu menu(CreatePopupMenu());
  if (!menu) return;
  for (const TrayMenuItem& item : tray_menu_items(run, sound_cues, starting_with_windows)) {
    const UINT flags = MF_STRING | (item.available ? MF_ENABLED : MF_GRAYED) | (item.checked ? MF_CHECKED : 0u);
    AppendMenuW(menu.get(), flags, static_cast<UINT_PTR>(item.id), item.text);
  }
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
    case ID_TRAY_KEEP:
      keep_from_menu(audio::SoundSource::microphone);
      return true;
    case ID_TRAY_KEEP_SYSTEM:
      keep_from_menu(audio::SoundSource::system_audio);
      return true;
    case ID_TRAY_SOUND_CUES:
      toggle_sound_cues();
      return true;
    case ID_TRAY_STOP:
      // Only a stop: a run that ended while the menu was open is not started again.
      with_app_state([](AppState& state) { stop_listening(state); });
      return true;
    case ID_TRAY_START_WITH_WINDOWS:
      toggle_start_with_windows();
      return true;
    case ID_TRAY_SETTINGS:
      open_settings();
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
