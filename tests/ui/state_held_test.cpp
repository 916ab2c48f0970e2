// Work that reaches the window while a handler further up holds its state (a message sent
// during a call that waits, a loop run under a handler) waits and is done, in order, once
// the state is free: nothing is dropped, and no owned payload is freed unprocessed.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/window_request.h"
#include "history/list_lines.h"
#include "ui/window/app_state.h"
#include "ui/window/command_ids.h"
#include "ui/window/state_work.h"
#include "main_window_harness.h"

namespace sonarel::ui::testing {
namespace {

const history::Track kSong = make_track("Song", "Band");
const history::Track kOther = make_track("Other", "Group");

LRESULT send_request(HWND window, const app::WindowRequest& request) {
  const std::string bytes = app::encode_window_request(request);
  COPYDATASTRUCT data{};
  data.dwData = app::kWindowRequestTag;
  data.cbData = static_cast<DWORD>(bytes.size());
  data.lpData = const_cast<char*>(bytes.data());
  return SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

std::uint64_t start_run(MainWindowDriver& window) {
  window.key(window.button(), VK_F5);
  return window.starts().back().generation;
}

std::uint64_t start_keeping(MainWindowDriver& window) {
  SendMessageW(window.main_window(), WM_COMMAND, MAKEWPARAM(ID_TRAY_KEEP, 0), 0);
  MainWindowDriver::pump();
  return window.keep_starts().back().generation;
}

struct HeldCase {
  const char* name;
  // Makes the window ready (a run started, say); returns the run's generation.
  std::function<std::uint64_t(MainWindowDriver&)> prepare;
  // Brings the work to the window while the state is held.
  std::function<void(MainWindowDriver&, std::uint64_t generation)> arrive;
  // Whether the work was done.
  std::function<bool(const MainWindowDriver&)> done;
};

const HeldCase kHeldCases[] = {
    {"a found song of the run", start_run,
     [](MainWindowDriver& w, std::uint64_t g) { w.post_result(g, recognition::Found{kSong}); },
     [](const MainWindowDriver& w) {
       return w.list_items() == std::vector<std::string>{history::display_line(kSong)} &&
              w.button_text() == "Recognise";
     }},
    {"no song found", start_run, [](MainWindowDriver& w, std::uint64_t g) { w.post_result(g, recognition::NoMatch{}); },
     [](const MainWindowDriver& w) {
       return w.status_text() == "No song found. Try again closer to the music." && w.button_text() == "Recognise";
     }},
    {"the run's progress", start_run, [](MainWindowDriver& w, std::uint64_t g) { w.post_status(g, "Still listening\u2026"); },
     [](const MainWindowDriver& w) { return w.status_text() == "Still listening\u2026"; }},
    {"a song kept listening logged", start_keeping,
     [](MainWindowDriver& w, std::uint64_t g) { w.post_song(g, kSong); },
     [](const MainWindowDriver& w) { return w.list_items() == std::vector<std::string>{history::display_line(kSong)}; }},
    {"a second start's file", [](MainWindowDriver&) { return std::uint64_t{0}; },
     [](MainWindowDriver& w, std::uint64_t) {
       EXPECT_EQ(send_request(w.main_window(), {app::WindowRequest::Kind::recognise_file, "C:\\Music\\a.mp3"}), TRUE);
       MainWindowDriver::pump();
     },
     [](const MainWindowDriver& w) { return w.file_starts().size() == 1 && w.file_starts()[0].path == "C:\\Music\\a.mp3"; }},
    {"a dropped file", [](MainWindowDriver&) { return std::uint64_t{0}; },
     [](MainWindowDriver& w, std::uint64_t) { w.drop_file(L"C:\\Music\\b.mp3"); },
     [](const MainWindowDriver& w) { return w.file_starts().size() == 1 && w.file_starts()[0].path == "C:\\Music\\b.mp3"; }},
    {"a click of Recognise", [](MainWindowDriver&) { return std::uint64_t{0}; },
     [](MainWindowDriver& w, std::uint64_t) {
       SendMessageW(w.main_window(), WM_COMMAND, MAKEWPARAM(ID_RECOGNISE, BN_CLICKED),
                    reinterpret_cast<LPARAM>(w.button()));
       MainWindowDriver::pump();
     },
     [](const MainWindowDriver& w) { return w.starts().size() == 1 && w.button_text() == "Stop"; }},
    {"the tray's Stop", start_run,
     [](MainWindowDriver& w, std::uint64_t) {
       SendMessageW(w.main_window(), WM_COMMAND, MAKEWPARAM(ID_TRAY_STOP, 0), 0);
       MainWindowDriver::pump();
     },
     [](const MainWindowDriver& w) { return w.status_text() == "Stopped."; }},
    {"the tray's Sound cues", [](MainWindowDriver&) { return std::uint64_t{0}; },
     [](MainWindowDriver& w, std::uint64_t) {
       SendMessageW(w.main_window(), WM_COMMAND, MAKEWPARAM(ID_TRAY_SOUND_CUES, 0), 0);
       MainWindowDriver::pump();
     },
     [](const MainWindowDriver& w) { return w.stored_sound_cues() == std::vector<bool>{false}; }},
};

TEST(StateHeld, WorkThatArrivesWaitsAndIsDoneWhenTheStateIsFree) {
  for (const HeldCase& c : kHeldCases) {
    SCOPED_TRACE(c.name);
    MainWindowDriver window;
    const std::uint64_t generation = c.prepare(window);
    {
      AppStateAccess held;
      ASSERT_TRUE(held);
      c.arrive(window, generation);
      EXPECT_FALSE(c.done(window)) << "done while the state was held";
    }
    MainWindowDriver::pump();
    EXPECT_TRUE(c.done(window)) << "not done once the state was free";
  }
}

// Songs of one run keep their order: the one that waited comes before one that arrives
// after the state is free, even when that one finds the state free at once.
TEST(StateHeld, WaitingWorkIsNotOvertaken) {
  MainWindowDriver window;
  const std::uint64_t generation = start_keeping(window);
  {
    AppStateAccess held;
    window.post_song(generation, kSong);
  }
  // Sent, not posted: handled before the window's own message to do the waiting work.
  SendMessageW(window.main_window(), listening::WM_LISTEN_SONG, static_cast<WPARAM>(generation),
               reinterpret_cast<LPARAM>(new history::Track(kOther)));
  MainWindowDriver::pump();
  EXPECT_EQ(window.list_items(),
            (std::vector<std::string>{history::display_line(kOther), history::display_line(kSong)}));
}

// A run's progress and its end, both waiting: the end comes last, as the worker sent them.
TEST(StateHeld, ARunsProgressAndResultKeepTheirOrder) {
  MainWindowDriver window;
  const std::uint64_t generation = start_run(window);
  {
    AppStateAccess held;
    window.post_status(generation, "Still listening\u2026");
    window.post_result(generation, recognition::Found{kSong});
    window.post_status(generation + 1, "Still listening\u2026");
  }
  MainWindowDriver::pump();
  EXPECT_EQ(window.status_text(), "Song \u2013 Band");
  EXPECT_EQ(window.button_text(), "Recognise");
}

// Without any state (before start-up filled it) the window cannot take a second start's
// request, and says so.
TEST(StateHeld, ASecondStartsRequestIsRefusedWithoutAnyState) {
  MainWindowDriver window;
  std::optional<AppState> taken = take_app_state();
  ASSERT_TRUE(taken);
  EXPECT_EQ(send_request(window.main_window(), {}), FALSE);
  EXPECT_EQ(send_request(window.main_window(), {app::WindowRequest::Kind::recognise_file, "C:\\a.mp3"}), FALSE);
  fill_app_state(std::move(*taken));
  MainWindowDriver::pump();
  EXPECT_TRUE(window.file_starts().empty());
  EXPECT_EQ(send_request(window.main_window(), {app::WindowRequest::Kind::recognise_file, "C:\\a.mp3"}), TRUE);
  MainWindowDriver::pump();
  EXPECT_EQ(window.file_starts().size(), 1u);
}

}  // namespace
}  // namespace sonarel::ui::testing
