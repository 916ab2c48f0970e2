// Finding songs by words: Ctrl+F and its dialog, F3 and Shift+F3, driven by keys through
// the program's own message loop.
#include "ui/dialogs/find_dialog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_window_harness.h"
#include "message_script.h"
#include "ui/window/app_state.h"
#include "ui/window/command_ids.h"
#include "ui/commands/history_commands.h"

namespace sonarel::ui::testing {
namespace {

using FindTest = MainWindowTest;

// The tests compare the status label with this text to show that a find which succeeded, was
// cancelled or held no words wrote nothing there.
const std::wstring kIdle = L"Press F5 or the Recognise button to listen.";

// Newest first; "red" is in 1, 3 and 5, "Björk" in 2, 4 and 5.
std::vector<history::Track> songs() {
  // The positions in this list are the item numbers the tests expect, so a row added or moved
  // shifts them. Item 3 has its own time because one search is for a date.
  return {make_track("Yellow", "Queen"),
          make_track("Red Light", "Ana Mar\u00edn"),
          make_track("Blue Sky", "Bj\u00f6rk"),
          make_track("Red Moon", "Beyonc\u00e9", {.when = "2024-06-01T18:05:09"}),
          make_track("Green", "Bj\u00f6rk"),
          make_track("Red River", "Bj\u00f6rk"),
          make_track("Black", "Queen")};
}

// The window is looked up anew at each call, since it exists only between the step that opens it
// and the step that closes it. With no dialog open the result is null, which the tests use as the
// sign that it closed.
HWND dialog() { return open_find_dialog(); }
HWND item(int id) { return GetDlgItem(dialog(), id); }

Step ctrl_f_in(HWND window) {
  // Captured by value: the step runs inside run_steps, after this function has returned. The
  // handle itself is read when the step list is built, so start() must come first.
  return [=] {
    SetFocus(window);
    post_key(window, 'F', true);
  };
}

Step on_focus(WPARAM key, bool shift = false) {
  // GetFocus is called when the step runs, not when it is built, so the key reaches whatever
  // control the steps before it left focused: the box, a dialog button or the main window's list.
  return [=] { post_key(GetFocus(), key, false, shift); };
}

// Typed into the focused control, one character at a time.
Step type(std::wstring text) {
  return [=] {
    // Both modifiers are cleared first, so that Ctrl from the Ctrl+F before is not taken as still
    // held while the characters arrive.
    set_modifiers(false, false);
    for (const wchar_t ch : text) PostMessageW(GetFocus(), WM_CHAR, ch, 1);
  };
}

TEST_F(FindTest, CtrlFOpensAStandardDialogWithTheBoxNamedByItsLabel) {
  start(songs());
  bool state_free = false;
  std::vector<int> focus;
  // Records the focused control's id, or -1 when the focus is not on a direct child of the dialog.
  const Step note = [&] { focus.push_back(GetParent(GetFocus()) == dialog() ? GetDlgCtrlID(GetFocus()) : -1); };
  run_steps({ctrl_f_in(recognise_button),
             [&] {
               // A failed ASSERT leaves only this lambda. The steps after it still run, Escape
               // among them.
               ASSERT_NE(dialog(), nullptr);
               EXPECT_EQ(window_text(dialog()), L"Find");
               EXPECT_EQ(GetWindow(dialog(), GW_OWNER), main_window);
               // A disabled owner is what makes the dialog modal. The check after run_steps sees
               // that closing enables it again.
               EXPECT_FALSE(IsWindowEnabled(main_window));
               EXPECT_NE(GetWindowLongW(dialog(), GWL_STYLE) & DS_MODALFRAME, 0);
               // The window before the box in the dialog's order is its label. That order is what
               // gives the box its name for screen readers and lets the label's access key move to
               // it.
               EXPECT_EQ(window_text(GetWindow(item(ID_FIND_WORDS), GW_HWNDPREV)), L"&Find songs holding these words:");
               EXPECT_EQ(window_text(item(ID_FIND_WORDS)), L"");
               EXPECT_EQ(window_text(item(IDOK)), L"Find");
               EXPECT_EQ(window_text(item(IDCANCEL)), L"Cancel");
               // The id is in the low word only; the high word holds a flag that says a default
               // button exists.
               EXPECT_EQ(LOWORD(SendMessageW(dialog(), DM_GETDEFID, 0, 0)), IDOK);
               // Nothing holds the window's state while the dialog runs its own loop.
               AppStateAccess access;
               state_free = static_cast<bool>(access);
             },
             note, on_focus(VK_TAB), note, on_focus(VK_TAB), note, on_focus(VK_TAB), note, on_focus(VK_TAB, true), note,
             on_focus(VK_ESCAPE)});
  EXPECT_TRUE(state_free);
  EXPECT_EQ(dialog(), nullptr);
  // One entry for each note: the box on opening, three Tabs that go through Find and Cancel and
  // round to the box, then Shift+Tab back round to Cancel.
  EXPECT_EQ(focus, (std::vector<int>{ID_FIND_WORDS, IDOK, IDCANCEL, ID_FIND_WORDS, IDCANCEL}));
  EXPECT_TRUE(IsWindowEnabled(main_window));
}

TEST_F(FindTest, EnterFocusesTheNewestMatchAndF3AndShiftF3GoOlderAndNewerWithoutWrapping) {
  start(songs());
  struct Seen {
    HWND focus;
    int selection;
    std::wstring status;
  };
  std::vector<Seen> seen;
  const Step note = [&] { seen.push_back({GetFocus(), list_selection(), status_text()}); };
  // Emptying the label before a search that must fail proves that "Not found." was written by that
  // search and is not left from an earlier one. The finds that succeed leave the label alone, so
  // the text stays in the rows after a miss.
  const Step clear_status = [&] { SetWindowTextW(status_label, L""); };
  // The accent and capitals in the typed word must not matter: it has to match "Red" in items 1, 3
  // and 5.
  run_steps({ctrl_f_in(recognise_button), type(L"R\u00c9D"), on_focus(VK_RETURN), note,
             // F3 and Shift+F3 act wherever the focus is; the song found takes it.
             [&] { SetFocus(recognise_button); }, on_focus(VK_F3), note, on_focus(VK_F3), note, clear_status,
             on_focus(VK_F3), note, on_focus(VK_F3, true), note, [&] { SetFocus(recognise_button); },
             on_focus(VK_F3, true), note, clear_status, on_focus(VK_F3, true), note});
  const std::vector<Seen> expected = {
      {history_list, 1, kIdle},      // Enter: the newest "red"
      {history_list, 3, kIdle},      // F3 from the button
      {history_list, 5, kIdle},      // F3
      {history_list, 5, L"Not found."},  // F3 past the oldest: stays
      {history_list, 3, L"Not found."},  // Shift+F3
      {history_list, 1, L"Not found."},  // Shift+F3 from the button
      {history_list, 1, L"Not found."},  // Shift+F3 past the newest: stays
  };
  // Stops here on a differing count, because the loop indexes both lists with the same i.
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].focus, expected[i].focus) << i;
    EXPECT_EQ(seen[i].selection, expected[i].selection) << i;
    EXPECT_EQ(seen[i].status, expected[i].status) << i;
  }
}

TEST_F(FindTest, WordsInAnyOrderCaseAndAccentsAndTheDateAsShown) {
  struct Case {
    std::wstring typed;
    int found;  // -1: "Not found."
  };
  // The selection starts at 0, so each result shows a move. "river BJORK" takes one word from the
  // title and one from the artist and passes over items 2 and 4, which hold only the artist.
  // "queen black" passes over item 0, which has just "Queen", and "queen purple" fails although
  // "queen" alone would match.
  const Case cases[] = {
      {L"river BJORK", 5},
      {L"bj\u00f6rk", 2},
      {L"marin", 1},
      {L"01 Jun 2024", 3},
      {L"queen black", 6},
      {L"queen purple", -1},
  };
  start(songs());
  for (const Case& c : cases) {
    // All cases share one window, so the selection and status left by the case before are reset
    // first.
    run_steps({[&] {
                 select(0);
                 SetWindowTextW(status_label, L"");
               },
               ctrl_f_in(recognise_button), type(c.typed), on_focus(VK_RETURN)});
    EXPECT_EQ(dialog(), nullptr);
    if (c.found >= 0) {
      EXPECT_EQ(list_selection(), c.found) << c.typed;
      EXPECT_EQ(GetFocus(), history_list) << c.typed;
      EXPECT_EQ(status_text(), L"") << c.typed;
    } else {
      // Selection and focus as they were before the dialog.
      EXPECT_EQ(list_selection(), 0) << c.typed;
      EXPECT_EQ(GetFocus(), recognise_button) << c.typed;
      EXPECT_EQ(status_text(), L"Not found.") << c.typed;
    }
  }
}

TEST_F(FindTest, TheBoxHoldsTheLastWordsAllSelected) {
  start(songs());
  std::wstring shown;
  // 99 is neither expected value, so the 0 and 8 checked below must have come from EM_GETSEL.
  DWORD selection_start = 99, selection_end = 99;
  run_steps({ctrl_f_in(history_list), type(L"red moon"), on_focus(VK_RETURN), ctrl_f_in(history_list),
             [&] {
               ASSERT_NE(dialog(), nullptr);
               shown = window_text(item(ID_FIND_WORDS));
               EXPECT_EQ(GetFocus(), item(ID_FIND_WORDS));
               SendMessageW(item(ID_FIND_WORDS), EM_GETSEL, reinterpret_cast<WPARAM>(&selection_start),
                            reinterpret_cast<LPARAM>(&selection_end));
             },
             type(L"green"), on_focus(VK_RETURN)});  // typing replaces them
  EXPECT_EQ(shown, L"red moon");
  EXPECT_EQ(selection_start, 0u);
  // "red moon" has 8 characters, so 0 to 8 is the whole text.
  EXPECT_EQ(selection_end, 8u);
  // "green" alone finds item 4. Added to the old words it would have made "red moongreen", which
  // matches nothing, and the selection would have stayed at 3.
  EXPECT_EQ(list_selection(), 4);
}

TEST_F(FindTest, EscapeOrCancelChangesNothing) {
  for (const bool escape : {true, false}) {
    start(songs());
    bool reopened = false;
    // Item 2 does not hold "red", so a search run by mistake would show as a move. The Cancel
    // button is looked up inside its step, when the dialog exists.
    run_steps({[&] { select(2); }, ctrl_f_in(recognise_button), type(L"red"),
               escape ? on_focus(VK_ESCAPE) : Step([] { PostMessageW(item(IDCANCEL), BM_CLICK, 0, 0); }),
               [&] {
                 EXPECT_EQ(dialog(), nullptr);
                 EXPECT_EQ(list_selection(), 2);
                 EXPECT_EQ(GetFocus(), recognise_button);
                 EXPECT_EQ(status_text(), kIdle);
               },
               // The words were not kept: F3 asks for them.
               on_focus(VK_F3), [&] { reopened = dialog() != nullptr; }, on_focus(VK_ESCAPE)});
    // With "red" kept, F3 would have gone from item 2 to item 3 and opened nothing.
    EXPECT_TRUE(reopened) << escape;
    EXPECT_EQ(list_selection(), 2) << escape;
    EXPECT_EQ(held_entries(), songs());
  }
}

TEST_F(FindTest, OnlySpacesCloseTheDialogSayingNothing) {
  start(songs());
  // Spaces hold no word to look for, so this is neither a match nor a miss: the selection stays
  // and "Not found." is not shown.
  run_steps({[&] { select(3); }, ctrl_f_in(history_list), type(L"   "), on_focus(VK_RETURN)});
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(list_selection(), 3);
  EXPECT_EQ(status_text(), kIdle);
}

TEST_F(FindTest, F3AndShiftF3WithoutWordsAndTheHistoryMenuOpenTheDialog) {
  start(songs());
  // The third opener hands the command to post_call because the dialog runs its own loop, and a
  // direct call would hold up the step until it closed. The fourth only opens the context menu.
  const std::vector<Step> openers = {
      on_focus(VK_F3),
      on_focus(VK_F3, true),
      [&] { post_call([] { run_history_command(CMD_FIND); }); },
      [&] {
        SetFocus(history_list);
        PostMessageW(main_window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(history_list), -1);
      },
  };
  for (std::size_t i = 0; i < openers.size(); ++i) {
    bool opened = false;
    std::vector<Step> steps = {[&] { SetFocus(recognise_button); }, openers[i]};
    // Index 3 is the context menu opener above, which needs one more step: the access key of
    // "&Find". Keep the number in line with the order of the openers.
    if (i == 3) steps.push_back([] { PostMessageW(open_popup_menu(), WM_CHAR, 'f', 0); });
    steps.push_back([&] { opened = dialog() != nullptr; });
    steps.push_back(on_focus(VK_ESCAPE));
    run_steps(std::move(steps));
    EXPECT_TRUE(opened) << i;
    EXPECT_EQ(dialog(), nullptr) << i;
  }
  EXPECT_EQ(list_selection(), 0);
}

}  // namespace
}  // namespace sonarel::ui::testing
