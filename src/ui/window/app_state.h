#pragma once

// The one record of UI state, its per-thread slot on the UI thread and the exclusive,
// never-waiting access every handler takes before it touches it.

#include <windows.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound_source.h"
#include "audio/wasapi_endpoints.h"
#include "history/history.h"
#include "listening/listening_worker.h"
#include "platform/serial_worker.h"
#include "settings/registry_store.h"
#include "speech/cue_choice.h"
#include "ui/window/command_ids.h"
#include "ui/tray/notification_icon.h"
#include "ui/window/run_kind.h"
#include "ui/dialogs/save_file_dialog.h"
#include "settings/start_with_windows.h"

namespace sonarel::ui {

// Starts one listening run over the source: the program's worker thread, or a recorder
// in tests. A run that cannot start gives its failure, the run's result.
using WorkerStart = std::function<listening::WorkerStarted(HWND window, std::uint64_t generation,
                                                           listening::StopFlag stop_flag, audio::SoundSource source)>;

// Starts one run over an audio file (UTF-8 path): the program's worker thread, or a
// recorder in tests. A run that cannot start gives its failure, the run's result.
using FileWorkerStart = std::function<listening::WorkerStarted(HWND window, std::uint64_t generation,
                                                               listening::StopFlag stop_flag, std::string path)>;

// Plays a sound cue: PlaySound, or a recorder in tests.
using CuePlayer = std::function<void(speech::Cue cue)>;
// Stores the "Sound cues" setting; false when it could not be stored.
using SoundCuesStore = std::function<bool(bool on)>;

// The connected devices of a kind, for the Settings dialog: the system's, or a test's.
using DeviceLister =
    std::function<std::expected<std::vector<settings::ConnectedDevice>, std::string>(audio::EndpointKind kind)>;

// Hands a new choice of devices to the runs: the program's own record, or a test's.
using DeviceUser = std::function<void(const settings::Settings& chosen)>;

// Asks where the history's export goes: the Save dialog, or an answer given by a test.
using ExportFileChooser = std::function<SaveFileChoice(HWND owner)>;

struct AppState {
  history::History history;
  // Saves and refreshes of the history, one at a time off the UI thread; made at the first.
  std::shared_ptr<platform::SerialWorker> history_worker;
  // What the file held, as the worker's jobs last saw it; theirs alone once the first is given.
  std::shared_ptr<history::SeenTracks> history_seen;
  std::uint64_t history_revision = 0;  // changes made here to history.entries
  bool history_unsaved = false;        // a change here that the last save could not write
  WorkerStart start_worker;
  FileWorkerStart start_file_worker;
  WorkerStart start_keep_worker;
  ExportFileChooser choose_export_file;
  HWND main_window = nullptr;
  HWND recognise_button = nullptr;
  HWND status_label = nullptr;
  HWND history_label = nullptr;
  HWND history_list = nullptr;
  HFONT font = nullptr;          // owned; deleted when the main window is destroyed
  std::uint64_t last_generation = 0;  // the last generation given to any run
  // Listening to a sound source: once, or keeping listening.
  struct SoundRun {
    std::uint64_t generation = 0;   // of the run in progress, or of the last one
    listening::StopFlag stop_flag;  // present (non-null) exactly while it runs
    bool keeping = false;           // it keeps listening
    audio::SoundSource source = audio::SoundSource::microphone;
    speech::RunTrigger trigger = speech::RunTrigger::window_key;  // how it started
    int songs_logged = 0;           // by keeping listening
  } sound;
  // The keeping-listening runs whose workers have not ended (the one in progress, and any
  // that were stopped and may still send the song they found): their songs are kept.
  std::vector<std::uint64_t> keeping_runs;
  // Recognising a file: alone, or beside keeping listening.
  struct FileRun {
    std::uint64_t generation = 0;
    listening::StopFlag stop_flag;  // present exactly while it runs
    std::string path;               // UTF-8
    speech::RunTrigger trigger = speech::RunTrigger::window_key;
  } file;
  bool sound_cues = true;         // the "Sound cues" setting
  CuePlayer play_cue;
  SoundCuesStore store_sound_cues;
  NotificationIcon notification_icon;
  settings::StartupKeys startup_keys;  // where "Start with Windows" reads and writes
  settings::RegistryPlace settings_place;  // where the chosen devices are kept
  std::string find_words;                  // the words last looked for (UTF-8), for F3 and the next Find
  DeviceLister list_devices;               // the devices the Settings dialog offers
  DeviceUser use_devices;                  // a run in progress moves to the devices chosen
  std::wstring window_program;  // the running window program (the .exe): what Windows starts at sign-in
};

// The run in progress as the button and the icon show it: the sound run, else the file.
RunKind run_kind(const AppState& state);

// Fills this thread's slot (once, at start-up).
void fill_app_state(AppState state);
// Empties this thread's slot and returns what it held; for tests that start the window
// more than once in one process. Must not be called while access is held.
std::optional<AppState> take_app_state();

// Whether this thread's slot is filled, held or not.
bool app_state_filled() noexcept;

// Exclusive access to this thread's AppState. Taking it never waits: the guard is empty
// when the slot is empty or access is already held further up the call stack, and the
// caller then queues its work (state_work.h) or skips it. Give access back (release() or the
// end of the guard's scope) before anything that runs a nested message loop or sends
// the main window a message whose handler needs the state.
class AppStateAccess {
 public:
  AppStateAccess() noexcept;
  ~AppStateAccess();
  AppStateAccess(const AppStateAccess&) = delete;
  AppStateAccess& operator=(const AppStateAccess&) = delete;

  explicit operator bool() const noexcept { return state_ != nullptr; }
  AppState& operator*() const noexcept { return *state_; }
  AppState* operator->() const noexcept { return state_; }
  AppState* get() const noexcept { return state_; }

  // Gives access back early; the guard is empty afterwards.
  void release() noexcept;

 private:
  AppState* state_ = nullptr;
};

// Read-only look at the state without taking access: non-null when the slot is filled
// and access is free. For the few places that only read a handle (the list-key test,
// the clipboard owner, the About box owner); never keep the pointer.
const AppState* peek_app_state() noexcept;

}  // namespace sonarel::ui
