// The history commands, reached as the user reaches them: keys posted to the list box and
// handled by the program's own message loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "history/history.h"
#include "main_window_harness.h"
#include "message_script.h"
#include "platform/windows/utf16.h"
#include "recording_shell.h"
#include "ui/window/app_state.h"
#include "ui/commands/history_commands.h"
#include "ui/commands/video_search.h"

namespace sonarel::ui::testing {
namespace {

using history::Track;

std::wstring w(const std::string& utf8) { return platform::to_utf16(utf8); }

// A clipboard that cannot be opened yields a marker text, so that failure cannot pass for an empty
// clipboard. Without Unicode text on it the result is empty, the same as for a copied empty
// string.
std::wstring clipboard_text() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return L"<clipboard not open>";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      // The memory behind the handle stays with the clipboard, so the characters are copied while
      // it is locked and the handle is not freed here.
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// ASSERT_TRUE leaves this helper alone when it fails: the test is marked as failed, but its body
// goes on with the clipboard unchanged.
void put_on_clipboard(const std::wstring& text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // CF_UNICODETEXT is read up to its terminator, hence the extra wchar_t. The clipboard requires
  // memory allocated as movable.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(memory);
  // A successful call hands the memory to the system, which is why no GlobalFree follows.
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
}

// Focuses the list, selects an item and presses a key there.
Step press_in_list(HWND list, int item, WPARAM key, bool control = false, bool shift = false) {
  // Captured by copy because the step runs long after this call has returned. The list handle is
  // therefore fixed when the step is built, so start() must have created the window first.
  return [=] {
    SetFocus(list);
    // An item of -1 clears the selection, which the test without a selection relies on.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
    post_key(list, key, control, shift);
  };
}

using HistoryCommandsTest = MainWindowTest;

// Entry 0 is a decoy with its own URL: a command that ignored the selection would open track/9.
// The cases follow it with the same artist and title, so the expected search text is the same for
// all of them.
TEST_F(HistoryCommandsTest, EnterOpensTheStoredWebUrlAndOtherwiseSearchesOnTheVideoSite) {
  struct Case {
    std::string url;
    bool opened_as_stored;
  };
  const Case cases[] = {
      {"https://www.shazam.com/track/40333609/back-in-black", true},
      {"HTTP://www.shazam.com/track/1", true},
      {"", false},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"C:\\Windows\\System32\\calc.exe", false},
      {"calc.exe", false},
      {"\\\\server\\share\\run.bat", false},
      {"javascript:alert(1)", false},
      {"https://", false},
  };
  std::vector<Track> tracks;
  tracks.push_back(make_track("Other Song", "Someone", {.url = "https://www.shazam.com/track/9"}));
  for (const Case& c : cases) tracks.push_back(make_track("Back in Black", "AC/DC", {.url = c.url}));
  start(tracks);
  std::vector<Step> steps;
  // Case i sits at list item i + 1, behind the decoy: the first case is item 1, the last of the
  // nine is item 9.
  for (std::size_t i = 0; i < std::size(cases); ++i) steps.push_back(press_in_list(history_list, int(i) + 1, VK_RETURN));
  run_steps(steps);

  // Artist and title are joined in that order, spaces become plus signs and the slash in AC/DC
  // becomes %2F.
  const std::string search = "https://www.youtube.com/results?search_query=AC%2FDC+Back+in+Black";
  // The loop below indexes the requests by case, so a differing count has to end the test here.
  ASSERT_EQ(shell_requests().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(shell_requests()[i], cases[i].opened_as_stored ? cases[i].url : search) << cases[i].url;
  EXPECT_EQ(held_entries(), tracks);  // nothing else changed
}

TEST_F(HistoryCommandsTest, DoubleClickOpensLikeEnter) {
  start(five_tracks());
  run_steps({[&] {
    select(3);
    // This is the notification a list box sends its parent on a double-click: control id 104 in
    // the low word, the code in the high word. It carries no item index, so the selection has to
    // be made first.
    PostMessageW(main_window, WM_COMMAND, MAKEWPARAM(104, LBN_DBLCLK), reinterpret_cast<LPARAM>(history_list));
  }});
  EXPECT_EQ(shell_requests(), std::vector<std::string>{"https://www.shazam.com/track/3"});
}

// Ctrl+Y searches even for songs that have a stored web URL, and holding Shift as well makes no
// difference.
TEST_F(HistoryCommandsTest, CtrlYSearchesForTheSelectedSongOnTheVideoSite) {
  std::vector<Track> tracks = five_tracks();
  tracks[1] = make_track("Mrs. Robinson \u2013 Live", "Simon & Garfunkel", {.url = "https://www.shazam.com/track/1"});
  start(tracks);
  run_steps({press_in_list(history_list, 1, 'Y', true), press_in_list(history_list, 1, 'Y', true, true),
             press_in_list(history_list, 4, 'Y', true)});
  // The ampersand is escaped as %26. The dash between "Robinson" and "Live" vanishes together with
  // its spaces, leaving a single plus sign.
  const std::string first = "https://www.youtube.com/results?search_query=Simon+%26+Garfunkel+Mrs.+Robinson+Live";
  EXPECT_EQ(shell_requests(),
            (std::vector<std::string>{first, first, "https://www.youtube.com/results?search_query=Artist+4+Song+4"}));
  EXPECT_EQ(status_text(), L"Press F5 or the Recognise button to listen.");  // opening announces nothing
}

// Ctrl+C copies artist and title joined by an en dash, or the title alone when there is no artist.
// Ctrl+Shift+C copies just the title, even when that is empty.
TEST_F(HistoryCommandsTest, CopyCommandsPutTheTextOnTheClipboardAndAnnounceIt) {
  struct Case {
    Track track;
    bool shift;
    std::wstring copied;
  };
  const Case cases[] = {
      {make_track("Song", "Artist"), false, L"Artist \u2013 Song"},
      {make_track("Song", "Artist"), true, L"Song"},
      {make_track("Caf\u00e9 \U0001F3B5", ""), false, L"Caf\u00e9 \U0001F3B5"},
      {make_track("Title only", ""), true, L"Title only"},
      {make_track("", "Artist"), true, L""},
  };
  for (const Case& c : cases) {
    start({make_track("Entry", "Top"), c.track});
    // Known text goes on first, so a copy that did nothing shows up even in the case that expects
    // an empty string.
    put_on_clipboard(L"old text");
    run_steps({press_in_list(history_list, 1, 'C', true, c.shift)});
    EXPECT_EQ(clipboard_text(), c.copied);
    EXPECT_EQ(status_text(), L"Copied " + c.copied);
    EXPECT_EQ(list_selection(), 1);
    // Each case needs a fresh window, so the fixture is torn down by hand. Google Test calls
    // TearDown once more after the body, and the cleared handle keeps that call from meeting a
    // window that is already gone.
    TearDown();
    main_window = nullptr;
  }
}

TEST_F(HistoryCommandsTest, ClipboardHeldByAnotherThreadIsReportedAndNothingCopied) {
  start(five_tracks());
  put_on_clipboard(L"old text");
  // Two manual-reset events order the threads: "opened" tells the test that the holder has made
  // its attempt, "done" lets the holder release the clipboard.
  HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread holder([&] {
    const BOOL open = OpenClipboard(nullptr);
    // Signalled whether or not the open succeeded, since the test waits without a time limit and
    // would otherwise hang.
    SetEvent(opened);
    WaitForSingleObject(done, INFINITE);
    if (open) CloseClipboard();
  });
  WaitForSingleObject(opened, INFINITE);
  run_steps({press_in_list(history_list, 0, 'C', true)});
  // The event must be set before the join, or both threads would wait for each other. The join in
  // turn ensures the clipboard is closed before clipboard_text() opens it.
  SetEvent(done);
  holder.join();
  CloseHandle(opened);
  CloseHandle(done);
  EXPECT_EQ(status_text(), L"Could not open the clipboard");
  EXPECT_EQ(clipboard_text(), L"old text");
}

TEST_F(HistoryCommandsTest, DeleteRemovesTheSelectedSongSavesAndSelectsItsSuccessor) {
  struct Case {
    int count;
    int deleted;
    int selected_after;  // -1: no selection
  };
  // The selection stays at the same index, which now holds the next song: deleting 2 of 5 selects
  // 2, formerly item 3. Deleting the last, item 4, falls back to 3, and deleting the sole song
  // leaves nothing selected.
  const Case cases[] = {{5, 0, 0}, {5, 2, 2}, {5, 4, 3}, {1, 0, -1}};
  for (const Case& c : cases) {
    std::vector<Track> tracks = five_tracks();
    tracks.resize(static_cast<std::size_t>(c.count));
    start(tracks);
    run_steps({press_in_list(history_list, c.deleted, VK_DELETE)});
    std::vector<Track> expected = tracks;
    expected.erase(expected.begin() + c.deleted);
    // Both the history in memory and the saved one are compared, as either could miss the change
    // on its own.
    EXPECT_EQ(held_entries(), expected) << c.deleted;
    EXPECT_EQ(saved_entries(), expected) << c.deleted;
    EXPECT_EQ(list_count(), c.count - 1);
    EXPECT_EQ(list_selection(), c.selected_after) << c.count << " " << c.deleted;
    EXPECT_EQ(status_text(), w("Deleted Artist " + std::to_string(c.deleted) + " \u2013 Song " + std::to_string(c.deleted)));
    TearDown();
    main_window = nullptr;
  }
}

TEST_F(HistoryCommandsTest, DeleteThatCannotSaveKeepsTheChangeAndSaysSo) {
  start(five_tracks());
  // A file where the history's folder should be: the folder cannot be made.
  std::filesystem::create_directories(folder);
  { std::FILE* blocker = _wfopen((folder / "blocked").c_str(), L"wb"); std::fclose(blocker); }
  // The path is changed after start(), so it is the save following the deletion that fails. The
  // access object lives just for this if statement and is gone before the message loop runs.
  if (AppStateAccess state; state) state->history.path = folder / "blocked" / "sonarel-history.json";
  run_steps({press_in_list(history_list, 1, VK_DELETE)});
  // The failed save does not bring the song back: memory and list both lose it, and the status
  // reports the deletion together with the failure.
  EXPECT_EQ(held_entries().size(), 4u);
  EXPECT_EQ(list_count(), 4);
  EXPECT_EQ(list_selection(), 1);
  EXPECT_EQ(status_text(), L"Deleted Artist 1 \u2013 Song 1. History could not be saved");
}

TEST_F(HistoryCommandsTest, CommandsWithoutSelectionSayNoSongSelected) {
  start(five_tracks());
  std::vector<Step> steps;
  // Each row holds a key, then whether Ctrl and Shift are held with it.
  const WPARAM keys[][3] = {{VK_RETURN, 0, 0}, {'Y', 1, 0}, {'C', 1, 0}, {'C', 1, 1}, {VK_DELETE, 0, 0}};
  for (const auto& key : keys) {
    // Blanked before each key, so the message left by the previous key cannot satisfy the check.
    steps.push_back([&] { SetWindowTextW(status_label, L""); });
    // The key's values are copied into the step here. The steps run after this loop has ended, so
    // they must not refer to its variable.
    steps.push_back(press_in_list(history_list, -1, key[0], key[1] != 0, key[2] != 0));
    steps.push_back([&] { EXPECT_EQ(status_text(), L"No song selected"); });
  }
  run_steps(steps);
  EXPECT_TRUE(shell_requests().empty());
  EXPECT_EQ(held_entries(), five_tracks());
}

// Delete and Ctrl+Y belong to the list: the same keys sent to the button neither open a page nor
// change the history.
TEST_F(HistoryCommandsTest, ListKeysDoNothingWhileTheButtonHasTheFocus) {
  start(five_tracks());
  run_steps({[&] {
               SetFocus(recognise_button);
               post_key(recognise_button, VK_DELETE);
               post_key(recognise_button, 'Y', true);
             }});
  EXPECT_TRUE(shell_requests().empty());
  EXPECT_EQ(held_entries(), five_tracks());
}

// The confirmation box, found among this thread's windows while it is open.
HWND confirmation_box() { return FindWindowW(L"#32770", L"Clear history"); }

// The box shows its text in the child control with id 0xFFFF. If that control is absent the result
// is empty and the comparison fails.
std::wstring box_message(HWND box) {
  HWND label = GetDlgItem(box, 0xFFFF);
  return label != nullptr ? window_text(label) : std::wstring();
}

TEST_F(HistoryCommandsTest, ClearAskedFromTheMenuAnsweredYesEmptiesTheHistory) {
  start(five_tracks());
  HWND focus_in_box = nullptr;
  std::wstring message;
  run_steps({[&] {
               SetFocus(history_list);
               // An lParam of -1 marks a request from the keyboard. It is posted because an open
               // menu runs its own message loop: a sent message would not return until the menu
               // had closed, and the next step could not press "l" in it.
               PostMessageW(main_window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(history_list), -1);
             },
             [&] { PostMessageW(open_popup_menu(), WM_CHAR, 'l', 0); },
             [&] {
               HWND box = confirmation_box();
               ASSERT_NE(box, nullptr);
               message = box_message(box);
               focus_in_box = GetFocus();
               EXPECT_EQ(focus_in_box, GetDlgItem(box, IDNO));  // No is the default
               EXPECT_EQ(GetWindow(box, GW_OWNER), main_window);
               // Posted so that this step returns before the click closes the box it is running
               // under.
               PostMessageW(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
             },
             [&] { EXPECT_EQ(confirmation_box(), nullptr); }});
  EXPECT_EQ(message, L"Delete all songs from history?");
  EXPECT_TRUE(held_entries().empty());
  EXPECT_TRUE(saved_entries().empty());
  EXPECT_EQ(list_count(), 0);
  EXPECT_EQ(list_selection(), LB_ERR);
  EXPECT_EQ(status_text(), L"History cleared");
}

TEST_F(HistoryCommandsTest, ClearAnsweredNoOrWithEnterOnTheDefaultChangesNothing) {
  for (const bool click_no : {true, false}) {
    start(five_tracks());
    // The command does not return while its box is open, so it is queued with post_call. That lets
    // this step finish and the next one answer the box.
    run_steps({[&] { post_call([] { run_history_command(CMD_CLEAR); }); },
               [&] {
                 HWND box = confirmation_box();
                 ASSERT_NE(box, nullptr);
                 if (click_no) {
                   PostMessageW(GetDlgItem(box, IDNO), BM_CLICK, 0, 0);
                 } else {
                   // Enter goes to whichever button has the focus, so this case depends on No
                   // being the default.
                   post_key(GetFocus(), VK_RETURN);
                 }
               },
               [&] { EXPECT_EQ(confirmation_box(), nullptr); }});
    EXPECT_EQ(held_entries(), five_tracks());
    EXPECT_EQ(list_count(), 5);
    EXPECT_EQ(status_text(), L"Press F5 or the Recognise button to listen.");
    EXPECT_FALSE(std::filesystem::exists(history_path));  // nothing was saved
    TearDown();
    main_window = nullptr;
  }
}

TEST_F(HistoryCommandsTest, ClearOnAnEmptyHistorySaysSoWithoutAsking) {
  start({});
  // Had a box opened, the second step would run while it was showing and find it.
  run_steps({[&] { post_call([] { run_history_command(CMD_CLEAR); }); }, [&] { EXPECT_EQ(confirmation_box(), nullptr); }});
  EXPECT_EQ(status_text(), L"History is already empty");
}

TEST_F(HistoryCommandsTest, UnknownCommandNumbersDoNothing) {
  start(five_tracks());
  // No box is expected here, so the command can be called directly within the step.
  run_steps({[&] { run_history_command(0); }, [&] { run_history_command(7); }});
  EXPECT_TRUE(shell_requests().empty());
  EXPECT_EQ(held_entries(), five_tracks());
  EXPECT_EQ(status_text(), L"Press F5 or the Recognise button to listen.");
}

}  // namespace
}  // namespace sonarel::ui::testing
