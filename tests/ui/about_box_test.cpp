// The About box, opened with F1 through the program's own message loop.
#include "ui/dialogs/about_box.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "history/file_names.h"
#include "history/list_lines.h"
#include "listening/listening_worker.h"
#include "main_window_harness.h"
#include "message_script.h"
#include "platform/windows/utf16.h"
#include "recognition/outcome.h"
#include "ui/dialogs/about_text.h"

namespace sonarel::ui::testing {
namespace {

using AboutBoxTest = MainWindowTest;

// Looks at the top-level windows of this thread only, hidden ones included, so a box left behind
// is counted even when the state says it is closed, and other programs don't disturb the count.
int about_windows() {
  int count = 0;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM counter) -> BOOL {
        // The class name has 13 characters; a longer name is cut at 31 and can't match by
        // accident.
        wchar_t name[32]{};
        GetClassNameW(window, name, 32);
        if (std::wstring(name) == L"sonarel_about") ++*reinterpret_cast<int*>(counter);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

// Another top-level window of the program, counting how often it is activated.
class Bystander {
 public:
  Bystander() {
    WNDCLASSW window_class{};
    // A window procedure can't carry captures, so the counter it increments is a static member
    // shared by all instances.
    window_class.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
      // The low word of wparam tells activation from deactivation; the high word holds the
      // minimized state and has to be masked off.
      if (message == WM_ACTIVATE && LOWORD(wparam) != WA_INACTIVE) ++activations;
      return DefWindowProcW(window, message, wparam, lparam);
    };
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"sonarel_test_bystander";
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(0, window_class.lpszClassName, L"bystander", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                              200, 200, nullptr, nullptr, window_class.hInstance, nullptr);
    // Creating a visible window may activate it, so counting starts only after that.
    activations = 0;
  }
  ~Bystander() { DestroyWindow(window_); }
  // A copy would destroy the same window twice.
  Bystander(const Bystander&) = delete;
  Bystander& operator=(const Bystander&) = delete;

  static inline int activations = 0;

 private:
  HWND window_ = nullptr;
};

// The step runs later, inside run_steps, so it holds the list handle by value. Focus is set first
// because the box should give it back to the control that had it.
Step press_f1_in_list(HWND list) {
  return [=] {
    SetFocus(list);
    post_key(list, VK_F1);
  };
}

// GetFocus is called when the step runs, not when the list of steps is built, so the key goes to
// whichever control the earlier steps left focused.
Step press_on_focus(WPARAM key, bool shift = false) {
  return [=] { post_key(GetFocus(), key, false, shift); };
}

// The checks inside the step see the open box, those after run_steps the state once Escape has
// closed it. They have to be split this way because run_steps returns only when its loop is over.
TEST_F(AboutBoxTest, OpensWithTheTextFocusedAtItsStartAndTheOwnerDisabled) {
  start(five_tracks());
  const AboutState& about = about_state();
  run_steps({press_f1_in_list(history_list), [&] {
               ASSERT_TRUE(about.open);
               HWND window = FindWindowW(L"sonarel_about", L"About sonarel");
               ASSERT_NE(window, nullptr);
               EXPECT_EQ(window, about.about_window);
               EXPECT_EQ(GetWindow(window, GW_OWNER), main_window);
               EXPECT_TRUE(IsWindowVisible(window));
               EXPECT_FALSE(IsWindowEnabled(main_window));
               EXPECT_EQ(GetFocus(), about.text_field);
               // Both start at 1 so that the zeros below can only come from the control's answer.
               DWORD start = 1, end = 1;
               SendMessageW(about.text_field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
               EXPECT_EQ(start, 0u);
               EXPECT_EQ(end, 0u);
               // The expected text takes the same route as the box's: UTF-8 with line feeds, then
               // CRLF, then UTF-16.
               EXPECT_EQ(window_text(about.text_field), platform::to_utf16(with_crlf_line_breaks(about_text(history::path_to_utf8(history_path)))));
               EXPECT_EQ(window_text(about.close_button), L"Close");
               // GW_CHILD gives the child at the top of the Z order, which is the caption above
               // the text.
               EXPECT_EQ(window_text(GetWindow(window, GW_CHILD)), L"About");
               const LONG style = GetWindowLongW(about.text_field, GWL_STYLE);
               // Every bit of the mask must be set; other style bits may be set as well.
               EXPECT_EQ(style & 0x00210844, 0x00210844);
               EXPECT_TRUE(GetWindowLongW(about.text_field, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
               RECT frame{};
               GetWindowRect(window, &frame);
               EXPECT_EQ(frame.right - frame.left, 520);
               EXPECT_EQ(frame.bottom - frame.top, 440);
             },
             press_on_focus(VK_ESCAPE)});
  EXPECT_FALSE(about.open);
  EXPECT_EQ(about_windows(), 0);
  EXPECT_TRUE(IsWindowEnabled(main_window));
  EXPECT_EQ(GetFocus(), history_list);
  EXPECT_EQ(GetActiveWindow(), main_window);
}

TEST_F(AboutBoxTest, TabAndShiftTabAlternateBetweenTextAndClose) {
  start(five_tracks());
  const AboutState& about = about_state();
  std::vector<HWND> focus;
  // Handles are only recorded while the box is open and compared afterwards, since the order
  // matters and not which control is which.
  Step note = [&] { focus.push_back(GetFocus()); };
  run_steps({press_f1_in_list(history_list), note, press_on_focus(VK_TAB), note, press_on_focus(VK_TAB), note,
             press_on_focus(VK_TAB, true), note, press_on_focus(VK_TAB, true), note, press_on_focus(VK_ESCAPE)});
  ASSERT_EQ(focus.size(), 5u);
  EXPECT_NE(focus[0], nullptr);
  EXPECT_NE(focus[1], nullptr);
  EXPECT_NE(focus[0], focus[1]);
  // Two Tabs go from the first control to the second and back, then two Shift+Tabs do the same.
  // With just two stops both directions wrap round to the same sequence.
  EXPECT_EQ(focus, (std::vector<HWND>{focus[0], focus[1], focus[0], focus[1], focus[0]}));
  EXPECT_FALSE(about.open);
}

TEST_F(AboutBoxTest, EnterInTheTextNeitherClosesNorChangesIt) {
  start(five_tracks());
  const AboutState& about = about_state();
  const std::wstring text = platform::to_utf16(with_crlf_line_breaks(about_text(history::path_to_utf8(history_path))));
  run_steps({press_f1_in_list(history_list), press_on_focus(VK_RETURN),
             [&] {
               ASSERT_TRUE(about.open);
               EXPECT_EQ(GetFocus(), about.text_field);
               EXPECT_EQ(window_text(about.text_field), text);
               // Posted messages are handled after this step returns, so the text is compared in
               // the step that follows.
               PostMessageW(about.text_field, WM_CHAR, 'x', 0);  // read-only as well
             },
             [&] { EXPECT_EQ(window_text(about.text_field), text); }, press_on_focus(VK_ESCAPE)});
  EXPECT_FALSE(about.open);
}

TEST_F(AboutBoxTest, EachWayOfClosingEndsTheBoxAndGivesTheFocusBack) {
  // The reference stays valid through all rounds, as each one looks at the same state object and
  // expects it to be reset.
  const AboutState& about = about_state();
  enum class Way { enter_on_close, escape_on_close, escape_in_text, click_close, close_message };
  for (const Way way : {Way::enter_on_close, Way::escape_on_close, Way::escape_in_text, Way::click_close, Way::close_message}) {
    // Behind the main window: a disabled owner cannot take the activation from a box that
    // goes, so the activation would fall to this window, or on a desktop to another program.
    Bystander bystander;
    start(five_tracks());
    // Starting the main window can shift the activation, so the count is reset here and covers
    // just the opening and closing of the box.
    Bystander::activations = 0;
    std::vector<Step> steps{press_f1_in_list(history_list)};
    switch (way) {
      case Way::enter_on_close:
        steps.push_back(press_on_focus(VK_TAB));
        steps.push_back(press_on_focus(VK_RETURN));
        break;
      case Way::escape_on_close:
        steps.push_back(press_on_focus(VK_TAB));
        steps.push_back(press_on_focus(VK_ESCAPE));
        break;
      case Way::escape_in_text:
        steps.push_back(press_on_focus(VK_ESCAPE));
        break;
      case Way::click_close:
        // Posted rather than sent, so that the step is finished before the click closes the box.
        // The handle is read when the step runs, because the button doesn't exist yet while the
        // steps are collected.
        steps.push_back([&] { PostMessageW(about.close_button, BM_CLICK, 0, 0); });
        break;
      case Way::close_message:
        steps.push_back([&] { PostMessageW(about.about_window, WM_CLOSE, 0, 0); });
        break;
    }
    // This step runs in the same loop after the closing one, so it shows that the box ended by
    // itself and not because the script ran out. Capturing way by reference works since run_steps
    // finishes within this round.
    steps.push_back([&] { EXPECT_FALSE(about.open) << static_cast<int>(way); });
    run_steps(steps);
    EXPECT_EQ(about_windows(), 0);
    EXPECT_TRUE(IsWindowEnabled(main_window));
    EXPECT_EQ(GetFocus(), history_list) << static_cast<int>(way);
    // Zero means the activation passed straight from the box to the main window. Were the owner
    // enabled only after the box had gone, the bystander could receive it in between.
    EXPECT_EQ(Bystander::activations, 0) << static_cast<int>(way);
    // No handle may outlive the box, or a later round could post to a destroyed window.
    EXPECT_EQ(about.about_window, nullptr);
    EXPECT_EQ(about.text_field, nullptr);
    EXPECT_EQ(about.close_button, nullptr);
    // Each round starts a main window of its own, so it is taken down by hand here. googletest
    // calls TearDown once more after the test, when main_window is already null.
    TearDown();
    main_window = nullptr;
  }
}

// The other tests open the box from the list, so a box that always focused the list would pass
// them. Starting from the button shows that the previous focus is remembered.
TEST_F(AboutBoxTest, FocusGoesBackToTheButtonWhenItHadIt) {
  start(five_tracks());
  run_steps({[&] {
               SetFocus(recognise_button);
               post_key(recognise_button, VK_F1);
             },
             press_on_focus(VK_ESCAPE)});
  EXPECT_EQ(GetFocus(), recognise_button);
}

TEST_F(AboutBoxTest, SecondF1WhileOpenDoesNothing) {
  start(five_tracks());
  const AboutState& about = about_state();
  // Keeping the first handle tells a box that stayed open from one that was closed and replaced,
  // which the count of 1 alone would not.
  HWND first = nullptr;
  run_steps({press_f1_in_list(history_list), [&] { first = about.about_window; }, press_on_focus(VK_F1),
             [&] {
               EXPECT_EQ(about_windows(), 1);
               EXPECT_EQ(about.about_window, first);
               EXPECT_TRUE(about.open);
               // Calling the function directly covers the case where the request doesn't come from
               // a key.
               show_about_box(main_window, "");  // returns at once, without a loop of its own
               EXPECT_EQ(about_windows(), 1);
             },
             press_on_focus(VK_ESCAPE)});
  EXPECT_FALSE(about.open);
  EXPECT_EQ(about_windows(), 0);
}

// Opens the box twice in one run and compares the fonts its text field reports.
TEST_F(AboutBoxTest, OpensAgainWithAFreshFontAndDeletesTheOldOne) {
  start(five_tracks());
  const AboutState& about = about_state();
  HFONT first = nullptr;
  HFONT second = nullptr;
  run_steps({press_f1_in_list(history_list),
             [&] { first = reinterpret_cast<HFONT>(SendMessageW(about.text_field, WM_GETFONT, 0, 0)); },
             press_on_focus(VK_ESCAPE), press_f1_in_list(history_list),
             [&] {
               second = reinterpret_cast<HFONT>(SendMessageW(about.text_field, WM_GETFONT, 0, 0));
               EXPECT_EQ(GetObjectType(second), static_cast<DWORD>(OBJ_FONT));
               // The text and the button share one font, so there is a single handle to delete.
               EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(about.close_button, WM_GETFONT, 0, 0)), second);
               EXPECT_EQ(GetFocus(), about.text_field);
             },
             press_on_focus(VK_ESCAPE)});
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // A stock font belongs to the system and stays valid, so the check applies only to a font
  // created for the box. GetObjectType returns 0 for a handle that no longer names an object.
  if (first != GetStockObject(DEFAULT_GUI_FONT)) {
    EXPECT_EQ(GetObjectType(first), 0u);  // deleted
  }
  EXPECT_FALSE(about.open);
}

TEST_F(AboutBoxTest, LayoutFollowsTheClientSize) {
  start(five_tracks());
  const AboutState& about = about_state();
  struct Placed {
    RECT caption, text, button;
  };
  // Turns the control's screen rectangle into client coordinates of its parent. A RECT is laid out
  // as two POINTs, hence the count of 2.
  auto placed = [](HWND parent, HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  };
  std::vector<std::pair<SIZE, Placed>> seen;
  // Stores the client size along with the positions, so the expected values follow from it and
  // don't depend on how thick the window frame is on this system.
  auto note = [&] {
    RECT client{};
    GetClientRect(about.about_window, &client);
    seen.push_back({SIZE{client.right, client.bottom},
                    Placed{placed(about.about_window, GetWindow(about.about_window, GW_CHILD)),
                           placed(about.about_window, about.text_field), placed(about.about_window, about.close_button)}});
  };
  // 300 by 150 is the outer size; the client area is smaller by the frame and title bar. The
  // second note therefore sees the layout after a resize, the first the one at opening.
  run_steps({press_f1_in_list(history_list), note, [&] { SetWindowPos(about.about_window, nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER); },
             note, press_on_focus(VK_ESCAPE)});
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& [size, at] : seen) {
    const int w = size.cx, h = size.cy;
    EXPECT_EQ(at.caption.left, 10);
    EXPECT_EQ(at.caption.top, 10);
    EXPECT_EQ(at.caption.right, w - 10);
    EXPECT_EQ(at.caption.bottom, 30);
    EXPECT_EQ(at.text.left, 10);
    EXPECT_EQ(at.text.top, 34);
    EXPECT_EQ(at.text.right, w - 10);
    // The 84 are 34 above the text and 50 below it. With h = 400 the text is 316 high and ends at
    // 350, 10 above the button at 360. With h = 110 only 26 would remain, so the minimum of 40
    // applies.
    EXPECT_EQ(at.text.bottom - at.text.top, std::max(40, h - 84)) << h;
    // A width of 500 puts the button at 390 to 490, which leaves the same margin of 10 as on the
    // left.
    EXPECT_EQ(at.button.left, w - 110);
    EXPECT_EQ(at.button.top, h - 40);
    EXPECT_EQ(at.button.right - at.button.left, 100);
    EXPECT_EQ(at.button.bottom - at.button.top, 30);
  }
}

TEST_F(AboutBoxTest, WorkerResultPostedWhileOpenStillUpdatesTheMainWindow) {
  HWND worker_window = nullptr;
  std::uint64_t worker_generation = 0;
  // Stands in for the real worker: it starts no thread and only notes where a result must be sent
  // and under which generation.
  start(five_tracks(), [&](HWND window, std::uint64_t generation, listening::StopFlag, audio::SoundSource) {
    worker_window = window;
    worker_generation = generation;
    return listening::WorkerStarted{};
  });
  const AboutState& about = about_state();
  history::Track found;
  found.title = "New Song";
  found.artist = "New Artist";
  found.url = "https://www.shazam.com/track/77";
  found.recognized_at = "2026-12-13T10:00:00";
  run_steps({[&] {
               // Listening has to begin before the box opens, as the starter above is what fills
               // in worker_window and worker_generation.
               SetFocus(history_list);
               post_key(history_list, VK_F5);
             },
             press_f1_in_list(history_list),
             [&] {
               ASSERT_TRUE(about.open);
               ASSERT_NE(worker_window, nullptr);
               // The result comes from another thread, as a worker's would. Joining inside the
               // step guarantees that the message is queued before the next step looks for its
               // effect.
               std::thread worker([&] {
                 // The test doesn't delete the outcome: the pointer travels in the message's
                 // LPARAM to the window that handles it.
                 auto* outcome = new recognition::RecognitionOutcome(recognition::Found{found});
                 PostMessageW(worker_window, listening::WM_LISTEN_RESULT, static_cast<WPARAM>(worker_generation),
                              reinterpret_cast<LPARAM>(outcome));
               });
               worker.join();
             },
             [&] {
               EXPECT_TRUE(about.open);
               // Five tracks at the start plus the new one, which goes to the front. All this
               // happens with the box still open, so its loop must dispatch messages for the main
               // window too.
               EXPECT_EQ(list_count(), 6);
               EXPECT_EQ(held_entries().front(), found);
               EXPECT_EQ(status_text(), L"New Song \u2013 New Artist");
             },
             press_on_focus(VK_ESCAPE)});
  EXPECT_EQ(saved_entries().front(), found);
  EXPECT_FALSE(about.open);
}

// A quit message ends only the loop that retrieves it. The box's loop has to pass it on, or the
// main loop would keep waiting.
TEST_F(AboutBoxTest, QuitWhileOpenEndsTheBoxAndReachesTheMainLoop) {
  start(five_tracks());
  const AboutState& about = about_state();
  run_steps({press_f1_in_list(history_list), [&] { PostQuitMessage(3); }});
  // run_steps returned: the main loop saw the quit message too.
  EXPECT_FALSE(about.open);
  EXPECT_EQ(about_windows(), 0);
  // The owner has to be enabled again on this way out as well, not just on the ordinary ones.
  EXPECT_TRUE(IsWindowEnabled(main_window));
}

TEST(AboutBoxWithoutOwner, OpensAndClosesWithEscape) {
  const AboutState& about = about_state();
  // Copied while the box is open, because about.open is false again afterwards. Without it the
  // test would also pass if the box had never appeared.
  bool was_open = false;
  // Without a main window the program's F1 opens the box without an owner.
  run_steps({[&] { post_key(nullptr, VK_F1); },
             [&] {
               was_open = about.open;
               EXPECT_EQ(GetWindow(about.about_window, GW_OWNER), nullptr);
               post_key(GetFocus(), VK_ESCAPE);
             }});
  EXPECT_TRUE(was_open);
  EXPECT_FALSE(about.open);
  MSG msg{};
  // Empties the thread's queue so that leftover messages don't reach a later test in this program.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

}  // namespace
}  // namespace sonarel::ui::testing
