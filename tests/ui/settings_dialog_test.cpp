// The Settings dialog, opened with Ctrl+comma and from the menus, driven by keys through the
// program's own message loop.
#include "ui/dialogs/settings_dialog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listening/listening_worker.h"
#include "main_window_harness.h"
#include "recognition/outcome.h"
#include "message_script.h"
#include "settings/registry_store.h"
#include "ui/window/command_ids.h"
#include "ui/commands/history_commands.h"
#include "ui/commands/history_menu_items.h"

namespace sonarel::ui::testing {
namespace {

// Each test begins and ends with the test settings key deleted, so neither a choice saved by an
// earlier test nor one left by a run that broke off can change what the dialog shows.
class SettingsDialogTest : public MainWindowTest {
 protected:
  void SetUp() override { clear_settings(); }
  // The base class cleans up first and the key goes last, so that a setting written during that
  // clean-up is removed too.
  void TearDown() override {
    MainWindowTest::TearDown();
    clear_settings();
  }
  // The result is ignored because a key that does not exist yet is a normal case: a test that
  // saves nothing has none to delete.
  static void clear_settings() { RegDeleteTreeW(kTestSettingsPlace.root, kTestSettingsPlace.key); }

  static std::wstring stored(const wchar_t* value) {
    wchar_t buffer[256] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(kTestSettingsPlace.root, kTestSettingsPlace.key, value, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS) {
      return L"<none>";
    }
    return buffer;
  }
};

// Asked anew at each use, since the dialog comes and goes while the steps run. A handle kept from
// an earlier step could belong to a destroyed window.
HWND dialog() { return open_settings_dialog(); }
HWND item(int id) { return GetDlgItem(dialog(), id); }

// CB_GETLBTEXT also writes a terminating null, which CB_GETLBTEXTLEN does not count. "Studio"
// therefore gets 7 characters of room and is cut back to 6, so that it compares equal to a plain
// literal.
std::vector<std::wstring> list_texts(HWND list) {
  std::vector<std::wstring> texts;
  const int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    std::wstring text(static_cast<std::size_t>(SendMessageW(list, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
    SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    text.resize(text.size() - 1);
    texts.push_back(text);
  }
  return texts;
}

// Counts from 0, where the default entry stands, so the first real device is 1. CB_ERR (-1) means
// that nothing is selected.
int selection(HWND list) { return static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0)); }

// Returns a step to be run later, so the handle is captured by value. The focus is set first
// because the dialog must open from a known control, the one that should have the focus again
// after closing.
Step ctrl_comma_in(HWND window) {
  return [=] {
    SetFocus(window);
    post_key(window, VK_OEM_COMMA, true);
  };
}

// GetFocus is called when the step runs, not when the list of steps is built. Each key in a row of
// Tabs thus goes to the control that the key before it reached.
Step on_focus(WPARAM key, bool shift = false) {
  return [=] { post_key(GetFocus(), key, false, shift); };
}

// Alt and a letter, as the dialog receives an access key.
Step access_key(wchar_t letter) {
  // The low word of lParam is a repeat count of 1, and bit 29 says that Alt is held down, as in a
  // real WM_SYSCHAR.
  return [=] { PostMessageW(GetFocus(), WM_SYSCHAR, letter, 1 | (1 << 29)); };
}

// The first step checks the dialog's contents, and the following ones walk through it by Tab while
// noting the focus. Closing it with Esc must enable the main window again and give the focus back
// to the history list.
TEST_F(SettingsDialogTest, CtrlCommaOpensItWithLabelledControlsInTabOrder) {
  start(five_tracks());
  std::vector<int> focus;
  // Records -1 when the focus is not on a direct child of the dialog, so a stray focus shows up as
  // a mismatch in the list instead of passing for a control with the same id.
  const Step note = [&] { focus.push_back(GetParent(GetFocus()) == dialog() ? GetDlgCtrlID(GetFocus()) : -1); };
  run_steps({ctrl_comma_in(history_list), [&] {
               // ASSERT_NE returns from this lambda only: without a dialog the other checks here
               // are skipped, but the test function itself goes on.
               ASSERT_NE(dialog(), nullptr);
               EXPECT_EQ(window_text(dialog()), L"Settings");
               EXPECT_EQ(GetWindow(dialog(), GW_OWNER), main_window);
               EXPECT_FALSE(IsWindowEnabled(main_window));
               // It opens over the middle of the window, as dialogs do.
               RECT opened{}, owner{};
               GetWindowRect(dialog(), &opened);
               GetWindowRect(main_window, &owner);
               // Halving whole pixels can round, for an odd width or height say, hence the
               // tolerance of 2.
               EXPECT_NEAR((opened.left + opened.right) / 2, (owner.left + owner.right) / 2, 2);
               EXPECT_NEAR((opened.top + opened.bottom) / 2, (owner.top + owner.bottom) / 2, 2);
               // Each list's label comes just before it, which gives the list its name and the
               // label's access key.
               EXPECT_EQ(window_text(GetWindow(item(ID_SETTINGS_MICROPHONE), GW_HWNDPREV)), L"&Microphone:");
               EXPECT_EQ(window_text(GetWindow(item(ID_SETTINGS_OUTPUT), GW_HWNDPREV)), L"This computer's sound &from:");
               EXPECT_EQ(window_text(item(ID_SETTINGS_SOUND_CUES)), L"Sound &cues");
               EXPECT_EQ(window_text(item(ID_SETTINGS_START_WITH_WINDOWS)), L"Start with &Windows");
               EXPECT_EQ(window_text(item(IDOK)), L"OK");
               EXPECT_EQ(window_text(item(IDCANCEL)), L"Cancel");
               EXPECT_EQ(list_texts(item(ID_SETTINGS_MICROPHONE)),
                         (std::vector<std::wstring>{L"Default (as Windows chooses)", L"Microphone", L"Monitor of Studio"}));
               EXPECT_EQ(list_texts(item(ID_SETTINGS_OUTPUT)),
                         (std::vector<std::wstring>{L"Default (as Windows chooses)", L"Speakers", L"Studio"}));
               // These are the values for a cleared settings key: the default entry in both lists,
               // cues on, and no start with Windows.
               EXPECT_EQ(selection(item(ID_SETTINGS_MICROPHONE)), 0);
               EXPECT_EQ(selection(item(ID_SETTINGS_OUTPUT)), 0);
               EXPECT_EQ(IsDlgButtonChecked(dialog(), ID_SETTINGS_SOUND_CUES), BST_CHECKED);
               EXPECT_EQ(IsDlgButtonChecked(dialog(), ID_SETTINGS_START_WITH_WINDOWS), BST_UNCHECKED);
             },
             note, on_focus(VK_TAB), note, on_focus(VK_TAB), note, on_focus(VK_TAB), note, on_focus(VK_TAB), note,
             on_focus(VK_TAB), note, on_focus(VK_TAB), note, on_focus(VK_TAB, true), note, on_focus(VK_ESCAPE)});
  EXPECT_EQ(dialog(), nullptr);
  ASSERT_EQ(focus.size(), 8u);
  // Eight notes: the focus on opening, six Tabs that pass the remaining five controls and wrap
  // round to the microphone list, then Shift+Tab, which wraps back to Cancel.
  const std::vector<int> ids = {ID_SETTINGS_MICROPHONE, ID_SETTINGS_OUTPUT, ID_SETTINGS_SOUND_CUES,
                                ID_SETTINGS_START_WITH_WINDOWS, IDOK, IDCANCEL, ID_SETTINGS_MICROPHONE, IDCANCEL};
  EXPECT_EQ(focus, ids);
  EXPECT_TRUE(IsWindowEnabled(main_window));
  EXPECT_EQ(GetFocus(), history_list);
}

// Two Downs move the microphone from entry 0 to 2, Alt+F goes to the output list, where End picks
// entry 2, and Alt+C clears the cues box. Enter then acts as OK.
TEST_F(SettingsDialogTest, ChoosingDevicesByKeysAndOkKeepsTheirIdsAndNames) {
  start(five_tracks());
  run_steps({ctrl_comma_in(recognise_button), on_focus(VK_DOWN), on_focus(VK_DOWN), access_key(L'f'),
             [&] { EXPECT_EQ(GetFocus(), item(ID_SETTINGS_OUTPUT)); }, on_focus(VK_END), access_key(L'c'),
             [&] {
               EXPECT_EQ(list_texts(item(ID_SETTINGS_MICROPHONE))[selection(item(ID_SETTINGS_MICROPHONE))],
                         L"Monitor of Studio");
               EXPECT_EQ(selection(item(ID_SETTINGS_OUTPUT)), 2);
               EXPECT_EQ(IsDlgButtonChecked(dialog(), ID_SETTINGS_SOUND_CUES), BST_UNCHECKED);
             },
             on_focus(VK_RETURN)});
  EXPECT_EQ(dialog(), nullptr);
  // The name is stored beside the id so that a device which is no longer connected can still be
  // listed by name.
  EXPECT_EQ(stored(L"MicrophoneId"), L"{0.0.1.00000000}.{studio-monitor}");
  EXPECT_EQ(stored(L"MicrophoneName"), L"Monitor of Studio");
  EXPECT_EQ(stored(L"OutputId"), L"{0.0.0.00000000}.{studio}");
  EXPECT_EQ(stored(L"OutputName"), L"Studio");
  EXPECT_EQ(window->stored_sound_cues(), std::vector<bool>{false});
  // The runs get the new devices at once: one keeping listening for days moves to them.
  ASSERT_EQ(window->devices_used().size(), 1u);
  // An ASSERT, because the next line reads through the optional.
  ASSERT_TRUE(window->devices_used()[0].microphone.has_value());
  EXPECT_EQ(window->devices_used()[0].microphone->name, "Monitor of Studio");
  ASSERT_TRUE(window->devices_used()[0].output.has_value());
  EXPECT_EQ(window->devices_used()[0].output->name, "Studio");
  EXPECT_EQ(window->status_text(), "Settings saved.");
}

// The stored microphone is not among the connected ones, so it is added as a fourth entry, index
// 3, marked and selected. Home, Alt+C and Alt+W then change three controls, which gives Cancel
// something to throw away.
TEST_F(SettingsDialogTest, CancelWritesNothingAndAMissingChoiceKeepsItsPlaceMarked) {
  settings::Settings before;
  before.microphone = settings::Device{"{0.0.1.00000000}.{gone}", "USB Microphone"};
  ASSERT_TRUE(settings::write_device_choices(before, kTestSettingsPlace).has_value());
  start(five_tracks());
  // VK_CANCEL only selects the branch that uses the Cancel button; that key is never sent. The
  // second pass expects the same list and selection, so it also shows that the first one stored
  // nothing.
  for (const WPARAM close : {WPARAM{VK_ESCAPE}, WPARAM{VK_CANCEL}}) {
    std::vector<Step> steps{ctrl_comma_in(history_list), [&] {
                              EXPECT_EQ(list_texts(item(ID_SETTINGS_MICROPHONE)),
                                        (std::vector<std::wstring>{L"Default (as Windows chooses)", L"Microphone",
                                                                   L"Monitor of Studio", L"USB Microphone (not connected)"}));
                              EXPECT_EQ(selection(item(ID_SETTINGS_MICROPHONE)), 3);
                            },
                            on_focus(VK_HOME), access_key(L'c'), access_key(L'w')};
    if (close == VK_ESCAPE) {
      steps.push_back(on_focus(VK_ESCAPE));
    } else {
      // Tab to Cancel and press it with the space bar.
      steps.push_back([] { SetFocus(item(IDCANCEL)); });
      steps.push_back(on_focus(VK_SPACE));
    }
    run_steps(std::move(steps));
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(settings::read_stored_settings(kTestSettingsPlace).microphone, before.microphone);
    // The output had no stored value before, and cancelling must not create one, not even for the
    // default.
    EXPECT_EQ(stored(L"OutputId"), L"<none>");
    EXPECT_TRUE(window->stored_sound_cues().empty());
    EXPECT_TRUE(window->devices_used().empty());
    EXPECT_NE(window->status_text(), "Settings saved.");
  }
}

// The tray menu's item arrives as its command; the history menu returns its choice, which
// runs as a history command (the menu's items are checked in history_context_menu_test).
TEST_F(SettingsDialogTest, TheTrayMenuAndTheHistoryMenuOpenIt) {
  start(five_tracks());
  for (const bool from_tray : {true, false}) {
    bool opened = false;
    run_steps({[&] {
                 // The call is posted so that this step can end before the dialog opens. Both
                 // values are captured by copy because the call runs after the step has returned.
                 post_call([this, from_tray] {
                   if (from_tray) {
                     SendMessageW(main_window, WM_COMMAND, MAKEWPARAM(ID_TRAY_SETTINGS, 0), 0);
                   } else {
                     run_history_command(CMD_SETTINGS);
                   }
                 });
               },
               [&] { opened = dialog() != nullptr; }, on_focus(VK_ESCAPE)});
    EXPECT_TRUE(opened) << from_tray;
    EXPECT_EQ(dialog(), nullptr);
  }
}

// A run that records the default in place of the chosen device says so: the sentence is
// written to the status line (and spoken), where a progress text would only be shown; a
// run that has ended, or an older one, says nothing.
TEST(MissingDeviceNotice, TheCurrentRunSaysItAndOthersDoNot) {
  // Three notices are sent: one from the generation before, which leaves "Listening…" in place,
  // one from the current run, which is shown, and one after that run's result.
  const std::string said = "The microphone \"USB Microphone\" is not connected; listening to the default microphone.";
  const auto notice = [](MainWindowDriver& window, std::uint64_t generation, const std::string& text) {
    window.post_notice(generation, text);
  };
  MainWindowDriver window;
  window.key(window.button(), VK_F5);
  ASSERT_EQ(window.starts().size(), 1u);
  const std::uint64_t generation = window.starts().back().generation;
  notice(window, generation - 1, said);
  EXPECT_EQ(window.status_text(), "Listening\u2026");
  notice(window, generation, said);
  EXPECT_EQ(window.status_text(), said);
  // The notice does not end the run, so the button still offers Stop.
  EXPECT_EQ(window.button_text(), "Stop");
  // The result ends the run. The next notice carries the same generation and must still be
  // ignored, so a matching number alone is not enough.
  window.post_result(generation, recognition::NoMatch{});
  notice(window, generation, "late");
  EXPECT_NE(window.status_text(), "late");
}

}  // namespace
}  // namespace sonarel::ui::testing
