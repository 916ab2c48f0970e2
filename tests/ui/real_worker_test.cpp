// The program's own worker starts: one listening run on the (virtual) microphone, stopped
// at once, whose late report the window ignores; and runs whose thread Windows cannot
// create, which end at once with their failure.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "listening/listening_worker.h"
#include "platform/windows/detached_thread.h"
#include "platform/windows/utf16.h"
#include "ui/window/command_ids.h"
#include "ui/window/message_loop.h"
#include "main_window_harness.h"

namespace sonarel::ui::testing {
namespace {

TEST(RealWorker, AStoppedRunPostsItsResultAndTheWindowIgnoresIt) {
  MainWindowDriver window({}, std::bind_front(listening::start_listening_worker, platform::start_detached_thread));
  window.key(window.button(), VK_F5);
  EXPECT_EQ(window.button_text(), "Stop");
  window.key(window.button(), VK_ESCAPE);
  EXPECT_EQ(window.status_text(), "Stopped.");

  // The worker notices the flag and posts the run's end, carrying generation 1.
  MSG msg{};
  bool result_seen = false;
  while (!result_seen && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == window.main_window() && msg.message == listening::WM_LISTEN_RESULT) {
      EXPECT_EQ(msg.wParam, 1u);
      result_seen = true;
    }
    process_message(msg);
  }
  EXPECT_TRUE(result_seen);
  EXPECT_EQ(window.status_text(), "Stopped.");
  EXPECT_EQ(window.button_text(), "Recognise");
  EXPECT_THAT(window.list_items(), ::testing::IsEmpty());
}

// A system with no thread to give.
bool no_thread(std::function<void()>) { return false; }

// The last tooltip the window gave the icon.
std::string last_tip(const MainWindowDriver& window) {
  for (auto call = window.notify_calls().rbegin(); call != window.notify_calls().rend(); ++call) {
    if ((call->data.uFlags & NIF_TIP) != 0) return platform::to_utf8(call->data.szTip);
  }
  return "(no tooltip)";
}

struct NoThreadCase {
  const char* name;
  std::function<void(MainWindowDriver&)> start;
  const char* failure;
};

TEST(RealWorker, ARunWithoutAThreadEndsAtOnceWithItsFailureAndTheWindowIsReadyAgain) {
  MainWindowDriver window({}, std::bind_front(listening::start_listening_worker, no_thread),
                          std::bind_front(listening::start_file_worker, no_thread));
  const NoThreadCase cases[] = {
      {"F5", [](MainWindowDriver& w) { w.key(w.button(), VK_F5); },
       "Could not start listening: Windows could not start a thread."},
      {"menu, this computer",
       [](MainWindowDriver& w) {
         SendMessageW(w.main_window(), WM_COMMAND, MAKEWPARAM(ID_TRAY_RECOGNISE_SYSTEM, 0), 0);
         MainWindowDriver::pump();
       },
       "Could not start listening: Windows could not start a thread."},
      {"dropped file", [](MainWindowDriver& w) { w.drop_file(L"C:\\Music\\song.mp3"); },
       "Could not start recognising song.mp3: Windows could not start a thread."},
  };
  for (const NoThreadCase& c : cases) {
    SCOPED_TRACE(c.name);
    window.forget_notify_calls();
    c.start(window);
    EXPECT_TRUE(IsWindow(window.main_window()));
    EXPECT_EQ(window.status_text(), c.failure);
    EXPECT_EQ(window.button_text(), "Recognise");
    EXPECT_EQ(last_tip(window), "sonarel");
    // No run is left going: Esc finds nothing to stop.
    window.key(window.button(), VK_ESCAPE);
    EXPECT_EQ(window.status_text(), c.failure);
  }
}

}  // namespace
}  // namespace sonarel::ui::testing
