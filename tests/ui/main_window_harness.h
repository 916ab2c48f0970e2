#pragma once

// One harness for the window tests: starts the real main window in the test process
// through the program's own start-up, with a history in a temporary folder of its own,
// feeds it messages through the program's own message handling, reads it back, and
// closes it and removes the folder at the end.

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "history/history.h"
#include "history/track.h"
#include "listening/listening_worker.h"
#include "recognition/outcome.h"
#include "speech/cue_choice.h"
#include "settings/registry_store.h"
#include "ui/window/app_state.h"

namespace sonarel::ui::testing {

struct TrackFields {
  std::string url = {};  // none unless given
  std::string when = "2026-12-13T10:00:00";
};
history::Track make_track(std::string title, std::string artist, TrackFields fields = {});
// Five songs, "Artist 0 – Song 0" to "Artist 4 – Song 4", each with a page URL.
std::vector<history::Track> five_tracks();

// A fresh folder under the temporary folder, removed with its contents on destruction.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct WorkerStartRecord {
  HWND window;
  std::uint64_t generation;
  listening::StopFlag stop_flag;
  audio::SoundSource source;
};

struct FileStartRecord {
  std::uint64_t generation;
  listening::StopFlag stop_flag;
  std::string path;
};

// One Shell_NotifyIconW call as the window made it.
struct NotifyIconCall {
  DWORD message;
  NOTIFYICONDATAW data;
};

// Where the windows of the tests read and write "Start with Windows": never the user's
// own Run key.
inline constexpr settings::StartupKeys kTestStartupKeys{L"Software\\sonarel-tests\\Run",
                                              L"Software\\sonarel-tests\\StartupApproved\\Run"};

// Where the windows of the tests keep their settings, and the devices their Settings
// dialog offers: never the user's own.
inline const settings::RegistryPlace kTestSettingsPlace{HKEY_CURRENT_USER, L"Software\\sonarel-tests\\settings"};
inline const std::vector<settings::ConnectedDevice> kTestInputs = {
    {{"{0.0.1.00000000}.{mic}", "Microphone"}, true},
    {{"{0.0.1.00000000}.{studio-monitor}", "Monitor of Studio"}, false},
};
inline const std::vector<settings::ConnectedDevice> kTestOutputs = {
    {{"{0.0.0.00000000}.{speakers}", "Speakers"}, true},
    {{"{0.0.0.00000000}.{studio}", "Studio"}, false},
};

class MainWindowDriver {
 public:
  // Starts the window with these history entries, its file at history_path(); the runs it
  // starts go to start_worker and start_file_worker, or, without them, are recorded in
  // starts() and file_starts(). Its notification-area calls are recorded in
  // notify_calls() and never reach the shell. With start_in_tray it starts as "--tray" does.
  // The window takes running_executable (when given) as the program that runs it.
  explicit MainWindowDriver(std::vector<history::Track> entries = {}, WorkerStart start_worker = {},
                            FileWorkerStart start_file_worker = {}, bool start_in_tray = false,
                            std::wstring running_executable = {});
  ~MainWindowDriver();
  MainWindowDriver(const MainWindowDriver&) = delete;
  MainWindowDriver& operator=(const MainWindowDriver&) = delete;

  HWND main_window() const { return main_window_; }
  HWND control(int id) const { return GetDlgItem(main_window_, id); }
  HWND button() const { return control(ID_RECOGNISE); }
  HWND status() const { return control(ID_STATUS); }
  HWND list() const { return control(ID_HISTORY_LIST); }
  const std::filesystem::path& folder() const { return folder_.path(); }
  const std::filesystem::path& history_path() const { return history_path_; }

  std::string button_text() const { return text(button()); }
  std::string status_text() const { return text(status()); }
  std::vector<std::string> list_items() const;
  int list_selection() const;

  // A key press as the message loop receives it, addressed to the given window.
  void key(HWND target, WPARAM virtual_key);
  // What a run has to say: progress by default, or a notice (post_notice).
  void post_status(std::uint64_t generation, std::string text,
                   listening::RunStatus::Kind kind = listening::RunStatus::Kind::progress);
  void post_notice(std::uint64_t generation, std::string text);
  void post_result(std::uint64_t generation, recognition::RecognitionOutcome outcome);
  // A song that keeping listening logged.
  void post_song(std::uint64_t generation, history::Track track);
  // A file dropped on the window from Explorer.
  void drop_file(const std::wstring& path);
  // Handles every queued message through the program's own loop step.
  static void pump();
  // WM_CLOSE through the window procedure, then the messages up to the quit message; a
  // window that is already gone only has its queue emptied.
  void close();

  const std::vector<WorkerStartRecord>& starts() const { return starts_; }
  const std::vector<FileStartRecord>& file_starts() const { return file_starts_; }
  // The keep-listening runs the window started.
  const std::vector<WorkerStartRecord>& keep_starts() const { return keep_starts_; }
  const std::vector<NotifyIconCall>& notify_calls() const { return notify_calls_; }
  void forget_notify_calls() { notify_calls_.clear(); }
  // The export's Save dialog never shows: each time it is asked for, its owner is recorded
  // and the answer given here (at first: cancelled) is returned.
  void answer_export_dialog(SaveFileChoice answer) { export_answer_ = std::move(answer); }
  const std::vector<HWND>& export_dialog_owners() const { return export_dialog_owners_; }
  // The sound cues the window played, and the "Sound cues" settings it stored, in order.
  const std::vector<speech::Cue>& cues() const { return cues_; }
  const std::vector<bool>& stored_sound_cues() const { return stored_sound_cues_; }
  // The choices of devices the window handed to its runs.
  const std::vector<settings::Settings>& devices_used() const { return devices_used_; }
  static std::string text(HWND window);

 private:
  TemporaryFolder folder_;
  std::filesystem::path history_path_;
  HWND main_window_ = nullptr;
  bool closed_ = false;
  std::vector<WorkerStartRecord> starts_;
  std::vector<FileStartRecord> file_starts_;
  std::vector<WorkerStartRecord> keep_starts_;
  std::vector<NotifyIconCall> notify_calls_;
  SaveFileChoice export_answer_ = std::optional<std::string>{};
  std::vector<HWND> export_dialog_owners_;
  std::vector<speech::Cue> cues_;
  std::vector<bool> stored_sound_cues_;
  std::vector<settings::Settings> devices_used_;
};

// A fixture over the driver for tests that script keys through message_script.h: the
// window's parts as members, the shell requests and the modifier keys reset after each test.
class MainWindowTest : public ::testing::Test {
 protected:
  void TearDown() override;

  // Starts the window with these entries; the runs it starts go to start_worker (by
  // default nowhere). A window started before in the same test is closed first.
  void start(std::vector<history::Track> entries,
             WorkerStart start_worker = [](auto&&...) { return listening::WorkerStarted{}; });
  // The history saved on disk.
  std::vector<history::Track> saved_entries() const;
  // The entries the program holds now.
  std::vector<history::Track> held_entries() const;

  std::wstring status_text() const;
  int list_count() const;
  int list_selection() const;
  void select(int item) const;

  std::unique_ptr<MainWindowDriver> window;
  std::filesystem::path folder;
  std::filesystem::path history_path;
  HWND main_window = nullptr;
  HWND history_list = nullptr;
  HWND status_label = nullptr;
  HWND recognise_button = nullptr;
};

}  // namespace sonarel::ui::testing
