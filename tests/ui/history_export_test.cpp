// The history's export, asked for with Ctrl+E and from the history menu through the main
// window's own message handling; the Save dialog's answer comes from the harness.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "history/history_csv.h"
#include "main_window_harness.h"
#include "message_script.h"
#include "platform/windows/utf16.h"

namespace sonarel::ui::testing {
namespace {

using history::Track;

constexpr wchar_t kIdleStatus[] = L"Press F5 or the Recognise button to listen.";
// Content no export produces, so an old file that was touched can be told from one left alone.
constexpr char kOldBytes[] = "older export\r\n";

// Binary mode keeps line endings as they are, so files compare byte for byte. A file that cannot
// be opened reads as empty.
std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // the next step looks at it.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::wstring> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().native());
  // Directory iteration has no set order, so the names are sorted to make two listings comparable.
  std::ranges::sort(names);
  return names;
}

using HistoryExportTest = MainWindowTest;

// Each case starts a fresh window, prepares the folder and the dialog's answer, then presses
// Ctrl+E. A successful export must match the held history in CSV form; a cancelled or failed one
// must leave the folder and any older export as they were.
TEST_F(HistoryExportTest, CtrlEWritesWhatTheListShowsToTheChosenFileAndSaysSo) {
  enum class Answer { file, cancel, dialog_fails };
  enum class Before { nothing, old_file, old_file_and_folder_in_the_way };
  struct Case {
    const char* name;
    std::vector<Track> entries;
    bool from_list;          // Ctrl+E pressed in the list, else on the button
    Answer answer;
    const char* file;        // chosen, in the test's folder
    Before before;
    std::wstring status;     // "*" at the end: a prefix
    bool exported;
  };
  std::vector<Track> tricky = five_tracks();
  // Quotes, a comma in title and URL, and characters beyond ASCII: the content that a CSV writer
  // has to quote or encode.
  tricky[2] = make_track("Hello, \"Goodbye\"", "Caf\u00e9 \u2013 \U0001F3B5", {.url = "https://x.test/?a=1,2"});
  const Case cases[] = {
      {"from the list", five_tracks(), true, Answer::file, "Songs.csv", Before::nothing,
       L"History exported to Songs.csv.", true},
      {"from the button, quoted fields", tricky, false, Answer::file, "Lieder \u00e4.csv", Before::nothing,
       L"History exported to Lieder \u00e4.csv.", true},
      {"over an older export", five_tracks(), true, Answer::file, "Songs.csv", Before::old_file,
       L"History exported to Songs.csv.", true},
      {"no songs: the header alone", {}, false, Answer::file, "Empty.csv", Before::nothing,
       L"History exported to Empty.csv.", true},
      {"cancelled", five_tracks(), true, Answer::cancel, "Songs.csv", Before::old_file, kIdleStatus, false},
      {"the dialog could not be shown", five_tracks(), true, Answer::dialog_fails, "Songs.csv", Before::old_file,
       L"Could not export the history: the Save dialog could not be shown.", false},
      {"the temporary file cannot be written", five_tracks(), true, Answer::file, "Songs.csv",
       Before::old_file_and_folder_in_the_way, L"Could not export the history: create *", false},
      {"a folder that does not exist", five_tracks(), true, Answer::file, "missing/Songs.csv", Before::nothing,
       L"Could not export the history: create *", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.entries);
    const std::filesystem::path chosen = folder / platform::to_utf16(c.file);
    if (c.before != Before::nothing) write_bytes(chosen, kOldBytes);
    // A folder with the temporary file's name makes creating that file fail, while the older
    // Songs.csv must survive.
    if (c.before == Before::old_file_and_folder_in_the_way) std::filesystem::create_directory(folder / L"Songs.csv.tmp");
    // Listed after the preparations and before the key press, so any difference found later comes
    // from the export.
    const auto before = folder_entries(folder);
    // The answer has three forms: a UTF-8 path for a chosen file, an empty optional for a
    // cancelled dialog, and an error text for one that could not be shown. That error text
    // reappears in the status after "Could not export the history: ".
    switch (c.answer) {
      case Answer::file: window->answer_export_dialog(std::optional(platform::to_utf8(chosen.native()))); break;
      case Answer::cancel: window->answer_export_dialog(std::optional<std::string>{}); break;
      case Answer::dialog_fails:
        window->answer_export_dialog(std::unexpected(std::string("the Save dialog could not be shown")));
        break;
    }
    // Unlike Delete and Ctrl+Y, Ctrl+E also works while the button has the focus.
    const HWND target = c.from_list ? history_list : recognise_button;
    run_steps({[&] {
      SetFocus(target);
      post_key(target, 'E', true);
    }});

    // A single entry means the dialog was asked for once, and with the main window as its owner.
    EXPECT_EQ(window->export_dialog_owners(), std::vector<HWND>{main_window});
    // What follows "create " is not fixed by the test, so a status ending in an asterisk is
    // matched by its beginning, without the asterisk, and by its closing full stop.
    if (c.status.ends_with(L'*')) {
      const std::wstring prefix = c.status.substr(0, c.status.size() - 1);
      EXPECT_TRUE(status_text().starts_with(prefix)) << platform::to_utf8(status_text());
      EXPECT_TRUE(status_text().ends_with(L".")) << platform::to_utf8(status_text());
    } else {
      EXPECT_EQ(status_text(), c.status);
    }
    if (c.exported) {
      EXPECT_EQ(read_bytes(chosen), history::format_history_csv(held_entries()));
      // Together with the line above this ties the file to the case's own songs: it matches the
      // held history, and that has not changed.
      EXPECT_EQ(held_entries(), c.entries);
    } else {
      EXPECT_EQ(folder_entries(folder), before);  // nothing written, nothing left behind
      if (c.before != Before::nothing) {
        EXPECT_EQ(read_bytes(chosen), kOldBytes);
      }
    }
    // The next case calls start() again, so this window is closed here and its handle cleared
    // before the fixture's final TearDown.
    TearDown();
    main_window = nullptr;
  }
}

TEST_F(HistoryExportTest, CtrlShiftEAndEAloneAreNoCommand) {
  start(five_tracks());
  // An answer is ready even though no dialog is expected, so a key wrongly taken for the command
  // would complete an export and show up in the checks.
  window->answer_export_dialog(std::optional(platform::to_utf8((folder / L"Songs.csv").native())));
  run_steps({[&] {
    SetFocus(history_list);
    post_key(history_list, 'E', true, true);
    post_key(history_list, 'E');
  }});
  EXPECT_TRUE(window->export_dialog_owners().empty());
  EXPECT_EQ(status_text(), kIdleStatus);
}

TEST_F(HistoryExportTest, TheMenuItemExportsLikeCtrlE) {
  start(five_tracks());
  const std::filesystem::path chosen = folder / L"From menu.csv";
  window->answer_export_dialog(std::optional(platform::to_utf8(chosen.native())));
  run_steps({[&] {
               select(3);  // the selection does not matter: the whole history goes
               PostMessageW(main_window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(history_list), -1);
             },
             [&] { PostMessageW(open_popup_menu(), WM_CHAR, 'e', 0); }});
  EXPECT_EQ(window->export_dialog_owners(), std::vector<HWND>{main_window});
  // All five songs are expected in the file although one is selected, and that selection must
  // still be at 3 afterwards.
  EXPECT_EQ(read_bytes(chosen), history::format_history_csv(five_tracks()));
  EXPECT_EQ(status_text(), L"History exported to From menu.csv.");
  EXPECT_EQ(held_entries(), five_tracks());
  EXPECT_EQ(list_selection(), 3);
}

}  // namespace
}  // namespace sonarel::ui::testing
