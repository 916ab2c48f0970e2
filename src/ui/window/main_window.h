#pragma once

// The main window: start-up and its window procedure.

#include <windows.h>

#include <functional>

#include "history/history.h"
#include "listening/program_environment.h"
#include "platform/windows/environment.h"
#include "ui/window/app_state.h"
#include "speech/cue_player.h"
#include "ui/dialogs/save_file_dialog.h"
#include "settings/registry_store.h"
#include "settings/start_with_windows.h"

namespace sonarel::ui {

// The main window's class, by which other programs (and a second sonarel) find it.
inline constexpr wchar_t kMainWindowClass[] = L"sonarel_main";

// What the window needs from the program, given once at start-up.
struct MainWindowServices {
  std::function<history::History()> open_history;  // the history to show and keep
  WorkerStart start_worker;                         // starts one listening run
  FileWorkerStart start_file_worker;                // starts one run over an audio file
  WorkerStart start_keep_worker;                    // starts keeping listening
  ShellNotifyIcon notify_icon = &Shell_NotifyIconW;  // the notification area
  ExportFileChooser choose_export_file = &show_export_dialog;  // where Ctrl+E writes
  CuePlayer play_cue = &speech::play_cue;                      // the sound cues
  std::function<bool()> read_sound_cues = [] { return settings::read_sound_cues(); };
  SoundCuesStore store_sound_cues = [](bool on) { return settings::write_sound_cues(on); };
  bool start_in_tray = false;  // the window stays hidden until the icon brings it back
  settings::StartupKeys startup_keys = {};  // the user's Run keys; tests give keys of their own
  settings::RegistryPlace settings_place = {};  // the user's settings; tests give a key of their own
  DeviceLister list_devices = &audio::connected_devices;  // the devices the Settings dialog offers
  // Hands the devices the Settings dialog kept to the runs in progress and to come.
  DeviceUser use_devices = &listening::choose_program_devices;
  // The running program (sonarel.exe or its console twin), beside which "Start with
  // Windows" finds the window program; tests give one of their own.
  std::wstring running_executable = platform::executable_path();
};

// Start-up from OLE to the focused Recognise button, in the program's order: the window,
// its four controls and font, the history (from services.open_history), the AppState
// slot, the list and layout, showing the window and the announcer; then the global keys
// (a key another program holds is reported in the status line) and the notification-area
// icon. With `start_in_tray` the window is made but not shown. Returns the main window.
HWND start_main_window(MainWindowServices services);

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace sonarel::ui
