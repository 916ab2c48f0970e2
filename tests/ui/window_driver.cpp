/*
 * Drives a live main window on the calling thread: the constructor starts it with a supplied
 * history and with worker starters that can record instead of run. Input methods then send or
 * queue a message and call pump(), so its effects can be read from the controls as soon as they
 * return. Teardown goes through close(), which consumes the quit message that pump() leaves in the
 * queue.
 */
#include "window_driver.h"

#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/windows/utf16.h"
#include "ui/main_window.h"
#include "ui/message_loop.h"

namespace sonarel::ui::testing {

history::Track make_track(std::string title, std::string artist, std::string when) {
  history::Track track;
  track.title = std::move(title);
  track.artist = std::move(artist);
  track.album = "Album";
  track.year = "1999";
  track.url = "https://example.invalid/track";
  track.recognized_at = std::move(when);
  return track;
}

// The process id keeps parallel test processes apart and the counter separates calls within one,
// so names end in -0, -1 and so on. Only the folder is created here, not the history file.
history::History temporary_history(std::vector<history::Track> entries) {
  static std::atomic<int> counter{0};
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("sonarel-ui-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(counter++));
  std::filesystem::create_directories(folder);
  history::History history;
  history.path = folder / "sonarel-history.json";
  history.entries = std::move(entries);
  return history;
}

MainWindowDriver::MainWindowDriver(history::History history, WorkerStart start_worker) {
  // The recorders capture this, so the driver must outlive any call to them.
  if (!start_worker) {
    start_worker = [this](HWND window, std::uint64_t generation, listening::StopFlag flag, audio::SoundSource source) {
      starts_.push_back({window, generation, std::move(flag), source});
    };
  }
  // open_history moves out of the constructor's parameter by reference, so it can deliver the
  // history once and only before the constructor returns.
  main_window_ = start_main_window({
      .open_history = [&history] { return std::move(history); },
      .start_worker = std::move(start_worker),
      .start_file_worker =
          [this](HWND, std::uint64_t generation, listening::StopFlag flag, std::string path) {
            file_starts_.push_back({generation, std::move(flag), std::move(path)});
          },
  });
  pump();
}

MainWindowDriver::~MainWindowDriver() {
  // A second close() would wait for a quit message that the first has already consumed.
  if (!closed_) close();
  take_app_state();
}

std::string MainWindowDriver::text(HWND window) {
  // The extra element holds the terminating NUL: a four-character text needs five, and the resize
  // to the returned length drops it again.
  std::wstring buffer(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  const int length = GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
  buffer.resize(static_cast<std::size_t>(length));
  return platform::to_utf8(buffer);
}

std::vector<std::string> MainWindowDriver::list_items() const {
  std::vector<std::string> items;
  const int count = static_cast<int>(SendMessageW(list(), LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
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

void MainWindowDriver::key(HWND target, WPARAM virtual_key) {
  MSG msg{};
  msg.hwnd = target;
  msg.message = WM_KEYDOWN;
  msg.wParam = virtual_key;
  // A repeat count of one, as for a single press.
  msg.lParam = 1;
  process_message(msg);
  pump();
}

// The string's ownership travels with the pointer in LPARAM; nothing here deletes it after
// posting.
void MainWindowDriver::post_status(std::uint64_t generation, std::string text) {
  PostMessageW(main_window_, listening::WM_LISTEN_STATUS, static_cast<WPARAM>(generation),
               reinterpret_cast<LPARAM>(new std::string(std::move(text))));
  pump();
}

void MainWindowDriver::post_result(std::uint64_t generation, recognition::RecognitionOutcome outcome) {
  PostMessageW(main_window_, listening::WM_LISTEN_RESULT, static_cast<WPARAM>(generation),
               reinterpret_cast<LPARAM>(new recognition::RecognitionOutcome(std::move(outcome))));
  pump();
}

void MainWindowDriver::drop_file(const std::wstring& path) {
  // The shell's block: DROPFILES, then the wide paths, each ended by a NUL, and one more NUL.
  const std::size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
  // GHND zeroes the block, so copying just the characters leaves both terminators in place; a
  // 5-character path takes 7 wide characters after the header.
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
  files->pFiles = sizeof(DROPFILES);
  files->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), path.c_str(), path.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  // The window owns the block from here and frees it with DragFinish.
  SendMessageW(main_window_, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  pump();
}

// Returns once the queue is empty, without waiting. It must also stop at WM_QUIT, or it would keep
// fetching the message it reposts.
void MainWindowDriver::pump() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Not this helper's to take: put it back for close().
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    process_message(msg);
  }
}

// Unlike pump(), this blocks until WM_QUIT arrives, which makes GetMessageW return 0; an error's
// -1 ends the loop too.
void MainWindowDriver::close() {
  closed_ = true;
  SendMessageW(main_window_, WM_CLOSE, 0, 0);
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) process_message(msg);
}

}  // namespace sonarel::ui::testing
