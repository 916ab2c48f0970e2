// One listening run with the program's own worker thread on the (virtual) microphone:
// stopped at once, the run still reports its end, and the window ignores that report.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "listening/listening_worker.h"
#include "ui/message_loop.h"
#include "main_window_harness.h"

namespace sonarel::ui::testing {
namespace {

TEST(RealWorker, AStoppedRunPostsItsResultAndTheWindowIgnoresIt) {
  MainWindowDriver window({}, listening::start_listening_worker);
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

}  // namespace
}  // namespace sonarel::ui::testing
