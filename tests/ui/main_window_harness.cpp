/*
 * Runs the real main window with its outside services replaced by callbacks that record each call
 * or return prepared answers. A test acts through key, the post functions or drop_file, and each
 * of these ends in pump, which handles the queue and waits for the history's worker, so the
 * results can be read straight afterwards. MainWindowTest wraps one driver at a time and copies
 * its handles and paths into members. The app state is process-wide, so one window must be closed
 * and its state taken before the next starts.
 */
#include "main_window_harness.h"

#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>

#include "message_script.h"
#include "platform/serial_worker.h"
#include "platform/windows/utf16.h"
#include "recording_shell.h"
#include "ui/window/main_window.h"
#include "ui/window/message_loop.h"

namespace sonarel::ui::testing {

history::Track make_track(std::string title, std::string artist, TrackFields fields) {
  history::Track track;
  track.title = std::move(title);
  track.artist = std::move(artist);
  track.url = std::move(fields.url);
  track.recognized_at = std::move(fields.when);
  return track;
}

// For i = 3 this gives "Song 3" by "Artist 3" with a URL ending in /track/3; all five share the
// default time of TrackFields.
std::vector<history::Track> five_tracks() {
  std::vector<history::Track> tracks;
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i);
    tracks.push_back(make_track("Song " + n, "Artist " + n, {.url = "https://www.shazam.com/track/" + n}));
  }
  return tracks;
}

TemporaryFolder::TemporaryFolder() {
  // Shared by all folders of the process; with the process id it gives names such as
  // sonarel-ui-test-4120-0 and then sonarel-ui-test-4120-1.
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("sonarel-ui-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

// Uses the error code form because an exception leaving a destructor would end the test process.
// In a driver the folder is the first member and so is destroyed last, after the window has
// closed.
TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// The history path is built from folder_, which must stay declared before it. Most callbacks below
// capture this, so the driver has to stay at its address and outlive the window; the deleted copy
// operations and the closing in the destructor see to that.
MainWindowDriver::MainWindowDriver(std::vector<history::Track> entries, WorkerStart start_worker,
                                   FileWorkerStart start_file_worker, bool start_in_tray,
                                   std::wstring running_executable)
    : history_path_(folder_.path() / "sonarel-history.json") {
  // No thread starts here: the run is only noted, and the test plays its part by posting messages
  // with the recorded generation. The kept stop flag lets it see whether the window asked the run
  // to stop.
  if (!start_worker) {
    start_worker = [this](HWND window, std::uint64_t generation, listening::StopFlag flag, audio::SoundSource source) {
      starts_.push_back({window, generation, std::move(flag), source});
      return listening::WorkerStarted{};
    };
  }
  if (!start_file_worker) {
    start_file_worker = [this](HWND, std::uint64_t generation, listening::StopFlag flag, std::string path) {
      file_starts_.push_back({generation, std::move(flag), std::move(path)});
      return listening::WorkerStarted{};
    };
  }
  MainWindowServices services{
      .open_history =
          [&] {
            // Reads the constructor's own parameter by reference and moves it out, so this
            // callback is good for one call during start_main_window.
            history::History history;
            history.path = history_path_;
            history.entries = std::move(entries);
            return history;
          },
      .start_worker = std::move(start_worker),
      .start_file_worker = std::move(start_file_worker),
      .start_keep_worker =
          [this](HWND window, std::uint64_t generation, listening::StopFlag flag, audio::SoundSource source) {
            keep_starts_.push_back({window, generation, std::move(flag), source});
            return listening::WorkerStarted{};
          },
      .notify_icon =
          [this](DWORD message, NOTIFYICONDATAW* data) {
            // Copies the structure, since the caller's pointer need not stay valid after the call.
            // TRUE reports success, as the shell would.
            notify_calls_.push_back({message, *data});
            return TRUE;
          },
      .choose_export_file =
          [this](HWND owner) {
            // The answer is read at the time of the call, so a test can change it between two
            // exports.
            export_dialog_owners_.push_back(owner);
            return export_answer_;
          },
      .play_cue = [this](speech::Cue cue) { cues_.push_back(cue); },
      .read_sound_cues = [] { return true; },
      .store_sound_cues =
          [this](bool on) {
            stored_sound_cues_.push_back(on);
            return true;
          },
      .start_in_tray = start_in_tray,
      .startup_keys = kTestStartupKeys,
      .settings_place = kTestSettingsPlace,
      .list_devices = [](audio::EndpointKind kind) -> std::expected<std::vector<settings::ConnectedDevice>, std::string> {
        return kind == audio::EndpointKind::input ? kTestInputs : kTestOutputs;
      },
      .use_devices = [this](const settings::Settings& chosen) { devices_used_.push_back(chosen); },
  };
  // An empty name leaves the default of MainWindowServices in place.
  if (!running_executable.empty()) services.running_executable = std::move(running_executable);
  main_window_ = start_main_window(std::move(services));
  // Start-up may queue messages and history work; both are settled before the test's first step.
  pump();
}

// A test may have closed the window itself. The state is dropped after closing, because the
// handlers that run then still use it.
MainWindowDriver::~MainWindowDriver() {
  if (!closed_) close();
  take_app_state();
}

std::string MainWindowDriver::text(HWND window) {
  // The reported length leaves out the closing NUL, hence the extra place, and may be larger than
  // the real text, hence the cut to what was copied.
  std::wstring buffer(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  const int length = GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
  buffer.resize(static_cast<std::size_t>(length));
  return platform::to_utf8(buffer);
}

std::vector<std::string> MainWindowDriver::list_items() const {
  std::vector<std::string> items;
  const int count = static_cast<int>(SendMessageW(list(), LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // LB_GETTEXTLEN does not count the NUL that LB_GETTEXT writes, so an item of 11 characters
    // needs a buffer of 12.
    std::wstring buffer(static_cast<std::size_t>(SendMessageW(list(), LB_GETTEXTLEN, i, 0)) + 1, L'\0');
    const auto length = SendMessageW(list(), LB_GETTEXT, i, reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<std::size_t>(length));
    items.push_back(platform::to_utf8(buffer));
  }
  return items;
}

int MainWindowDriver::list_selection() const {
  return static_cast<int>(SendMessageW(list(), LB_GETCURSEL, 0, 0));
}

// Goes through process_message and not SendMessageW, so that the key passes whatever the loop does
// before it dispatches. The lParam of 1 is a repeat count of one.
void MainWindowDriver::key(HWND target, WPARAM virtual_key) {
  MSG msg{};
  msg.hwnd = target;
  msg.message = WM_KEYDOWN;
  msg.wParam = virtual_key;
  msg.lParam = 1;
  process_message(msg);
  pump();
}

// The status is allocated here and handed over with the message; nothing on this side deletes it.
// The generation travels in wParam and tells the window which run is speaking.
void MainWindowDriver::post_status(std::uint64_t generation, std::string text, listening::RunStatus::Kind kind) {
  PostMessageW(main_window_, listening::WM_LISTEN_STATUS, static_cast<WPARAM>(generation),
               reinterpret_cast<LPARAM>(new listening::RunStatus{kind, std::move(text)}));
  pump();
}

void MainWindowDriver::post_notice(std::uint64_t generation, std::string text) {
  post_status(generation, std::move(text), listening::RunStatus::Kind::notice);
}

// Ownership passes with the message as in post_status. Since pump follows, a save that this result
// starts has normally ended on return.
void MainWindowDriver::post_result(std::uint64_t generation, recognition::RecognitionOutcome outcome) {
  PostMessageW(main_window_, listening::WM_LISTEN_RESULT, static_cast<WPARAM>(generation),
               reinterpret_cast<LPARAM>(new recognition::RecognitionOutcome(std::move(outcome))));
  pump();
}

void MainWindowDriver::post_song(std::uint64_t generation, history::Track track) {
  PostMessageW(main_window_, listening::WM_LISTEN_SONG, static_cast<WPARAM>(generation),
               reinterpret_cast<LPARAM>(new history::Track(std::move(track))));
  pump();
}

void MainWindowDriver::drop_file(const std::wstring& path) {
  // The shell's block: DROPFILES, then the wide paths, each ended by a NUL, and one more NUL.
  const std::size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
  // GHND fills the block with zeros, so the two closing NULs need no writing: a path of 8
  // characters takes the header plus 10 wide characters, of which 8 are copied.
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
  // An offset from the start of the block, not a pointer.
  files->pFiles = sizeof(DROPFILES);
  files->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), path.c_str(), path.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  // The window owns the block from here and frees it with DragFinish.
  SendMessageW(main_window_, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  pump();
}

// Each round empties the queue, then either returns, because the worker is idle and nothing new
// has come, or waits for the worker and goes round again to handle what it posted. The limit of 20
// rounds keeps messages that keep causing new work from holding a test for ever.
void MainWindowDriver::pump() {
  // The history's saves and refreshes run off the UI thread: their results are waited for
  // and handled too, so that a test sees the window and the disk settled.
  for (int round = 0; round < 20; ++round) {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Not this helper's to take: put it back for close().
        PostQuitMessage(static_cast<int>(msg.wParam));
        // Going on would fetch the same quit message again and again.
        return;
      }
      process_message(msg);
    }
    // Looked up anew in each round, since a handled message may have changed the state. The shared
    // pointer keeps the worker alive during the wait, even if the state lets go of it.
    std::shared_ptr<platform::SerialWorker> worker;
    if (const AppState* state = peek_app_state(); state != nullptr) worker = state->history_worker;
    // A wait of zero only asks whether the worker is idle. It may have posted its result after the
    // queue was emptied and before this question, so the queue is looked at once more before
    // returning.
    if (!worker || worker->wait_until_idle(std::chrono::milliseconds(0))) {
      if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) return;
      continue;
    }
    (void)worker->wait_until_idle(std::chrono::seconds(15));
  }
}

void MainWindowDriver::close() {
  // Set first, so that the destructor does not close a second time.
  closed_ = true;
  MSG msg{};
  // For a window already destroyed there may be no quit message left, and GetMessageW would then
  // block.
  if (IsWindow(main_window_)) {
    SendMessageW(main_window_, WM_CLOSE, 0, 0);
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) process_message(msg);
  }
  // What is left in the queue, a quit message not yet taken included.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

void MainWindowTest::start(std::vector<history::Track> entries, WorkerStart start_worker) {
  // The old driver must be gone before the new one is built: assigning alone would construct the
  // second window while the first still held the app state.
  window.reset();
  window = std::make_unique<MainWindowDriver>(std::move(entries), std::move(start_worker));
  folder = window->folder();
  history_path = window->history_path();
  // Plain copies of the driver's handles, which go stale once the window closes.
  main_window = window->main_window();
  history_list = window->list();
  status_label = window->status();
  recognise_button = window->button();
  shell_requests().clear();
}

// The window closes first, so that shell requests made while closing are cleared as well.
void MainWindowTest::TearDown() {
  window.reset();
  set_modifiers(false, false);
  shell_requests().clear();
}

// Reads the file afresh, so it shows a change only after the save has run, while held_entries
// shows it at once.
std::vector<history::Track> MainWindowTest::saved_entries() const {
  return history::History::load(history_path).entries;
}

std::vector<history::Track> MainWindowTest::held_entries() const {
  const AppState* state = peek_app_state();
  // An empty result can also mean that there is no state to look at.
  return state != nullptr ? state->history.entries : std::vector<history::Track>{};
}

std::wstring MainWindowTest::status_text() const { return window_text(status_label); }

int MainWindowTest::list_count() const {
  return static_cast<int>(SendMessageW(history_list, LB_GETCOUNT, 0, 0));
}

int MainWindowTest::list_selection() const {
  return static_cast<int>(SendMessageW(history_list, LB_GETCURSEL, 0, 0));
}

// Moves the selection without an LBN_SELCHANGE to the window, so code that answers that
// notification does not run.
void MainWindowTest::select(int item) const {
  SendMessageW(history_list, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
}

}  // namespace sonarel::ui::testing
