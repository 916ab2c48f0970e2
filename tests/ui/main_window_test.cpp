// The main window driven through the program's own start-up, loop step and window
// procedure, with a recorded worker start instead of a real listening run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "history/list_lines.h"
#include "platform/windows/utf16.h"
#include "ui/window/app_state.h"
#include "ui/window/layout.h"
#include "ui/window/main_window.h"
#include "ui/window/message_loop.h"
#include "main_window_harness.h"

namespace sonarel::ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The text of the idle window. Tests compare with it to show that a key or message has changed
// nothing.
const std::string kPrompt = "Press F5 or the Recognise button to listen.";
const std::string kListening = "Listening\u2026";
const std::string kStillListening = "Still listening\u2026";

// The buffer starts as zeros, so a failed call gives an empty string and the comparison fails.
// Names of 64 or more characters would be cut.
std::string class_name(HWND window) {
  wchar_t buffer[64] = {};
  GetClassNameW(window, buffer, 64);
  return platform::to_utf8(buffer);
}

// Newest first, the order the list must show. The middle song has no artist, so that form of line
// is covered too.
std::vector<history::Track> three_songs() {
  return {make_track("Newest", "Band A", {.when = "2026-12-13T12:00:00"}),
          make_track("Middle", "", {.when = "2026-12-12T12:00:00"}),
          make_track("Oldest", "Band C", {.when = "2026-12-11T12:00:00"})};
}

TEST(MainWindowStartUp, CreatesTheWindowAndItsControlsInOrder) {
  MainWindowDriver window(three_songs());
  HWND main = window.main_window();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(class_name(main), "sonarel_main");
  EXPECT_EQ(MainWindowDriver::text(main), "sonarel");
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_EQ(GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_CONTROLPARENT, WS_EX_CONTROLPARENT);
  // WS_OVERLAPPEDWINDOW is several bits, so the masked value is compared with the whole mask. A
  // test for non-zero would pass with just one of them set.
  EXPECT_EQ(GetWindowLongPtrW(main, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);

  struct Expected {
    int id;
    const char* window_class;
    std::string text;
    // The bits that must be set. The control may have others, which the masked comparison below
    // ignores.
    LONG_PTR style_bits;
  };
  const Expected controls[] = {
      {ID_RECOGNISE, "Button", "Recognise", WS_CHILD | WS_VISIBLE | WS_TABSTOP},
      {ID_STATUS, "Static", kPrompt, WS_CHILD | WS_VISIBLE | SS_NOPREFIX},
      {ID_HISTORY_LABEL, "Static", "History", WS_CHILD | WS_VISIBLE},
      // Wine reports the list without WS_VSCROLL while nothing scrolls.
      {ID_HISTORY_LIST, "ListBox", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY},
  };
  // Creation order is tab order: the controls follow each other in z-order.
  HWND previous = nullptr;
  for (const Expected& expected : controls) {
    SCOPED_TRACE(expected.id);
    HWND control = window.control(expected.id);
    ASSERT_NE(control, nullptr);
    // Window class names are not case-sensitive, so the spelling the system reports may differ
    // from the one in the table.
    EXPECT_EQ(_stricmp(class_name(control).c_str(), expected.window_class), 0) << class_name(control);
    EXPECT_EQ(MainWindowDriver::text(control), expected.text);
    EXPECT_EQ(GetWindowLongPtrW(control, GWL_STYLE) & expected.style_bits, expected.style_bits);
    // The first control has no predecessor. For the rest, GW_HWNDNEXT must give exactly the next
    // row, so a stray control in between fails the test too.
    if (previous != nullptr) {
      EXPECT_EQ(GetWindow(previous, GW_HWNDNEXT), control);
    }
    previous = control;
  }
  // BS_PUSHBUTTON is 0, so masking with it would prove nothing. The low four bits hold the button
  // type, and they must be 0; a default push button would give 1.
  EXPECT_EQ(GetWindowLongPtrW(window.button(), GWL_STYLE) & 0x0F, BS_PUSHBUTTON);
  EXPECT_EQ(GetWindowLongPtrW(window.list(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE);
  // A sorting list box would order the rows by their text, and a row's index would no longer be
  // the index of its history entry.
  EXPECT_EQ(GetWindowLongPtrW(window.list(), GWL_STYLE) & LBS_SORT, 0);

  // One font for all four controls.
  const auto font = SendMessageW(window.button(), WM_GETFONT, 0, 0);
  // WM_GETFONT answers 0 for a control that was never given a font. Without this check four
  // controls without a font would count as sharing one.
  EXPECT_NE(font, 0);
  for (int id : {ID_STATUS, ID_HISTORY_LABEL, ID_HISTORY_LIST})
    EXPECT_EQ(SendMessageW(window.control(id), WM_GETFONT, 0, 0), font);
}

TEST(MainWindowStartUp, ListsTheHistoryNewestFirstWithTheNewestSelectedAndFocusOnTheButton) {
  const auto songs = three_songs();
  MainWindowDriver window(songs);
  EXPECT_THAT(window.list_items(), ElementsAre(history::display_line(songs[0]), history::display_line(songs[1]),
                                               history::display_line(songs[2])));
  EXPECT_EQ(window.list_selection(), 0);
  EXPECT_EQ(GetFocus(), window.button());
  EXPECT_EQ(window.button_text(), "Recognise");
  EXPECT_EQ(window.status_text(), kPrompt);
  const AppState* state = peek_app_state();
  ASSERT_NE(state, nullptr);
  // No run has started yet: the number is 0 and there is no stop flag. The first start takes
  // number 1.
  EXPECT_EQ(state->sound.generation, 0u);
  EXPECT_FALSE(state->sound.stop_flag);
  EXPECT_EQ(state->main_window, window.main_window());
  EXPECT_EQ(state->history.entries, songs);
}

TEST(MainWindowStartUp, AnEmptyHistoryGivesAnEmptyListWithoutSelection) {
  MainWindowDriver window;
  EXPECT_THAT(window.list_items(), IsEmpty());
  // LB_ERR is the list box's answer for no selection, distinct from index 0, which would be the
  // first row.
  EXPECT_EQ(window.list_selection(), LB_ERR);
  EXPECT_EQ(GetFocus(), window.button());
}

TEST(MainWindowStartUp, TheWindowIsSizedForItsDpiAndTheControlsAreLaidOut) {
  MainWindowDriver window;
  const UINT dpi = GetDpiForWindow(window.main_window());
  // Set when the Wine prefix was given another LogPixels value, to be sure it took.
  if (const char* expected = std::getenv("SONAREL_TEST_DPI")) {
    EXPECT_EQ(dpi, std::strtoul(expected, nullptr, 10));
  }
  RECT frame{};
  GetWindowRect(window.main_window(), &frame);
  // The 560 by 460 units are the outer size with borders and caption. The controls below are
  // measured from the smaller client area.
  EXPECT_EQ(frame.right - frame.left, scaled(560, dpi));
  EXPECT_EQ(frame.bottom - frame.top, scaled(460, dpi));

  RECT client{};
  GetClientRect(window.main_window(), &client);
  const int m = scaled(10, dpi);
  const int list_y = m + scaled(102, dpi);
  const RECT expected[] = {
      {m, m, m + scaled(140, dpi), m + scaled(30, dpi)},
      {m, m + scaled(38, dpi), client.right - m, m + scaled(38, dpi) + scaled(36, dpi)},
      {m, m + scaled(80, dpi), client.right - m, m + scaled(80, dpi) + scaled(20, dpi)},
      {m, list_y, client.right - m, client.bottom - m},
  };
  // In the order of the rectangles above, since the loop pairs the two arrays by index.
  const int ids[] = {ID_RECOGNISE, ID_STATUS, ID_HISTORY_LABEL, ID_HISTORY_LIST};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(ids[i]);
    RECT place{};
    GetWindowRect(window.control(ids[i]), &place);
    // GetWindowRect answers in screen coordinates. Mapping from the null window, the screen, with
    // a count of 2 converts both corners of the rectangle to the main window's client area.
    MapWindowPoints(nullptr, window.main_window(), reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.left, expected[i].left);
    EXPECT_EQ(place.top, expected[i].top);
    EXPECT_EQ(place.right, expected[i].right);
    EXPECT_EQ(place.bottom, expected[i].bottom);
  }
}

TEST(MainWindowSize, ATinyClientAreaStillGivesTheListItsMinimumHeight) {
  MainWindowDriver window;
  // SWP_NOMOVE makes the two zeros count for nothing. A frame 90 pixels high ends above the list's
  // top, 112 units down, so the height left for the list is negative and the minimum has to apply.
  SetWindowPos(window.main_window(), nullptr, 0, 0, 120, 90, SWP_NOZORDER | SWP_NOMOVE);
  MainWindowDriver::pump();
  const UINT dpi = GetDpiForWindow(window.main_window());
  RECT client{};
  GetClientRect(window.main_window(), &client);
  RECT list{};
  GetWindowRect(window.list(), &list);
  EXPECT_EQ(list.bottom - list.top, scaled(40, dpi));
  // The width is read from the real client area, since the system may refuse to make the window
  // this narrow. When the two margins take more than there is, the width stops at 0 instead of
  // turning negative.
  EXPECT_EQ(list.right - list.left, std::max(0L, client.right - 2 * scaled(10, dpi)));
}

TEST(MainWindowListening, F5EscF5StartsTwoRunsAndIgnoresTheFirstRunsLateMessages) {
  MainWindowDriver window;
  window.key(window.button(), VK_F5);
  // An ASSERT, because the lines after it index the recorded starts.
  ASSERT_EQ(window.starts().size(), 1u);
  EXPECT_EQ(window.starts()[0].window, window.main_window());
  EXPECT_EQ(window.starts()[0].generation, 1u);
  EXPECT_FALSE(window.starts()[0].stop_flag->load());
  EXPECT_EQ(window.button_text(), "Stop");
  EXPECT_EQ(window.status_text(), kListening);

  window.key(window.button(), VK_ESCAPE);
  // The recorded start holds the same flag the worker would watch, so setting it is how a stop
  // reaches the worker.
  EXPECT_TRUE(window.starts()[0].stop_flag->load());
  EXPECT_EQ(window.button_text(), "Recognise");
  EXPECT_EQ(window.status_text(), "Stopped.");

  // Sent to the list this time: F5 starts a run whichever control gets the key.
  window.key(window.list(), VK_F5);
  ASSERT_EQ(window.starts().size(), 2u);
  EXPECT_EQ(window.starts()[1].generation, 2u);
  // Each run needs its own flag. With a shared one, clearing it for run 2 would tell the stopped
  // worker of run 1 to carry on.
  EXPECT_NE(window.starts()[1].stop_flag, window.starts()[0].stop_flag);
  EXPECT_FALSE(window.starts()[1].stop_flag->load());
  EXPECT_EQ(window.status_text(), kListening);

  // Run 2 is current, so messages numbered 1 are dropped, even a found song, which would otherwise
  // end run 2 and enter the list.
  window.post_status(1, kStillListening);
  EXPECT_EQ(window.status_text(), kListening);
  window.post_result(1, recognition::Found{make_track("Old Run", "Band")});
  EXPECT_EQ(window.status_text(), kListening);
  EXPECT_EQ(window.button_text(), "Stop");
  EXPECT_THAT(window.list_items(), IsEmpty());

  window.post_status(2, kStillListening);
  EXPECT_EQ(window.status_text(), kStillListening);
  window.post_result(2, recognition::NoMatch{});
  EXPECT_EQ(window.status_text(), "No song found. Try again closer to the music.");
  EXPECT_EQ(window.button_text(), "Recognise");
  // The worker finished by itself: its flag is not set.
  EXPECT_FALSE(window.starts()[1].stop_flag->load());
  // The end of a run drops the flag but keeps the number at 2, so the next start takes 3 and no
  // number is used twice.
  EXPECT_FALSE(peek_app_state()->sound.stop_flag);
  EXPECT_EQ(peek_app_state()->sound.generation, 2u);
}

TEST(MainWindowListening, F5TwiceStopsAndTheStoppedRunsSongChangesNothing) {
  MainWindowDriver window;
  window.key(window.button(), VK_F5);
  window.key(window.button(), VK_F5);
  EXPECT_EQ(window.status_text(), "Stopped.");
  EXPECT_EQ(window.button_text(), "Recognise");
  // Stopping takes no new number: in the test above the start after a stop got 2. Number 1 is
  // therefore still the latest here, and the result must be turned away because no run is active,
  // not because its number is old.
  window.post_result(1, recognition::Found{make_track("Late", "Band")});
  EXPECT_EQ(window.status_text(), "Stopped.");
  EXPECT_THAT(window.list_items(), IsEmpty());
  EXPECT_THAT(peek_app_state()->history.entries, IsEmpty());
}

TEST(MainWindowListening, EscWhileIdleAndMessagesWhileIdleChangeNothing) {
  MainWindowDriver window;
  window.key(window.button(), VK_ESCAPE);
  // The number 0 equals the state's number before any run, so a comparison of numbers alone would
  // let these messages through.
  window.post_status(0, kStillListening);
  window.post_result(0, recognition::NoMatch{});
  EXPECT_EQ(window.status_text(), kPrompt);
  EXPECT_EQ(window.button_text(), "Recognise");
  EXPECT_TRUE(window.starts().empty());
}

TEST(MainWindowListening, AClickOfTheButtonTogglesListening) {
  MainWindowDriver window;
  // The message the button itself sends to its parent: the id in the low word, the notification in
  // the high word, the button's handle as LPARAM. It is sent, not posted, so its effect can be
  // checked at once.
  SendMessageW(window.main_window(), WM_COMMAND, MAKEWPARAM(ID_RECOGNISE, BN_CLICKED),
               reinterpret_cast<LPARAM>(window.button()));
  EXPECT_EQ(window.starts().size(), 1u);
  EXPECT_EQ(window.button_text(), "Stop");
  SendMessageW(window.main_window(), WM_COMMAND, MAKEWPARAM(ID_RECOGNISE, BN_CLICKED),
               reinterpret_cast<LPARAM>(window.button()));
  EXPECT_EQ(window.status_text(), "Stopped.");
}

struct FoundCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  const char* title;
  const char* artist;
  // The status line expected after the find: title, en dash and artist, or the title alone when
  // the artist is empty.
  const char* announced;
};

class MainWindowFoundSong : public ::testing::TestWithParam<FoundCase> {};

TEST_P(MainWindowFoundSong, GoesToTheTopOfTheSavedListSelectedAndIsAnnouncedTitleFirst) {
  const FoundCase& c = GetParam();
  const auto older = make_track("Earlier", "Someone", {.when = "2026-12-01T08:00:00"});
  MainWindowDriver window({older});
  const std::filesystem::path file = peek_app_state()->history.path;
  // The older song is selected before the run. Afterwards it stands at index 1, so a selection of
  // 0 can only mean the new song.
  SendMessageW(window.list(), LB_SETCURSEL, 0, 0);
  window.key(window.button(), VK_F5);
  const auto song = make_track(c.title, c.artist);
  window.post_result(1, recognition::Found{song});

  EXPECT_EQ(window.status_text(), c.announced);
  EXPECT_EQ(window.button_text(), "Recognise");
  EXPECT_THAT(window.list_items(), ElementsAre(history::display_line(song), history::display_line(older)));
  EXPECT_EQ(window.list_selection(), 0);
  // Whole tracks are compared, so the song must be stored just as the worker reported it.
  EXPECT_THAT(peek_app_state()->history.entries, ElementsAre(song, older));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(GetFocus(), window.button());  // the focus is not moved
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainWindowFoundSong,
    ::testing::Values(FoundCase{"WithArtist", "Song", "Band", "Song \u2013 Band"},
                      FoundCase{"WithoutArtist", "Lonely Title", "", "Lonely Title"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainWindowListening, TheSameSongTwiceGivesTwoEntries) {
  MainWindowDriver window;
  const auto song = make_track("Song", "Band");
  // The counter doubles as the run number: each start takes the next one, so the first pass
  // reports for run 1 and the second for run 2. A second result numbered 1 would be dropped, and
  // the list would hold one song.
  for (std::uint64_t run = 1; run <= 2; ++run) {
    window.key(window.button(), VK_F5);
    window.post_result(run, recognition::Found{song});
  }
  EXPECT_EQ(window.list_items().size(), 2u);
  EXPECT_EQ(window.list_selection(), 0);
}

TEST(MainWindowListening, AFailedSaveIsAppendedToTheAnnouncementAndTheSongStaysListed) {
  MainWindowDriver window;
  // A file stands where the history's folder would have to be.
  const std::filesystem::path blocker = window.folder() / "not-a-folder";
  { std::ofstream(blocker) << "x"; }
  // Access ends with the if statement. Were it still held at the F5 below, the key would be
  // consumed without starting a run. The new path has a file as its parent, so the save cannot
  // succeed.
  if (AppStateAccess state; state) state->history.path = blocker / "sonarel-history.json";
  window.key(window.button(), VK_F5);
  const auto song = make_track("Song", "Band");
  window.post_result(1, recognition::Found{song});
  // The failure follows the song's own text after a full stop, so the user hears the song first.
  EXPECT_EQ(window.status_text(), "Song \u2013 Band. History could not be saved");
  EXPECT_THAT(window.list_items(), ElementsAre(history::display_line(song)));
  EXPECT_EQ(window.list_selection(), 0);
}

TEST(MainWindowListening, AFailedRunAnnouncesTheWorkersTextUnchanged) {
  MainWindowDriver window;
  window.key(window.button(), VK_F5);
  window.post_result(1, recognition::Failed{"The microphone could not be opened: it is busy."});
  EXPECT_EQ(window.status_text(), "The microphone could not be opened: it is busy.");
  EXPECT_EQ(window.button_text(), "Recognise");
}

TEST(MainWindowAccess, KeysAndMessagesAreSkippedWhileTheStateIsInUse) {
  MainWindowDriver window;
  {
    // Stands for code that is using the state while a nested message arrives. Until it goes out of
    // scope nobody else gets in.
    AppStateAccess held;
    ASSERT_TRUE(held);
    // A second access does not wait, which on a single thread would never end. It comes back false
    // and the caller has to skip its work.
    EXPECT_FALSE(AppStateAccess{});
    EXPECT_EQ(peek_app_state(), nullptr);
    // The fields are window, message, key, LPARAM, time and cursor position. The LPARAM of 1 is a
    // repeat count of one.
    MSG f5{window.button(), WM_KEYDOWN, VK_F5, 1, 0, {}};
    EXPECT_TRUE(handle_program_key(f5));  // consumed, its action skipped
    MSG escape{window.button(), WM_KEYDOWN, VK_ESCAPE, 1, 0, {}};
    EXPECT_TRUE(handle_program_key(escape));
    // The status object goes with the message and the test keeps no pointer to it. It belongs to
    // the receiver, also when the state is in use and the text is not shown.
    SendMessageW(window.main_window(), listening::WM_LISTEN_STATUS, 0,
                 reinterpret_cast<LPARAM>(new listening::RunStatus{listening::RunStatus::Kind::progress, "ignored"}));
  }
  // Skipped means dropped: nothing is made up for after the state is released.
  EXPECT_TRUE(window.starts().empty());
  EXPECT_EQ(window.status_text(), kPrompt);
  EXPECT_TRUE(AppStateAccess{});
}

// Records every text the status line is given.
std::vector<std::string> status_texts;
// A window procedure gets no pointer to the test, so the recorder and its predecessor are kept at
// namespace scope.
WNDPROC original_status_proc = nullptr;
LRESULT CALLBACK recording_status_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETTEXT && lparam != 0)
    status_texts.push_back(platform::to_utf8(reinterpret_cast<const wchar_t*>(lparam)));
  // The message still goes to the control's own procedure, without which the status line would
  // stop working as one.
  return CallWindowProcW(original_status_proc, window, message, wparam, lparam);
}

TEST(MainWindowClose, ClosingWhileListeningSetsTheFlagWithoutSayingStopped) {
  MainWindowDriver window;
  window.key(window.button(), VK_F5);
  // The list outlives a single test, so it is emptied before it is used. The recorder goes in
  // after F5, which keeps the listening text out of it.
  status_texts.clear();
  original_status_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      window.status(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recording_status_proc)));
  // A copy of its own, which can still be read after the state has let go of its flag.
  const listening::StopFlag flag = window.starts().at(0).stop_flag;
  const auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(window.button(), WM_GETFONT, 0, 0));
  // Checked before closing, so that the 0 afterwards shows a font that was deleted and not a
  // handle that never was one.
  ASSERT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
  window.close();
  EXPECT_EQ(GetObjectType(font), 0u);  // deleted with the window
  EXPECT_TRUE(flag->load());
  EXPECT_FALSE(IsWindow(window.main_window()));
  EXPECT_THAT(status_texts, IsEmpty());
  EXPECT_FALSE(peek_app_state()->sound.stop_flag);
}

TEST(MainWindowFocus, ReactivationRestoresTheFocusThatWasSaved) {
  MainWindowDriver window({make_track("A", "B")});
  SetFocus(window.list());
  SendMessageW(window.main_window(), WM_ACTIVATE, WA_INACTIVE, 0);
  // Moves the focus away from the list. Without this step it would be there anyway and the test
  // could not tell whether it was restored.
  SetFocus(window.button());
  SendMessageW(window.main_window(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(GetFocus(), window.list());
}

TEST(MainWindowFocus, TheFirstActivationFocusesTheButton) {
  MainWindowDriver window({make_track("A", "B")});
  SetFocus(window.list());
  // No deactivation came before, so no focus has been saved. The button gets it, although the list
  // has it at this moment.
  SendMessageW(window.main_window(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(GetFocus(), window.button());
}

// Ctrl and Shift as GetKeyState reports them on this thread.
class Modifiers {
 public:
  Modifiers(bool control, bool shift) {
    // Read separately from the copy that is changed, so the destructor can put back the whole
    // earlier state.
    GetKeyboardState(saved_);
    BYTE state[256];
    GetKeyboardState(state);
    // The high bit of a key's byte means the key is down.
    state[VK_CONTROL] = control ? 0x80 : 0;
    state[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(state);
  }
  ~Modifiers() { SetKeyboardState(saved_); }

 private:
  BYTE saved_[256];
};

TEST(MainWindowListening, ShiftF5ListensToThisComputerAndEitherKeyOrEscStops) {
  const std::string kListeningToComputer = "Listening to this computer\u2026";
  MainWindowDriver window;
  {
    Modifiers shift(false, true);
    window.key(window.button(), VK_F5);
  }
  ASSERT_EQ(window.starts().size(), 1u);
  EXPECT_EQ(window.starts()[0].source, audio::SoundSource::system_audio);
  EXPECT_EQ(window.status_text(), kListeningToComputer);
  EXPECT_EQ(window.button_text(), "Stop");
  // After the start everything is as for the microphone.
  window.post_status(1, kStillListening);
  EXPECT_EQ(window.status_text(), kStillListening);
  {
    Modifiers shift(false, true);
    window.key(window.list(), VK_F5);
  }
  // Still one start: while a run is active Shift+F5 stops it and does not start another.
  EXPECT_EQ(window.starts().size(), 1u);
  EXPECT_TRUE(window.starts()[0].stop_flag->load());
  EXPECT_EQ(window.status_text(), "Stopped.");
  EXPECT_EQ(window.button_text(), "Recognise");

  {
    Modifiers shift(false, true);
    window.key(window.button(), VK_F5);
  }
  EXPECT_EQ(window.status_text(), kListeningToComputer);
  window.key(window.button(), VK_ESCAPE);
  EXPECT_TRUE(window.starts()[1].stop_flag->load());
  EXPECT_EQ(window.status_text(), "Stopped.");

  // F5 stops a run over this computer's sound; Shift+F5 stops one over the microphone.
  {
    Modifiers shift(false, true);
    window.key(window.button(), VK_F5);
  }
  window.key(window.button(), VK_F5);
  EXPECT_EQ(window.status_text(), "Stopped.");
  window.key(window.button(), VK_F5);
  // The fourth start: two runs over this computer's sound, stopped by Shift+F5 and Esc, a third
  // stopped by plain F5, then this one. Without Shift the source is the microphone again.
  EXPECT_EQ(window.starts()[3].source, audio::SoundSource::microphone);
  EXPECT_EQ(window.status_text(), kListening);
  {
    Modifiers shift(false, true);
    window.key(window.button(), VK_F5);
  }
  EXPECT_EQ(window.status_text(), "Stopped.");
  // Four starts and four stops in all. A stop that also started a run would raise the count.
  ASSERT_EQ(window.starts().size(), 4u);
  for (const auto& start : window.starts()) EXPECT_TRUE(start.stop_flag->load());

  // A run over this computer's sound ends as any other.
  {
    Modifiers shift(false, true);
    window.key(window.button(), VK_F5);
  }
  // The fifth start in this test, so its result has to carry number 5.
  window.post_result(5, recognition::NoMatch{});
  EXPECT_EQ(window.status_text(), "No song found. Try again closer to the music.");
  EXPECT_EQ(window.button_text(), "Recognise");
}

struct ListKeyCase {
  const char* name;
  WPARAM key;
  bool control;
  bool shift;
  // What handle_program_key must answer when the key goes to the list: true if the program
  // consumes it, false if it leaves it to the control.
  bool is_list_key;
};

class MainWindowListKeys : public ::testing::TestWithParam<ListKeyCase> {};

TEST_P(MainWindowListKeys, ActOnlyWhileTheListHasTheFocus) {
  const ListKeyCase& c = GetParam();
  // An empty history: a command that runs touches nothing but the status line.
  MainWindowDriver window;
  Modifiers modifiers(c.control, c.shift);
  MSG to_list{window.list(), WM_KEYDOWN, c.key, 1, 0, {}};
  EXPECT_EQ(handle_program_key(to_list), c.is_list_key);
  MSG to_button{window.button(), WM_KEYDOWN, c.key, 1, 0, {}};
  // The same key and modifiers aimed at the button are left alone, so the list's commands cannot
  // take keys from another control.
  EXPECT_FALSE(handle_program_key(to_button));
  {
    AppStateAccess held;
    // Unlike F5 and Esc, which are consumed even while the state is in use, a list key is then
    // passed on.
    EXPECT_FALSE(handle_program_key(to_list));
  }
}

// Ctrl decides for C and Y, with or without Shift; without Ctrl the letters stay with the list
// box, as does the Down arrow.
INSTANTIATE_TEST_SUITE_P(
    Keys, MainWindowListKeys,
    ::testing::Values(ListKeyCase{"Enter", VK_RETURN, false, false, true},
                      ListKeyCase{"Delete", VK_DELETE, false, false, true},
                      ListKeyCase{"CtrlC", 'C', true, false, true},
                      ListKeyCase{"CtrlShiftC", 'C', true, true, true},
                      ListKeyCase{"CtrlY", 'Y', true, false, true},
                      ListKeyCase{"CtrlShiftY", 'Y', true, true, true},
                      ListKeyCase{"PlainC", 'C', false, false, false},
                      ListKeyCase{"ShiftY", 'Y', false, true, false},
                      ListKeyCase{"Down", VK_DOWN, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainWindowFile, ADroppedFileIsRecognisedAndEachOutcomeNamesIt) {
  MainWindowDriver window;
  window.drop_file(L"C:\\Music\\Sigur R\u00f3s.mp3");
  ASSERT_EQ(window.file_starts().size(), 1u);
  // The path arrives as UTF-16 and is recorded as UTF-8 in full, while the messages to the user
  // name just the file, without its folder.
  EXPECT_EQ(window.file_starts()[0].path, "C:\\Music\\Sigur R\u00f3s.mp3");
  EXPECT_EQ(window.file_starts()[0].generation, 1u);
  EXPECT_EQ(window.status_text(), "Recognising Sigur R\u00f3s.mp3\u2026");
  EXPECT_EQ(window.button_text(), "Stop");
  window.post_status(1, "Still recognising Sigur R\u00f3s.mp3\u2026");
  EXPECT_EQ(window.status_text(), "Still recognising Sigur R\u00f3s.mp3\u2026");
  window.post_result(1, recognition::NoMatch{});
  EXPECT_EQ(window.status_text(), "No song found in Sigur R\u00f3s.mp3.");
  EXPECT_EQ(window.button_text(), "Recognise");

  window.drop_file(L"D:\\broken.mp3");
  // The worker's text already names the file and is shown as it is. The window adds the name
  // itself only when there was no match.
  window.post_result(2, recognition::Failed{"Could not read broken.mp3: the file is empty."});
  EXPECT_EQ(window.status_text(), "Could not read broken.mp3: the file is empty.");
  EXPECT_THAT(window.list_items(), IsEmpty());

  window.drop_file(L"D:\\song.ogg");
  window.post_result(3, recognition::Found{make_track("Song", "Band")});
  EXPECT_EQ(window.status_text(), "Song \u2013 Band");
  EXPECT_THAT(window.list_items(), ElementsAre(history::display_line(make_track("Song", "Band"))));

  // A listening run after a file run says what a listening run says.
  window.key(window.button(), VK_F5);
  ASSERT_EQ(window.starts().size(), 1u);
  // File runs and listening runs draw on one count: three files took 1 to 3, so this run is 4.
  window.post_result(4, recognition::NoMatch{});
  EXPECT_EQ(window.status_text(), "No song found. Try again closer to the music.");
}

TEST(MainWindowFile, EscAndF5StopAFileRunAndItsLateResultChangesNothing) {
  MainWindowDriver window;
  for (const WPARAM key : {VK_ESCAPE, VK_F5}) {
    window.drop_file(L"C:\\song.wav");
    // Taken afresh in each pass, since the newest record is the run just started: number 1 for
    // Esc, 2 for F5.
    const FileStartRecord& run = window.file_starts().back();
    window.key(window.button(), key);
    EXPECT_TRUE(run.stop_flag->load());
    EXPECT_EQ(window.status_text(), "Stopped.");
    EXPECT_EQ(window.button_text(), "Recognise");
    window.post_result(run.generation, recognition::Found{make_track("Late", "Band")});
    EXPECT_EQ(window.status_text(), "Stopped.");
    EXPECT_THAT(window.list_items(), IsEmpty());
  }
  EXPECT_TRUE(window.starts().empty());  // F5 stopped the file run and started nothing
}

TEST(MainWindowFile, AFileDroppedWhileListeningEndsTheListeningRun) {
  MainWindowDriver window;
  window.key(window.button(), VK_F5);
  ASSERT_EQ(window.starts().size(), 1u);
  window.drop_file(L"C:\\song.flac");
  // The file replaces the listening run: the old flag is set and the file takes number 2, so the
  // song reported for run 1 below comes too late.
  EXPECT_TRUE(window.starts()[0].stop_flag->load());
  ASSERT_EQ(window.file_starts().size(), 1u);
  EXPECT_EQ(window.file_starts()[0].generation, 2u);
  EXPECT_EQ(window.status_text(), "Recognising song.flac\u2026");
  window.post_result(1, recognition::Found{make_track("Old", "Band")});
  EXPECT_EQ(window.status_text(), "Recognising song.flac\u2026");
  EXPECT_THAT(window.list_items(), IsEmpty());
}

// Keeping listening goes on when a file is dropped: the file is recognised beside it and its
// result said as any file's; the songs keeping listening logs still come; Esc stops both.
TEST(MainWindowFile, AFileDroppedWhileKeepingListeningRunsBesideIt) {
  MainWindowDriver window;
  {
    Modifiers control(true, false);
    window.key(window.button(), VK_F5);
  }
  ASSERT_EQ(window.keep_starts().size(), 1u);
  // A copy, as are the file records below, so that later drops cannot affect what is compared
  // here.
  const WorkerStartRecord keep = window.keep_starts()[0];
  window.drop_file(L"C:\\song.flac");
  EXPECT_FALSE(keep.stop_flag->load()) << "keeping listening goes on";
  ASSERT_EQ(window.file_starts().size(), 1u);
  const FileStartRecord file = window.file_starts()[0];
  // Two runs are active at once, and the number is the only thing that tells whose result arrives.
  EXPECT_NE(file.generation, keep.generation);
  EXPECT_EQ(window.status_text(), "Recognising song.flac\u2026");
  EXPECT_EQ(window.button_text(), "Stop");

  window.post_result(file.generation, recognition::NoMatch{});
  EXPECT_EQ(window.status_text(), "No song found in song.flac.");
  // The file's result ends the file run alone. The button still says Stop because keeping
  // listening is active.
  EXPECT_EQ(window.button_text(), "Stop");
  // Unlike a result, a logged song does not end its run.
  window.post_song(keep.generation, make_track("Logged", "Band"));
  EXPECT_EQ(window.status_text(), "Logged \u2013 Band");

  window.drop_file(L"C:\\other.flac");
  const FileStartRecord other = window.file_starts().back();
  window.post_result(other.generation, recognition::Found{make_track("From file", "Band")});
  EXPECT_EQ(window.status_text(), "From file \u2013 Band");
  EXPECT_EQ(window.list_items().size(), 2u);

  window.drop_file(L"C:\\third.flac");
  // Left without a result, so that Esc finds two active runs and must set both flags.
  const FileStartRecord third = window.file_starts().back();
  window.key(window.button(), VK_ESCAPE);
  EXPECT_TRUE(keep.stop_flag->load());
  EXPECT_TRUE(third.stop_flag->load());
  // One song, although the list holds two: the one found in a file is not counted as logged by
  // keeping listening.
  EXPECT_EQ(window.status_text(), "Stopped listening continuously. 1 song logged.");
}

}  // namespace
}  // namespace sonarel::ui::testing
