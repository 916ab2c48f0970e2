// The window with a long history, timed under Wine or on Windows (run by hand; not a
// test). For each size given (default 1, 10 000 and 100 000 songs) it writes a history of
// that many realistic songs, starts the real main window on it through the program's own
// start-up and message handling, and times:
//   start:  start-up until the window shows its list, with every message it queued handled;
//   refill: one fill of the list from all the entries, as the window first fills it;
//   found:  F5, then the worker's answer until the song is on the status line and first in
//           the list; "saved" until the save that follows is back on the window;
//   delete: Delete on the 51st song until it is gone from the list; "saved" as above;
//   refresh: coming back to the window (it reads what others saved) until it is settled;
//   clear:  from the Yes of "Clear history" until the list is empty; "saved" as above.
// "longest" is the longest the UI thread spent on one message meanwhile: what a user
// pressing a key at the worst moment would wait for. The memory is the process's private
// bytes once the window is up.
//
// With "start EXE" first, it starts that sonarel.exe on each history instead, as a user
// would, and times it from the process's start until its window shows the whole list.
//
// "write FILE N" only writes a history of N songs to FILE, for timing the console runs.
//
// Usage: history_window_bench.exe [start EXE] [songs...] | write FILE N

#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "history/history.h"
#include "platform/serial_worker.h"
#include "platform/windows/utf16.h"
#include "realistic_history.h"
#include "recognition/outcome.h"
#include "ui/commands/history_commands.h"
#include "ui/window/app_state.h"
#include "ui/window/history_list.h"
#include "ui/window/main_window.h"
#include "ui/window/message_loop.h"

namespace {

using namespace sonarel;
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

struct Window {
  HWND main = nullptr;
  HWND list = nullptr;
  HWND status = nullptr;
  std::uint64_t generation = 0;
};

// Handles the queued messages, and the history's jobs as they come back, until `done`
// holds (checked after each message) or nothing is left to wait for; gives the longest
// time one message took.
template <typename Done>
double pump_until(Done done, Clock::duration limit = std::chrono::minutes(30)) {
  double longest = 0;
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    MSG msg{};
    bool handled = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      handled = true;
      const auto start = Clock::now();
      ui::process_message(msg);
      longest = std::max(longest, milliseconds(Clock::now() - start));
      if (done()) return longest;
    }
    if (done()) return longest;
    std::shared_ptr<platform::SerialWorker> worker;
    if (const ui::AppState* state = ui::peek_app_state(); state != nullptr) worker = state->history_worker;
    const bool idle = !worker || worker->wait_until_idle(std::chrono::milliseconds(0));
    if (idle && !handled && !GetQueueStatus(QS_ALLINPUT)) {
      // Nothing queued and no job under way: done() cannot become true by waiting.
      if (!worker || worker->wait_until_idle(std::chrono::milliseconds(50))) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) return longest;
      }
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  std::fprintf(stderr, "gave up waiting\n");
  return longest;
}

double pump_settled() {
  return pump_until([] { return false; });
}

std::string text_of(HWND window) {
  std::wstring buffer(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  buffer.resize(static_cast<std::size_t>(GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()))));
  return platform::to_utf8(buffer);
}

std::string list_item(HWND list, int index) {
  const auto length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return {};
  std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
  buffer.resize(static_cast<std::size_t>(
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()))));
  return platform::to_utf8(buffer);
}

int list_count(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); }

// Queued, so that its handling is timed with the other messages.
void key(HWND target, WPARAM virtual_key) { PostMessageW(target, WM_KEYDOWN, virtual_key, 1); }

double private_megabytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters));
  // PagefileUsage is the private commit charge on Windows and under Wine alike.
  return static_cast<double>(counters.PagefileUsage) / (1024.0 * 1024.0);
}

void measure(std::size_t songs, const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / ("sonarel-history-" + std::to_string(songs) + ".json");
  {
    history::History written{file, bench::realistic_history(songs)};
    if (!written.save()) {
      std::fprintf(stderr, "could not write %s\n", file.string().c_str());
      return;
    }
  }

  Window window;
  ui::MainWindowServices services{
      .open_history = [&] { return history::History::load(file); },
      .start_worker =
          [&](HWND, std::uint64_t generation, listening::StopFlag, audio::SoundSource) {
            window.generation = generation;
            return listening::WorkerStarted{};
          },
      .start_file_worker = [](auto&&...) { return listening::WorkerStarted{}; },
      .start_keep_worker = [](auto&&...) { return listening::WorkerStarted{}; },
      .notify_icon = [](DWORD, NOTIFYICONDATAW*) { return TRUE; },
      .choose_export_file = [](HWND) { return ui::SaveFileChoice(std::optional<std::string>{}); },
      .play_cue = [](speech::Cue) {},
      .read_sound_cues = [] { return false; },
      .store_sound_cues = [](bool) { return true; },
      .startup_keys = {L"Software\\sonarel-bench\\Run", L"Software\\sonarel-bench\\StartupApproved\\Run"},
      .settings_place = {HKEY_CURRENT_USER, L"Software\\sonarel-bench\\settings"},
      .list_devices = [](audio::EndpointKind) -> std::expected<std::vector<settings::ConnectedDevice>, std::string> {
        return std::vector<settings::ConnectedDevice>{};
      },
      .use_devices = [](const settings::Settings&) {},
  };

  auto start = Clock::now();
  window.main = ui::start_main_window(std::move(services));
  window.list = GetDlgItem(window.main, ui::ID_HISTORY_LIST);
  window.status = GetDlgItem(window.main, ui::ID_STATUS);
  const double start_up_longest = pump_settled();
  const double start_up = milliseconds(Clock::now() - start);
  const double memory = private_megabytes();
  if (static_cast<std::size_t>(list_count(window.list)) != songs) std::fprintf(stderr, "the list is not full\n");

  double refill = 0;
  if (ui::AppStateAccess state; state) {
    start = Clock::now();
    ui::refill_history_list(*state);
    refill = milliseconds(Clock::now() - start);
  }

  // F5, and the answer.
  key(window.main, VK_F5);
  pump_settled();
  history::Track song;
  song.title = "Brand New Song";
  song.artist = "Bench Artist";
  song.recognized_at = "2027-01-01T12:00:00";
  start = Clock::now();
  PostMessageW(window.main, listening::WM_LISTEN_RESULT, static_cast<WPARAM>(window.generation),
               reinterpret_cast<LPARAM>(new recognition::RecognitionOutcome(recognition::Found{song})));
  double found_longest = pump_until([&] {
    return text_of(window.status).find(song.title) != std::string::npos &&
           list_item(window.list, 0).find(song.title) != std::string::npos;
  });
  const double found_shown = milliseconds(Clock::now() - start);
  found_longest = std::max(found_longest, pump_settled());
  const double found_saved = milliseconds(Clock::now() - start);

  // Delete on the 51st song (or the last of a short list).
  const int index = std::min(50, list_count(window.list) - 1);
  SendMessageW(window.list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SetFocus(window.list);
  const int count_before = list_count(window.list);
  start = Clock::now();
  key(window.list, VK_DELETE);
  double delete_longest = pump_until([&] { return list_count(window.list) == count_before - 1; });
  const double delete_shown = milliseconds(Clock::now() - start);
  delete_longest = std::max(delete_longest, pump_settled());
  const double delete_saved = milliseconds(Clock::now() - start);

  // Coming back to the window.
  start = Clock::now();
  SendMessageW(window.main, WM_ACTIVATE, WA_ACTIVE, 0);
  const double refresh_longest = pump_settled();
  const double refresh = milliseconds(Clock::now() - start);

  // Clear history…, answered Yes as soon as its question shows: from the answer until the
  // list is empty and the save is back.
  std::atomic<Clock::rep> answered{0};
  std::thread answer([&] {
    for (int tries = 0; tries < 60'000; ++tries) {
      if (HWND question = FindWindowW(L"#32770", L"Clear history"); question != nullptr) {
        answered = Clock::now().time_since_epoch().count();
        PostMessageW(question, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
        return;
      }
      Sleep(1);
    }
  });
  {
    // The menu's "Clear history…", as the context menu runs it.
    ui::run_history_command(ui::CMD_CLEAR);
  }
  const auto cleared = Clock::now();
  answer.join();
  const double clear_longest = pump_settled();
  const double clear_shown = milliseconds(cleared - Clock::time_point(Clock::duration(answered.load())));
  const double clear_saved = milliseconds(Clock::now() - Clock::time_point(Clock::duration(answered.load())));

  std::printf(
      "%7zu songs: start %8.1f ms (longest %7.1f), %6.1f MB private; refill %8.1f ms\n"
      "               found: shown %8.1f ms, saved %8.1f ms (longest %7.1f)\n"
      "               delete: shown %8.1f ms, saved %8.1f ms (longest %7.1f); refresh %8.1f ms (longest %7.1f)\n"
      "               clear: shown %8.1f ms, saved %8.1f ms (longest %7.1f)\n",
      songs, start_up, start_up_longest, memory, refill, found_shown, found_saved, found_longest, delete_shown,
      delete_saved, delete_longest, refresh, refresh_longest, clear_shown, clear_saved, clear_longest);
  std::fflush(stdout);

  SendMessageW(window.main, WM_CLOSE, 0, 0);
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) ui::process_message(msg);
  ui::take_app_state();
}

// Starts `exe` on a history of `songs` and waits for its window to show them all.
void measure_program_start(const std::wstring& exe, std::size_t songs, const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / ("sonarel-history-" + std::to_string(songs) + ".json");
  if (!(history::History{file, bench::realistic_history(songs)}.save())) return;
  SetEnvironmentVariableW(L"SONAREL_HISTORY", file.wstring().c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + exe + L"\"";
  const auto start = Clock::now();
  if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "could not start the program (%lu)\n", GetLastError());
    return;
  }
  HWND main = nullptr;
  while (Clock::now() - start < std::chrono::minutes(20)) {
    main = FindWindowW(ui::kMainWindowClass, nullptr);
    if (main != nullptr && IsWindowVisible(main)) {
      DWORD_PTR count = 0;
      HWND list = GetDlgItem(main, ui::ID_HISTORY_LIST);
      if (list != nullptr && SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 100, &count) &&
          count == songs) {
        break;
      }
    }
    Sleep(10);
  }
  const double up = milliseconds(Clock::now() - start);
  Sleep(1000);
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(process.hProcess, &counters, sizeof(counters));
  std::printf("%7zu songs: the program's window shows them all %8.1f ms after its start; %6.1f MB private\n", songs, up,
              static_cast<double>(counters.PagefileUsage) / (1024.0 * 1024.0));
  std::fflush(stdout);
  if (main != nullptr) PostMessageW(main, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, 60'000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"write") {
    history::History written{argv[2], bench::realistic_history(std::wcstoull(argv[3], nullptr, 10))};
    return written.save() ? 0 : 1;
  }
  std::vector<std::size_t> sizes;
  std::wstring program;
  int first = 1;
  if (argc > 2 && std::wstring(argv[1]) == L"start") {
    program = argv[2];
    first = 3;
  }
  for (int i = first; i < argc; ++i) sizes.push_back(static_cast<std::size_t>(std::wcstoull(argv[i], nullptr, 10)));
  if (sizes.empty()) sizes = {1, 10'000, 100'000};
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("sonarel-history-window-bench-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  for (const std::size_t songs : sizes) {
    if (program.empty()) {
      measure(songs, folder);
    } else {
      measure_program_start(program, songs, folder);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
