// The window and the other sonarels of the session: what a second start hands over, the
// start in the notification area at sign-in, and the songs others saved to the history.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/window_request.h"
#include "history/history.h"
#include "history/list_lines.h"
#include "platform/windows/utf16.h"
#include "ui/window/command_ids.h"
#include "ui/window/single_window.h"
#include "main_window_harness.h"

namespace sonarel::ui::testing {
namespace {

LRESULT send_copy_data(HWND window, ULONG_PTR tag, const std::string& bytes) {
  COPYDATASTRUCT data{};
  data.dwData = tag;
  data.cbData = static_cast<DWORD>(bytes.size());
  data.lpData = const_cast<char*>(bytes.data());
  const LRESULT answer = SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  MainWindowDriver::pump();
  return answer;
}

TEST(SecondStart, ShowsTheWindowAndRecognisesTheFileItWasGiven) {
  MainWindowDriver window;
  const HWND main = window.main_window();
  ShowWindow(main, SW_HIDE);
  EXPECT_EQ(send_copy_data(main, app::kWindowRequestTag, app::encode_window_request({})), TRUE);
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_TRUE(window.file_starts().empty());

  ShowWindow(main, SW_MINIMIZE);
  const std::string song = "C:\\Music\\S\xC3\xA4nger.mp3";
  EXPECT_EQ(send_copy_data(main, app::kWindowRequestTag,
                           app::encode_window_request({app::WindowRequest::Kind::recognise_file, song})),
            TRUE);
  EXPECT_FALSE(IsIconic(main));
  ASSERT_EQ(window.file_starts().size(), 1u);
  EXPECT_EQ(window.file_starts()[0].path, song);
}

TEST(SecondStart, DataThatIsNoRequestIsRefusedAndChangesNothing) {
  MainWindowDriver window;
  const HWND main = window.main_window();
  ShowWindow(main, SW_HIDE);
  EXPECT_EQ(send_copy_data(main, 42, app::encode_window_request({})), FALSE);
  EXPECT_EQ(send_copy_data(main, app::kWindowRequestTag, "Fa\xC3("), FALSE);
  EXPECT_EQ(send_copy_data(main, app::kWindowRequestTag, ""), FALSE);
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_TRUE(window.file_starts().empty());
}

// The folder the test runs in, for the length of a scope.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::filesystem::path& folder) {
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    before_ = before;
    SetCurrentDirectoryW(folder.c_str());
  }
  ~CurrentFolder() { SetCurrentDirectoryW(before_.c_str()); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::wstring before_;
};

// A second start names its file in full against its own current folder before it hands
// it over: the window runs elsewhere.
TEST(SecondStart, NamesTheFileInFullAgainstItsOwnFolder) {
  TemporaryFolder temporary;
  const std::filesystem::path music = temporary.path() / "Music";
  std::filesystem::create_directories(music / "sub");
  const CurrentFolder in_music(music);
  const std::string folder = platform::to_utf8(music.wstring());
  const std::string parent = platform::to_utf8(temporary.path().wstring());
  struct Case {
    std::vector<std::string> files;
    app::WindowRequest expected;
  };
  using Kind = app::WindowRequest::Kind;
  const Case cases[] = {
      {{}, {}},
      {{"song.mp3"}, {Kind::recognise_file, folder + "\\song.mp3"}},
      {{"sub/Ch\xC3\xA4nson.flac", "other.mp3"}, {Kind::recognise_file, folder + "\\sub\\Ch\xC3\xA4nson.flac"}},
      {{".\\sub\\..\\a.ogg"}, {Kind::recognise_file, folder + "\\a.ogg"}},
      {{"..\\up.wav"}, {Kind::recognise_file, parent + "\\up.wav"}},
      {{"C:\\Music\\given.mp3"}, {Kind::recognise_file, "C:\\Music\\given.mp3"}},
      {{"\\\\server\\share\\s.mp3"}, {Kind::recognise_file, "\\\\server\\share\\s.mp3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.empty() ? std::string("(none)") : c.files.front());
    EXPECT_EQ(second_start_request(c.files), c.expected);
  }
}

// The whole road of a relative path: the second start's request, handed over as the
// program hands it, reaches the window named in full.
TEST(SecondStart, ARelativePathReachesTheWindowNamedInFull) {
  MainWindowDriver window;
  const std::filesystem::path songs = window.folder() / "songs";
  std::filesystem::create_directories(songs);
  {
    const CurrentFolder in_songs(songs);
    EXPECT_TRUE(hand_to_first_window(second_start_request({"song.mp3"}), std::chrono::seconds(2)));
  }
  MainWindowDriver::pump();
  ASSERT_EQ(window.file_starts().size(), 1u);
  EXPECT_EQ(window.file_starts()[0].path, platform::to_utf8((songs / "song.mp3").wstring()));
}

TEST(StartInTray, OnlyTheIconShowsUntilItBringsTheWindowBack) {
  MainWindowDriver window({}, {}, {}, true);
  const HWND main = window.main_window();
  EXPECT_FALSE(IsWindowVisible(main));
  ASSERT_FALSE(window.notify_calls().empty());
  EXPECT_EQ(window.notify_calls()[0].message, static_cast<DWORD>(NIM_ADD));
  // The window's keys still work while it is hidden.
  window.key(window.button(), VK_F5);
  EXPECT_EQ(window.starts().size(), 1u);

  SendMessageW(main, WM_COMMAND, MAKEWPARAM(ID_TRAY_SHOW, 0), 0);
  MainWindowDriver::pump();
  EXPECT_TRUE(IsWindowVisible(main));
}

// Another sonarel (a console run, say) saves a song while this window is in the
// background: the window shows it when it is activated again, the same song selected.
TEST(OtherSonarels, TheWindowShowsWhatTheySavedWhenItIsActivated) {
  const auto older = make_track("Older", "Band", {.when = "2026-12-13T09:00:00"});
  const auto middle = make_track("Middle", "Band", {.when = "2026-12-13T10:00:00"});
  const auto newest = make_track("Newest", "Band", {.when = "2026-12-13T11:00:00"});
  MainWindowDriver window({middle, older});
  history::History on_disk{window.history_path(), {middle, older}};
  ASSERT_TRUE(on_disk.save());
  SendMessageW(window.list(), LB_SETCURSEL, 1, 0);  // "Older"

  history::History console = history::History::load(window.history_path());
  console.entries.insert(console.entries.begin(), newest);
  ASSERT_TRUE(console.save());

  SendMessageW(window.main_window(), WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
  MainWindowDriver::pump();
  EXPECT_EQ(window.list_items(), (std::vector<std::string>{history::display_line(newest), history::display_line(middle),
                                                           history::display_line(older)}));
  EXPECT_EQ(window.list_selection(), 2);
}

// What another sonarel changed reaches the list line by line, or, for many lines, by one
// refill: either way the list shows every entry, and the selected song stays selected
// where it is still there, else the newest is.
TEST(OtherSonarels, TheirAdditionsAndDeletionsShowLineForLine) {
  const auto songs_at = [](int first, int count, const char* title) {
    std::vector<history::Track> tracks;
    for (int i = first + count - 1; i >= first; --i) {
      char when[32];
      std::snprintf(when, sizeof when, "2026-12-%02dT%02d:%02d:00", 1 + i / 1440, i / 60 % 24, i % 60);
      tracks.push_back(make_track(title + std::to_string(i), "Band", {.when = when}));
    }
    return tracks;
  };
  struct Case {
    const char* what;
    int added;          // by the other sonarel, newer than every song here
    bool delete_selected;  // the other sonarel deleted the song selected here
    int selection_after;
  };
  const Case cases[] = {
      {"a few added", 3, false, 3 + 5},
      {"the selected one deleted", 2, true, 0},
      {"more added than are worth changing line by line", 250, false, 250 + 5},
  };
  for (const Case& c : cases) {
    const std::vector<history::Track> ours = songs_at(0, 10, "Ours ");
    MainWindowDriver window(ours);
    ASSERT_TRUE((history::History{window.history_path(), ours}.save()));
    // The window reads the file once, so that it knows a song gone from it was deleted.
    SendMessageW(window.main_window(), WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    MainWindowDriver::pump();
    SendMessageW(window.list(), LB_SETCURSEL, 5, 0);

    history::History other = history::History::load(window.history_path());
    if (c.delete_selected) other.entries.erase(other.entries.begin() + 5);
    const std::vector<history::Track> added = songs_at(100, c.added, "Theirs ");
    other.entries.insert(other.entries.begin(), added.begin(), added.end());
    ASSERT_TRUE(other.save());

    SendMessageW(window.main_window(), WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    MainWindowDriver::pump();
    std::vector<std::string> lines;
    for (const history::Track& track : other.entries) lines.push_back(history::display_line(track));
    EXPECT_EQ(window.list_items(), lines) << c.what;
    EXPECT_EQ(window.list_selection(), c.selection_after) << c.what;
  }
}

}  // namespace
}  // namespace sonarel::ui::testing
