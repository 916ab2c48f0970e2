// Using sonarel from other programs: the global keys, the notification-area icon with its
// menu, and the balloon that brings a result to a user who is elsewhere.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/windows/utf16.h"
#include "settings/start_with_windows.h"
#include "ui/window/app_state.h"
#include "ui/tray/notification_icon.h"
#include "ui/tray/tray_menu.h"
#include "main_window_harness.h"
#include "message_script.h"

namespace sonarel::ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kListening = "Listening\u2026";
const std::string kListeningToThisComputer = "Listening to this computer\u2026";

// A plain top-level window of the test process that takes the foreground and the focus,
// standing in for the program the user is working in.
class OtherProgramWindow {
 public:
  // Several tests build this window in one process. From the second time on RegisterClassW fails
  // because the class name is taken; its result is not looked at, since the window can still be
  // created from the first registration.
  OtherProgramWindow() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"sonarel_test_other_program";
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(0, window_class.lpszClassName, L"Another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              200, 200, 300, 200, nullptr, nullptr, window_class.hInstance, nullptr);
    bring_forward();
  }
  ~OtherProgramWindow() { DestroyWindow(window_); }
  OtherProgramWindow(const OtherProgramWindow&) = delete;
  OtherProgramWindow& operator=(const OtherProgramWindow&) = delete;

  HWND get() const { return window_; }
  // Foreground is a matter of the whole desktop, while the active window and the focus belong to
  // the thread's input queue, so all three are set. Pumping afterwards lets the windows handle the
  // activation messages before a test looks at the state.
  void bring_forward() const {
    SetForegroundWindow(window_);
    SetActiveWindow(window_);
    SetFocus(window_);
    MainWindowDriver::pump();
  }

 private:
  HWND window_ = nullptr;
};

// Pumps the program's messages until the condition holds or two seconds have passed.
bool pump_until(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // The condition is tested before the clock, so one that already holds returns true without
  // waiting or pumping.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // With no handles to wait for, this returns on new input or after 20 ms at the latest. A
    // condition that changes without a message is therefore still looked at again, and the loop
    // does not spin.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MainWindowDriver::pump();
  }
  return true;
}

// Presses and releases Ctrl+Alt(+Shift)+F5 as keyboard input, which the system matches
// against the registered keys whatever window has the focus.
void press_global_key(bool shift) {
  // The modifiers go down before F5 and come up after it, in reverse order. Without Shift that
  // makes six events: Ctrl, Alt, F5 down, then F5, Alt, Ctrl up; with Shift there are eight. The
  // releases matter for what follows, because a modifier left down would change the meaning of
  // later keys.
  std::vector<WORD> keys = {VK_CONTROL, VK_MENU};
  if (shift) keys.push_back(VK_SHIFT);
  keys.push_back(VK_F5);
  std::vector<INPUT> inputs;
  for (WORD key : keys) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    inputs.push_back(input);
  }
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = *it;
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(input);
  }
  // One call inserts the whole sequence, so no other keyboard or mouse input can fall between its
  // events.
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

std::string tip(const NotifyIconCall& call) { return platform::to_utf8(call.data.szTip); }

// Tooltip changes are NIM_MODIFY calls too; what marks a balloon is the NIF_INFO flag. The
// returned pointers lead into the window's own list of calls, so they have to be used before more
// calls are recorded or the list is emptied.
std::vector<const NotifyIconCall*> balloons(const MainWindowDriver& window) {
  std::vector<const NotifyIconCall*> found;
  for (const NotifyIconCall& call : window.notify_calls()) {
    if (call.message == NIM_MODIFY && (call.data.uFlags & NIF_INFO) != 0) found.push_back(&call);
  }
  return found;
}

TEST(GlobalKeys, StartAndStopListeningWhileAnotherWindowHasTheFocus) {
  MainWindowDriver window;
  OtherProgramWindow other;
  // GetFocus sees only windows of the calling thread's queue. The other window was created on this
  // thread, so it can be reported here, and the test means something only if the focus really
  // starts out there.
  ASSERT_EQ(GetFocus(), other.get());

  press_global_key(false);
  ASSERT_TRUE(pump_until([&] { return window.starts().size() == 1; })) << "Ctrl+Alt+F5 did not arrive";
  EXPECT_EQ(window.starts()[0].source, audio::SoundSource::microphone);
  EXPECT_EQ(window.status_text(), kListening);
  // sonarel neither takes the focus nor comes forward.
  EXPECT_EQ(GetFocus(), other.get());
  EXPECT_EQ(GetForegroundWindow(), other.get());

  press_global_key(false);
  ASSERT_TRUE(pump_until([&] { return window.status_text() == "Stopped."; }));
  // The flag is the one handed to the worker start. The status text alone would not show that a
  // running worker is told to end.
  EXPECT_TRUE(window.starts()[0].stop_flag->load());

  press_global_key(true);
  ASSERT_TRUE(pump_until([&] { return window.starts().size() == 2; })) << "Ctrl+Alt+Shift+F5 did not arrive";
  EXPECT_EQ(window.starts()[1].source, audio::SoundSource::system_audio);
  EXPECT_EQ(window.status_text(), kListeningToThisComputer);
  // Either key stops whatever is running.
  press_global_key(false);
  ASSERT_TRUE(pump_until([&] { return window.status_text() == "Stopped."; }));
  // The microphone key ended a run on the computer's own sound. Still two starts means that it
  // stopped that run instead of switching over to the other source.
  EXPECT_EQ(window.starts().size(), 2u);
  EXPECT_EQ(GetFocus(), other.get());
}

TEST(GlobalKeys, WorkWhileTheWindowIsMinimised) {
  MainWindowDriver window;
  // Minimised first, so that the key arrives at an iconic window; the last check shows that
  // starting a run does not restore it.
  ShowWindow(window.main_window(), SW_MINIMIZE);
  OtherProgramWindow other;
  press_global_key(false);
  ASSERT_TRUE(pump_until([&] { return window.starts().size() == 1; }));
  EXPECT_TRUE(IsIconic(window.main_window()));
}

TEST(GlobalKeys, AreGivenBackWhenTheWindowIsDestroyed) {
  {
    // RegisterHotKey refuses a combination that is already registered, even for the same thread,
    // so a refusal shows that the window holds the key. The inner block ends the window's life
    // before the same two registrations are tried again.
    MainWindowDriver window;
    // Held by sonarel now.
    EXPECT_FALSE(RegisterHotKey(nullptr, 7, MOD_CONTROL | MOD_ALT, VK_F5));
    EXPECT_FALSE(RegisterHotKey(nullptr, 8, MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F5));
  }
  EXPECT_TRUE(RegisterHotKey(nullptr, 7, MOD_CONTROL | MOD_ALT, VK_F5));
  EXPECT_TRUE(RegisterHotKey(nullptr, 8, MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F5));
  // These registrations belong to the test's thread and not to a window. Left in place, they would
  // keep the window of a later test from getting its keys.
  UnregisterHotKey(nullptr, 7);
  UnregisterHotKey(nullptr, 8);
}

// The name of the desktop this test runs on, for a second process to join it.
std::wstring own_desktop_name() {
  wchar_t name[256] = {};
  // The length is given in bytes, which is why sizeof is right here although the buffer holds wide
  // characters.
  GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, name, sizeof(name), nullptr);
  return name;
}

std::wstring beside_this_program(const wchar_t* file) {
  wchar_t path[MAX_PATH] = {};
  // Arguments are evaluated before the constructor runs, so the path buffer is filled by the time
  // the string copies from it. Only the returned number of characters is taken.
  std::wstring program(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
  // Adding one keeps the separator. Without a separator, npos + 1 wraps to 0 and only the file
  // name remains.
  return program.substr(0, program.find_last_of(L"\\/") + 1) + file;
}

TEST(GlobalKeys, AKeyHeldByAnotherProgramIsReportedOnceAndTheOtherStillWorks) {
  // The process id keeps the event names apart when two runs of this program overlap, so neither
  // sets off the other's events.
  const std::wstring suffix = std::to_wstring(GetCurrentProcessId());
  const std::wstring held_name = L"sonarel-test-key-held-" + suffix;
  const std::wstring done_name = L"sonarel-test-key-done-" + suffix;
  // Both are manual-reset events that start unset: once set they stay set, so it does not matter
  // whether the waiting side arrives before or after. The second process gets the names on its
  // command line.
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, held_name.c_str());
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, done_name.c_str());
  ASSERT_NE(held, nullptr);
  ASSERT_NE(done, nullptr);

  std::wstring desktop = own_desktop_name();
  std::wstring command = L"\"" + beside_this_program(L"hotkey_holder.exe") + L"\" " + held_name + L" " + done_name;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.lpDesktop = desktop.data();
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own writable buffer
  // and not a constant.
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  // The window may be built only after the key has been taken. Otherwise it could register
  // Ctrl+Alt+F5 first and the conflict under test would not arise.
  ASSERT_EQ(WaitForSingleObject(held, 20000), WAIT_OBJECT_0) << "the other program did not take the key";

  {
    MainWindowDriver window;
    EXPECT_EQ(window.status_text(), "Ctrl+Alt+F5 is in use by another program; F5 works in this window.");
    // Ctrl+Alt+Shift+F5 is sonarel's all the same.
    OtherProgramWindow other;
    press_global_key(true);
    EXPECT_TRUE(pump_until([&] { return window.starts().size() == 1; }));
  }

  // The window is gone by now, so the key stayed in other hands for its whole life. Waiting for
  // the process to end makes sure that the key is free again before another test needs it.
  SetEvent(done);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(held);
  CloseHandle(done);
}

TEST(NotificationIcon, IsAddedWithVersionFourFollowsListeningAndIsRemovedAtTheEnd) {
  MainWindowDriver window;
  // The order counts: NIM_SETVERSION applies to an icon that exists, so it has to come after
  // NIM_ADD and name the same uID.
  ASSERT_GE(window.notify_calls().size(), 2u);
  const NotifyIconCall& add = window.notify_calls()[0];
  EXPECT_EQ(add.message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(add.data.hWnd, window.main_window());
  // Under version 4 the shell leaves the standard tooltip out unless NIF_SHOWTIP is given, so this
  // flag is needed for the text in szTip to appear.
  EXPECT_EQ(add.data.uFlags & (NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP),
            static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP));
  EXPECT_EQ(add.data.uCallbackMessage, WM_NOTIFICATION_ICON);
  EXPECT_NE(add.data.hIcon, nullptr) << "the program's icon";
  EXPECT_EQ(tip(add), "sonarel");
  const NotifyIconCall& version = window.notify_calls()[1];
  EXPECT_EQ(version.message, static_cast<DWORD>(NIM_SETVERSION));
  EXPECT_EQ(version.data.uVersion, static_cast<UINT>(NOTIFYICON_VERSION_4));
  EXPECT_EQ(version.data.uID, add.data.uID);

  // Emptying the list makes the counts below exact: one call when listening starts, and a second
  // when Esc ends it.
  window.forget_notify_calls();
  window.key(window.button(), VK_F5);
  ASSERT_EQ(window.notify_calls().size(), 1u);
  EXPECT_EQ(window.notify_calls()[0].message, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_EQ(tip(window.notify_calls()[0]), "sonarel \u2013 Listening\u2026");
  window.key(window.button(), VK_ESCAPE);
  ASSERT_EQ(window.notify_calls().size(), 2u);
  EXPECT_EQ(tip(window.notify_calls()[1]), "sonarel");

  window.close();
  ASSERT_FALSE(window.notify_calls().empty());
  const NotifyIconCall& last = window.notify_calls().back();
  EXPECT_EQ(last.message, static_cast<DWORD>(NIM_DELETE));
  // The handle no longer names a window after the close; it is only compared as a value. The
  // delete call has to carry the same window and id as the add call, as these two identify the
  // icon.
  EXPECT_EQ(last.data.hWnd, window.main_window());
  EXPECT_EQ(last.data.uID, add.data.uID);
}

TEST(NotificationIcon, TheWindowAndTheIconShowTheProgramsIcon) {
  MainWindowDriver window;
  const auto large = reinterpret_cast<HICON>(GetClassLongPtrW(window.main_window(), GCLP_HICON));
  const auto small = reinterpret_cast<HICON>(GetClassLongPtrW(window.main_window(), GCLP_HICONSM));
  ASSERT_NE(large, nullptr);
  ASSERT_NE(small, nullptr);
  ICONINFO info{};
  // GetIconInfo hands out new copies of the colour and mask bitmaps, so both are deleted below.
  // The icon itself stays with the window class.
  ASSERT_TRUE(GetIconInfo(small, &info));
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
  // The width shows that the small icon was loaded at the size the system asks for, and is not the
  // large one left to be scaled down.
  EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(SM_CXSMICON));
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  ASSERT_FALSE(window.notify_calls().empty());
  EXPECT_EQ(window.notify_calls()[0].data.hIcon, small);
}

TEST(NotificationIcon, IsAddedAgainWhenExplorerRestarts) {
  MainWindowDriver window;
  window.forget_notify_calls();
  // The shell broadcasts this registered message when it creates a taskbar, whose icons start out
  // empty. The same string yields the same message number in the whole session, so the test can
  // send it itself. The version has to be set again because it belongs to the icon that was lost.
  SendMessageW(window.main_window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  ASSERT_EQ(window.notify_calls().size(), 2u);
  EXPECT_EQ(window.notify_calls()[0].message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(window.notify_calls()[1].message, static_cast<DWORD>(NIM_SETVERSION));
}

// One item of the open menu as the user meets it.
struct SeenItem {
  std::string text;
  bool grayed;
  int id;
  // The default lets the expected lists name the check mark only where there is one. Equality
  // compares all four members, so a forgotten mark is noticed.
  bool checked = false;
  friend bool operator==(const SeenItem&, const SeenItem&) = default;
  friend std::ostream& operator<<(std::ostream& out, const SeenItem& item) {
    return out << '"' << item.text << '"' << (item.grayed ? " grayed" : "") << (item.checked ? " checked" : "")
               << " id " << item.id;
  }
};

// The menu's items, read from inside its own message loop.
std::vector<SeenItem> menu_items_seen;
// Runs as a timer callback while the menu's modal loop holds up the SendMessageW in
// open_tray_menu. That loop dispatches timer messages, which is the way into it from the same
// thread. If the menu window does not exist yet, the function returns and the timer tries again.
void CALLBACK read_open_menu(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND menu_window = FindWindowW(L"#32768", nullptr);
  if (menu_window == nullptr) return;
  // Stopped before anything is read, so that a second tick cannot add the items twice.
  KillTimer(nullptr, timer);
  const auto menu = reinterpret_cast<HMENU>(SendMessageW(menu_window, MN_GETHMENU, 0, 0));
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
    const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    menu_items_seen.push_back({platform::to_utf8(text), (state & MF_GRAYED) != 0,
                               static_cast<int>(GetMenuItemID(menu, i)), (state & MF_CHECKED) != 0});
  }
  // Ends the modal loop without a choice, which lets the blocked SendMessageW return.
  EndMenu();
}

// Opens the icon's menu as the shell does and returns its items; the menu is closed
// without a choice.
std::vector<SeenItem> open_tray_menu(const MainWindowDriver& window) {
  // The callback has no other way to hand over its result than this shared vector, so what an
  // earlier menu left there is removed first.
  menu_items_seen.clear();
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, read_open_menu);
  // The context-menu key, Shift+F10 and a right click all arrive as WM_CONTEXTMENU.
  SendMessageW(window.main_window(), WM_NOTIFICATION_ICON, MAKEWPARAM(300, 300), MAKELPARAM(WM_CONTEXTMENU, 1));
  // Normally the callback has already stopped the timer and this call finds nothing. It matters
  // when no menu opened: the timer would otherwise go on and read the menu of a later call.
  KillTimer(nullptr, timer);
  MainWindowDriver::pump();
  return menu_items_seen;
}

TEST(NotificationIcon, TheContextMenuEventOpensTheMenu) {
  MainWindowDriver window;
  // ElementsAre fixes the order as well as the number of items. Only "Sound cues" is checked, as
  // cues are on in a fresh window.
  EXPECT_THAT(open_tray_menu(window),
              ElementsAre(SeenItem{"Recognise", false, ID_TRAY_RECOGNISE},
                          SeenItem{"Recognise what this computer plays", false, ID_TRAY_RECOGNISE_SYSTEM},
                          SeenItem{"Keep listening", false, ID_TRAY_KEEP},
                          SeenItem{"Keep listening to this computer", false, ID_TRAY_KEEP_SYSTEM},
                          SeenItem{"Sound cues", false, ID_TRAY_SOUND_CUES, true},
                          SeenItem{"Start with Windows", false, ID_TRAY_START_WITH_WINDOWS},
                          SeenItem{"Settings\u2026", false, ID_TRAY_SETTINGS},
                          SeenItem{"Show sonarel", false, ID_TRAY_SHOW}, SeenItem{"Exit", false, ID_TRAY_EXIT}));
  EXPECT_TRUE(window.starts().empty());
}

// Sends the command that choosing an item produces, without opening the menu. Tests can thus also
// send an item that the menu would not offer at that moment.
void menu_command(const MainWindowDriver& window, int id) {
  SendMessageW(window.main_window(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
  MainWindowDriver::pump();
}

struct RunCase {
  const char* name;
  std::function<void(MainWindowDriver&)> start;
  const char* first_item;  // the menu's first item during the run
  const char* tip;         // the icon's tooltip during the run
};

// Every way a run starts, and what the menu and the tooltip say while it goes on.
const RunCase kRunCases[] = {
    {"F5", [](MainWindowDriver& w) { w.key(w.button(), VK_F5); }, "Stop listening", "sonarel \u2013 Listening\u2026"},
    {"menu, this computer", [](MainWindowDriver& w) { menu_command(w, ID_TRAY_RECOGNISE_SYSTEM); }, "Stop listening",
     "sonarel \u2013 Listening\u2026"},
    {"dropped file", [](MainWindowDriver& w) { w.drop_file(L"C:\\song.mp3"); }, "Stop recognising",
     "sonarel \u2013 Recognising\u2026"},
    {"menu, keep listening", [](MainWindowDriver& w) { menu_command(w, ID_TRAY_KEEP); }, "Stop",
     "sonarel \u2013 Listening continuously\u2026"},
};

// The generation and the stop flag of the run started last, whatever its kind.
std::uint64_t run_generation(const MainWindowDriver& window) {
  // The lists are asked in a fixed order and not by time, so a keeping-listening run wins over a
  // later run of another kind. That is enough for the run table, where each window has had a
  // single run. With no run at all, the last line would read from an empty list.
  if (!window.keep_starts().empty()) return window.keep_starts().back().generation;
  if (!window.file_starts().empty()) return window.file_starts().back().generation;
  return window.starts().back().generation;
}
listening::StopFlag run_flag(const MainWindowDriver& window) {
  if (!window.keep_starts().empty()) return window.keep_starts().back().stop_flag;
  if (!window.file_starts().empty()) return window.file_starts().back().stop_flag;
  return window.starts().back().stop_flag;
}

// The last tooltip the window gave the icon.
std::string last_tip(const MainWindowDriver& window) {
  // Searched from the newest call backwards. Calls without NIF_TIP are passed over, because their
  // szTip field says nothing about the tooltip. The text returned when none is found matches no
  // expected tooltip, so the comparison fails with a readable message.
  for (auto call = window.notify_calls().rbegin(); call != window.notify_calls().rend(); ++call) {
    if ((call->data.uFlags & NIF_TIP) != 0) return tip(*call);
  }
  return "(no tooltip)";
}

TEST(NotificationIcon, DuringARunTheMenuOffersTheStopAndTheTooltipNamesTheRun) {
  for (const RunCase& c : kRunCases) {
    SCOPED_TRACE(c.name);
    MainWindowDriver window;
    c.start(window);
    EXPECT_EQ(last_tip(window), c.tip);
    EXPECT_THAT(open_tray_menu(window),
                ElementsAre(SeenItem{c.first_item, false, ID_TRAY_STOP},
                            SeenItem{"Recognise what this computer plays", true, ID_TRAY_RECOGNISE_SYSTEM},
                            SeenItem{"Keep listening", true, ID_TRAY_KEEP},
                            SeenItem{"Keep listening to this computer", true, ID_TRAY_KEEP_SYSTEM},
                            SeenItem{"Sound cues", false, ID_TRAY_SOUND_CUES, true},
                            SeenItem{"Start with Windows", false, ID_TRAY_START_WITH_WINDOWS},
                            SeenItem{"Settings\u2026", false, ID_TRAY_SETTINGS},
                            SeenItem{"Show sonarel", false, ID_TRAY_SHOW}, SeenItem{"Exit", false, ID_TRAY_EXIT}));

    // The run's end gives the menu and the tooltip back.
    window.post_result(run_generation(window), recognition::NoMatch{});
    EXPECT_EQ(last_tip(window), "sonarel");
    const auto after = open_tray_menu(window);
    // Asserted, not just expected, because the next lines index into the list. Nine items means
    // that the run's end exchanges the first item and ungrays the three others that start a run,
    // without adding or removing one.
    ASSERT_EQ(after.size(), 9u);
    EXPECT_EQ(after[0], (SeenItem{"Recognise", false, ID_TRAY_RECOGNISE}));
    for (std::size_t i = 1; i < after.size(); ++i) EXPECT_FALSE(after[i].grayed) << after[i];
  }
}

TEST(NotificationIcon, TheStopItemStopsTheRunAndNeverStartsOne) {
  for (const RunCase& c : kRunCases) {
    SCOPED_TRACE(c.name);
    MainWindowDriver window;
    c.start(window);
    // A copy of the shared flag, taken while the run goes on, so that it can be read after the
    // window has dropped the run.
    const listening::StopFlag flag = run_flag(window);
    const bool keeping = !window.keep_starts().empty();
    const char* stopped = keeping ? "Stopped listening continuously. 0 songs logged." : "Stopped.";
    menu_command(window, ID_TRAY_STOP);
    EXPECT_TRUE(flag->load());
    EXPECT_EQ(window.status_text(), stopped);
    EXPECT_EQ(window.button_text(), "Recognise");
    EXPECT_EQ(last_tip(window), "sonarel");

    // Chosen from a menu opened before the run ended: nothing starts, nothing is said.
    const std::size_t runs = window.starts().size() + window.file_starts().size() + window.keep_starts().size();
    // The same command now meets an idle window. Had it been treated as a start/stop switch, as F5
    // is, the total of the three lists would grow by one and the status text would change.
    menu_command(window, ID_TRAY_STOP);
    EXPECT_EQ(window.starts().size() + window.file_starts().size() + window.keep_starts().size(), runs);
    EXPECT_EQ(window.status_text(), stopped);
  }
}

TEST(NotificationIcon, TheMenuRecognisesFromEitherSourceAndStopsLikeF5) {
  MainWindowDriver window;
  menu_command(window, ID_TRAY_RECOGNISE);
  ASSERT_EQ(window.starts().size(), 1u);
  EXPECT_EQ(window.starts()[0].source, audio::SoundSource::microphone);
  EXPECT_EQ(window.status_text(), kListening);
  // While the microphone run goes on, this command only ends it. The source changes with the
  // second command, which starts the second run.
  menu_command(window, ID_TRAY_RECOGNISE_SYSTEM);
  EXPECT_EQ(window.status_text(), "Stopped.");
  menu_command(window, ID_TRAY_RECOGNISE_SYSTEM);
  ASSERT_EQ(window.starts().size(), 2u);
  EXPECT_EQ(window.starts()[1].source, audio::SoundSource::system_audio);
  EXPECT_EQ(window.status_text(), kListeningToThisComputer);
}

TEST(NotificationIcon, SoundCuesIsCheckedWhileOnAndItsChoiceIsStored) {
  MainWindowDriver window;
  // Opens the real menu every time it is asked, so the answer is the mark the user would see and
  // not a remembered setting.
  const auto sound_cues_checked = [&] {
    for (const SeenItem& item : open_tray_menu(window)) {
      if (item.id == ID_TRAY_SOUND_CUES) return item.checked;
    }
    ADD_FAILURE() << "no \"Sound cues\" item";
    return false;
  };
  EXPECT_TRUE(sound_cues_checked());
  menu_command(window, ID_TRAY_SOUND_CUES);
  EXPECT_FALSE(sound_cues_checked());
  menu_command(window, ID_TRAY_SOUND_CUES);
  EXPECT_TRUE(sound_cues_checked());
  // One entry for each choice, in order: off, then on again. The initial state is not stored by
  // merely opening the window.
  EXPECT_THAT(window.stored_sound_cues(), ElementsAre(false, true));
}

// One way of running and the cues it should give, in the order they are played. The table
// separates two questions: a start by the global key is announced, while a start by F5 in the
// window is not; and a result is announced only when another program is in front. Finding nothing
// and failing share one cue.
struct CueCase {
  const char* name;
  bool cues_on;
  bool global_key;          // started by Ctrl+Alt+F5 from another program; otherwise F5 in the window
  bool elsewhere_at_result;  // another program is in front when the result comes
  recognition::RecognitionOutcome outcome;
  std::vector<speech::Cue> cues;
};

TEST(SoundCues, TheWindowPlaysTheCueChosenForHowTheRunStartedAndWhereTheUserIs) {
  const recognition::Found found{make_track("Song", "Artist")};
  const CueCase cases[] = {
      {"F5 in front, found in front", true, false, false, found, {}},
      {"F5 in front, nothing found elsewhere", true, false, true, recognition::NoMatch{},
       {speech::Cue::nothing_found}},
      {"global key, found elsewhere", true, true, true, found,
       {speech::Cue::listening_started, speech::Cue::song_found}},
      {"global key, failed elsewhere", true, true, true, recognition::Failed{"Could not reach Shazam."},
       {speech::Cue::listening_started, speech::Cue::nothing_found}},
      {"cues off: global key, found elsewhere", false, true, true, found, {}},
  };
  for (const CueCase& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindowDriver window;
    // Cues are on in a fresh window, so a single choice of the item turns them off.
    if (!c.cues_on) menu_command(window, ID_TRAY_SOUND_CUES);
    // Built only when the case needs another program in front. It is declared after the main
    // window and so is destroyed before it.
    std::optional<OtherProgramWindow> other;
    if (c.global_key) {
      other.emplace();
      press_global_key(false);
      ASSERT_TRUE(pump_until([&] { return window.starts().size() == 1; }));
    } else {
      SetForegroundWindow(window.main_window());
      MainWindowDriver::pump();
      window.key(window.button(), VK_F5);
      ASSERT_EQ(window.starts().size(), 1u);
    }
    // In the cases with the global key the other window is already in front. Only a run started by
    // F5 in the window still needs one before its result arrives.
    if (c.elsewhere_at_result && !other) other.emplace();
    window.post_result(window.starts()[0].generation, c.outcome);
    EXPECT_EQ(window.cues(), c.cues);
  }
}

TEST(NotificationIcon, ShowSonarelAndALeftClickBringTheWindowBack) {
  MainWindowDriver window;
  // Three ways back to the window: the menu item, a mouse selection and a keyboard selection of
  // the icon. The window is minimised anew for each, so none profits from the one before.
  for (const auto& [name, show] : std::vector<std::pair<const char*, std::function<void()>>>{
           {"menu", [&] { menu_command(window, ID_TRAY_SHOW); }},
           {"click", [&] { SendMessageW(window.main_window(), WM_NOTIFICATION_ICON, 0, MAKELPARAM(NIN_SELECT, 1)); }},
           {"enter", [&] { SendMessageW(window.main_window(), WM_NOTIFICATION_ICON, 0, MAKELPARAM(NIN_KEYSELECT, 1)); }},
       }) {
    SCOPED_TRACE(name);
    ShowWindow(window.main_window(), SW_MINIMIZE);
    MainWindowDriver::pump();
    ASSERT_TRUE(IsIconic(window.main_window()));
    show();
    MainWindowDriver::pump();
    EXPECT_FALSE(IsIconic(window.main_window()));
    EXPECT_TRUE(IsWindowVisible(window.main_window()));
  }
}

TEST(NotificationIcon, ExitEndsListeningAndRemovesTheIcon) {
  MainWindowDriver window;
  window.key(window.button(), VK_F5);
  // Copied before the command, because Exit destroys the window. The shared flag outlives it and
  // shows that the worker was told to end.
  const listening::StopFlag flag = window.starts().at(0).stop_flag;
  menu_command(window, ID_TRAY_EXIT);
  EXPECT_FALSE(IsWindow(window.main_window()));
  EXPECT_TRUE(flag->load());
  ASSERT_FALSE(window.notify_calls().empty());
  EXPECT_EQ(window.notify_calls().back().message, static_cast<DWORD>(NIM_DELETE));
}

struct BackgroundCase {
  const char* name;
  recognition::RecognitionOutcome outcome;
  const char* text;
};

// Carries no state. It only ties the outcomes below to two opposite tests: a balloon when another
// window is in front, none when sonarel itself is.
class ResultInTheBackground : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(ResultInTheBackground, SendsExactlyOneBalloonWithTheStatusText) {
  const BackgroundCase& c = GetParam();
  MainWindowDriver window;
  window.key(window.button(), VK_F5);
  OtherProgramWindow other;
  ASSERT_NE(GetForegroundWindow(), window.main_window());
  window.forget_notify_calls();
  // The first run of a fresh window has generation 1. A result is matched to its run by this
  // number.
  window.post_result(1, c.outcome);

  EXPECT_EQ(window.status_text(), c.text);
  const auto sent = balloons(window);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(platform::to_utf8(sent[0]->data.szInfo), c.text);
  EXPECT_EQ(platform::to_utf8(sent[0]->data.szInfoTitle), "sonarel");
  EXPECT_EQ(sent[0]->data.hWnd, window.main_window());
  EXPECT_EQ(GetForegroundWindow(), other.get());
}

TEST_P(ResultInTheBackground, SendsNoneInTheForeground) {
  const BackgroundCase& c = GetParam();
  MainWindowDriver window;
  SetForegroundWindow(window.main_window());
  MainWindowDriver::pump();
  // Without this the test could pass for the wrong reason or fail for an unrelated one, as Windows
  // may refuse a change of the foreground window.
  ASSERT_EQ(GetForegroundWindow(), window.main_window());
  window.key(window.button(), VK_F5);
  window.post_result(1, c.outcome);
  EXPECT_EQ(window.status_text(), c.text);
  EXPECT_THAT(balloons(window), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ResultInTheBackground,
    ::testing::Values(BackgroundCase{"Found", recognition::Found{make_track("Song", "Band")}, "Song \u2013 Band"},
                      BackgroundCase{"NoMatch", recognition::NoMatch{}, "No song found. Try again closer to the music."},
                      BackgroundCase{"Failed", recognition::Failed{"Could not reach the recognition service."},
                                     "Could not reach the recognition service."}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameterised tests run under the name Outcomes/ResultInTheBackground, so this plain test
// forms a suite of its own. Esc has ended run 1 before its result comes, and a song found too late
// must not interrupt the user.
TEST(ResultInTheBackground, AStoppedRunsLateResultSendsNoBalloon) {
  MainWindowDriver window;
  window.key(window.button(), VK_F5);
  window.key(window.button(), VK_ESCAPE);
  OtherProgramWindow other;
  window.post_result(1, recognition::Found{make_track("Late", "Band")});
  EXPECT_THAT(balloons(window), IsEmpty());
}

TEST(NotificationIconShell, AnIconThatIsStillThereIsUpdatedAndNoShellMeansNoCalls) {
  std::vector<DWORD> messages;
  bool shell_has_icon = false;
  NotificationIcon icon(reinterpret_cast<HWND>(1), nullptr, [&](DWORD message, NOTIFYICONDATAW*) {
    messages.push_back(message);
    if (message == NIM_ADD && shell_has_icon) return FALSE;
    if (message == NIM_ADD) shell_has_icon = true;
    return message == NIM_MODIFY ? static_cast<BOOL>(shell_has_icon) : TRUE;
  });
  ASSERT_TRUE(icon.add());
  // The refused NIM_ADD is followed by a NIM_MODIFY that succeeds, so add() reports success and
  // sets the version again. That accounts for the last three of the five messages.
  ASSERT_TRUE(icon.add());  // TaskbarCreated while the icon is still shown
  EXPECT_THAT(messages, ElementsAre(DWORD{NIM_ADD}, DWORD{NIM_SETVERSION}, DWORD{NIM_ADD}, DWORD{NIM_MODIFY},
                                    DWORD{NIM_SETVERSION}));

  // No notification area at all (Explorer not started yet): later calls are not made.
  messages.clear();
  NotificationIcon absent(reinterpret_cast<HWND>(1), nullptr, [&](DWORD message, NOTIFYICONDATAW*) {
    messages.push_back(message);
    return FALSE;
  });
  // Here the shell refuses everything: first NIM_ADD, then the NIM_MODIFY tried in its place.
  // After that the icon counts as absent, so the next three calls send nothing and the list stays
  // at two messages.
  EXPECT_FALSE(absent.add());
  absent.show_run(RunKind::listening);
  absent.show_balloon("text");
  absent.remove();
  EXPECT_THAT(messages, ElementsAre(DWORD{NIM_ADD}, DWORD{NIM_MODIFY}));
}

TEST(NotificationIconTexts, ALongResultIsCutToTheBalloonWithoutSplittingACharacter) {
  std::vector<NOTIFYICONDATAW> sent;
  NotificationIcon icon(reinterpret_cast<HWND>(1), nullptr, [&](DWORD message, NOTIFYICONDATAW* data) {
    // The structure is copied, because the pointer is only good during the call.
    if (message == NIM_MODIFY) sent.push_back(*data);
    return TRUE;
  });
  ASSERT_TRUE(icon.add());
  // 254 letters, then a character outside the basic plane (two UTF-16 units) that would
  // straddle the end of the 256-unit field.
  const std::string text = std::string(254, 'a') + "\U0001F3B5" + "tail";
  icon.show_balloon(text);
  ASSERT_EQ(sent.size(), 1u);
  // The field has room for 255 units and the terminating zero. After 254 letters one unit is left,
  // but the next character needs two, so the whole character is dropped and not just its second
  // half. A plain cut at 255 would end in a lone surrogate.
  EXPECT_EQ(std::wstring(sent[0].szInfo), std::wstring(254, L'a'));
}

const std::string kSongBand = "Song \u2013 Band";

// Keeping listening from the window: Ctrl+F5 and Ctrl+Shift+F5 start it, each logged song
// is shown, spoken, kept and saved, and any listening key ends it with the count.
TEST(KeepListeningWindow, KeysStartItSongsAreKeptAndStoppingSaysHowMany) {
  struct StopCase {
    const char* name;
    bool control;
    bool shift;
    WPARAM key;
  };
  const StopCase stops[] = {
      {"Ctrl+F5 again", true, false, VK_F5},
      {"Ctrl+Shift+F5", true, true, VK_F5},
      {"F5", false, false, VK_F5},
      {"Shift+F5", false, true, VK_F5},
      {"Esc", false, false, VK_ESCAPE},
  };
  for (const StopCase& stop : stops) {
    SCOPED_TRACE(stop.name);
    MainWindowDriver window;
    // Sets the modifiers the window will see as held while it handles the key. They are released
    // straight afterwards, so that they do not colour the keys that follow.
    set_modifiers(true, false);
    window.key(window.button(), VK_F5);
    set_modifiers(false, false);
    ASSERT_EQ(window.keep_starts().size(), 1u);
    EXPECT_TRUE(window.starts().empty());
    EXPECT_EQ(window.keep_starts()[0].source, audio::SoundSource::microphone);
    EXPECT_EQ(window.status_text(), "Listening continuously\u2026");
    EXPECT_EQ(window.button_text(), "Stop");

    const std::uint64_t generation = window.keep_starts()[0].generation;
    window.post_song(generation, make_track("Song", "Band"));
    EXPECT_EQ(window.status_text(), kSongBand);
    window.post_song(generation, make_track("Other", "Group"));
    EXPECT_EQ(window.status_text(), "Other \u2013 Group");
    // The newest song stands first in the list. The history file is read back from disk on the
    // next line, which shows that songs are saved during the run and not only at its end.
    EXPECT_THAT(window.list_items(), ElementsAre(::testing::HasSubstr("Group"), ::testing::HasSubstr("Band")));
    EXPECT_EQ(history::History::load(window.history_path()).entries.size(), 2u);
    // Between songs the service asking to wait is said; the run goes on.
    window.post_notice(generation, "The service asked sonarel to wait; listening continues in 3 minutes.");
    EXPECT_EQ(window.status_text(), "The service asked sonarel to wait; listening continues in 3 minutes.");
    EXPECT_EQ(window.button_text(), "Stop");

    set_modifiers(stop.control, stop.shift);
    window.key(window.button(), stop.key);
    set_modifiers(false, false);
    // Stopping sets the flag and gives the closing status at once, without waiting for a result
    // from the worker.
    EXPECT_TRUE(window.keep_starts()[0].stop_flag->load());
    EXPECT_EQ(window.status_text(), "Stopped listening continuously. 2 songs logged.");
    EXPECT_EQ(window.button_text(), "Recognise");
    EXPECT_EQ(window.keep_starts().size() + window.starts().size(), 1u);  // stopping starts nothing
    // A song the stopping run still sends was heard: it is kept and said.
    window.post_song(generation, make_track("Late", "Band"));
    // The late song still joins the list and the saved history and replaces the closing status.
    // The button stays at "Recognise", so taking the song does not bring the run back.
    EXPECT_EQ(window.list_items().size(), 3u);
    EXPECT_EQ(window.status_text(), "Late – Band");
    EXPECT_EQ(history::History::load(window.history_path()).entries.size(), 3u);
    EXPECT_EQ(window.button_text(), "Recognise");
  }
}

// A keeping-listening run that is stopping still sends the song it found, also once a newer
// run has started meanwhile: the song is kept, and the newer run's count is not its.
TEST(KeepListeningWindow, ASongOfAStoppingRunIsKeptAfterANewerRunStarted) {
  struct Case {
    const char* newer;
    bool control;
  };
  const Case cases[] = {{"listening once", false}, {"keeping listening again", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newer);
    MainWindowDriver window;
    set_modifiers(true, false);
    window.key(window.button(), VK_F5);
    set_modifiers(false, false);
    ASSERT_EQ(window.keep_starts().size(), 1u);
    // Kept by number, since the rest of the test speaks for this run after a newer one has taken
    // its place.
    const std::uint64_t stopping = window.keep_starts()[0].generation;
    window.key(window.button(), VK_ESCAPE);
    set_modifiers(c.control, false);
    window.key(window.button(), VK_F5);
    set_modifiers(false, false);
    // The newer run lands in one list or the other depending on Ctrl, so the sum covers both
    // cases.
    ASSERT_EQ(window.keep_starts().size() + window.starts().size(), 2u);

    window.post_song(stopping, make_track("Late", "Band"));
    EXPECT_THAT(window.list_items(), ElementsAre(::testing::HasSubstr("Late")));
    EXPECT_EQ(history::History::load(window.history_path()).entries.size(), 1u);
    // Once its worker has ended, nothing more of that run is taken.
    window.post_result(stopping, recognition::NoMatch{});
    window.post_song(stopping, make_track("After", "Band"));
    EXPECT_EQ(window.list_items().size(), 1u);
    EXPECT_EQ(window.button_text(), "Stop") << "the newer run goes on";
    window.key(window.button(), VK_ESCAPE);
    if (c.control) {
      // The late song was kept but belongs to the older run, so the newer one ends with a count of
      // 0.
      EXPECT_EQ(window.status_text(), "Stopped listening continuously. 0 songs logged.");
    }
  }
}

// The counterpart of the plural texts elsewhere: exactly one logged song has to give "1 song
// logged."
TEST(KeepListeningWindow, CtrlShiftF5KeepsListeningToThisComputerAndOneSongIsSingular) {
  MainWindowDriver window;
  set_modifiers(true, true);
  window.key(window.button(), VK_F5);
  set_modifiers(false, false);
  ASSERT_EQ(window.keep_starts().size(), 1u);
  EXPECT_EQ(window.keep_starts()[0].source, audio::SoundSource::system_audio);
  EXPECT_EQ(window.status_text(), "Listening to this computer continuously\u2026");
  window.post_song(window.keep_starts()[0].generation, make_track("Song", "Band"));
  window.key(window.button(), VK_ESCAPE);
  EXPECT_EQ(window.status_text(), "Stopped listening continuously. 1 song logged.");
}

// A single recognition gives one balloon for its one result. Here the run outlasts its songs, so
// two songs must give two balloons, in the order they were heard.
TEST(KeepListeningWindow, InTheBackgroundEachSongComesAsABalloon) {
  MainWindowDriver window;
  menu_command(window, ID_TRAY_KEEP);
  ASSERT_EQ(window.keep_starts().size(), 1u);
  OtherProgramWindow other;
  ASSERT_NE(GetForegroundWindow(), window.main_window());
  window.forget_notify_calls();
  const std::uint64_t generation = window.keep_starts()[0].generation;
  window.post_song(generation, make_track("Song", "Band"));
  window.post_song(generation, make_track("Other", "Group"));
  const auto sent = balloons(window);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(platform::to_utf8(sent[0]->data.szInfo), kSongBand);
  EXPECT_EQ(platform::to_utf8(sent[1]->data.szInfo), "Other \u2013 Group");
  // The run goes on: the menu still offers its stop.
  EXPECT_EQ(open_tray_menu(window).at(0), (SeenItem{"Stop", false, ID_TRAY_STOP}));
}

// The Run value and Task Manager's entry under the tests' own keys.
class StartupKeysFixture {
 public:
  // Cleared both before and after, so values left by a run that was cut short do not reach this
  // one. Tests declare the fixture ahead of the window, which means the keys are empty when the
  // window is built and are removed after it has gone.
  StartupKeysFixture() { clear(); }
  ~StartupKeysFixture() { clear(); }
  static void clear() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\sonarel-tests"); }
  static std::wstring run_value() {
    wchar_t data[1024] = {};
    DWORD size = sizeof data;
    // The size is in bytes, and RegGetValueW makes sure that the string ends in a zero. Any
    // failure, not only a missing value, is reported as "(none)", a text that no written command
    // equals.
    if (RegGetValueW(HKEY_CURRENT_USER, kTestStartupKeys.run, settings::kStartupValueName, RRF_RT_REG_SZ, nullptr, data,
                     &size) != ERROR_SUCCESS) {
      return L"(none)";
    }
    return data;
  }
  static bool approved_value_present() {
    // With no buffer and no size, the call only tells whether the value is there, whatever its
    // type.
    return RegGetValueW(HKEY_CURRENT_USER, kTestStartupKeys.approved, settings::kStartupValueName, RRF_RT_ANY, nullptr,
                        nullptr, nullptr) == ERROR_SUCCESS;
  }
  // As Task Manager leaves an entry the user disabled (or enabled again).
  static void mark_in_task_manager(BYTE first_byte) {
    // Only the first byte is given; the other eleven are zero.
    const BYTE data[12] = {first_byte};
    RegSetKeyValueW(HKEY_CURRENT_USER, kTestStartupKeys.approved, settings::kStartupValueName, REG_BINARY, data, sizeof data);
  }
};

// Opens the menu anew for each question, so the mark reflects the registry as it is then,
// including changes the test made behind the window's back.
SeenItem start_with_windows_item(const MainWindowDriver& window) {
  for (const SeenItem& item : open_tray_menu(window)) {
    if (item.id == ID_TRAY_START_WITH_WINDOWS) return item;
  }
  return {"(missing)", false, 0};
}

// The value names the running window program.
TEST(StartWithWindows, TheCheckedItemWritesAndRemovesTheRunValue) {
  StartupKeysFixture keys;
  MainWindowDriver window;
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  const std::wstring beside = exe;
  EXPECT_FALSE(start_with_windows_item(window).checked);

  menu_command(window, ID_TRAY_START_WITH_WINDOWS);
  // With no other path given, the window takes the running program, here the test program itself.
  // The quotes keep a path with spaces together as one program name in the command.
  EXPECT_EQ(StartupKeysFixture::run_value(), L"\"" + beside + L"\" --tray");
  EXPECT_EQ(window.status_text(), "sonarel will start with Windows, in the notification area.");
  EXPECT_TRUE(start_with_windows_item(window).checked);

  menu_command(window, ID_TRAY_START_WITH_WINDOWS);
  EXPECT_EQ(StartupKeysFixture::run_value(), L"(none)");
  EXPECT_EQ(window.status_text(), "sonarel will no longer start with Windows.");
  EXPECT_FALSE(start_with_windows_item(window).checked);
}

// What Task Manager says wins over the Run value, and sonarel changes it only when the
// user asks it to start with Windows.
TEST(StartWithWindows, AnEntryDisabledInTaskManagerShowsUncheckedUntilTheUserTicksIt) {
  struct Case {
    BYTE first_byte;
    bool checked;
  };
  // In these four cases the lowest bit of the first byte decides: 03 and 07 have it set and count
  // as disabled, 02 and 06 do not.
  for (const Case c : {Case{0x03, false}, Case{0x07, false}, Case{0x02, true}, Case{0x06, true}}) {
    SCOPED_TRACE(static_cast<int>(c.first_byte));
    StartupKeysFixture keys;
    MainWindowDriver window;
    menu_command(window, ID_TRAY_START_WITH_WINDOWS);
    StartupKeysFixture::mark_in_task_manager(c.first_byte);
    EXPECT_EQ(start_with_windows_item(window).checked, c.checked);
    EXPECT_TRUE(StartupKeysFixture::approved_value_present()) << "only read";
    // For a checked item the next choice would remove the Run value, which an earlier test covers.
    // What follows is about ticking an unchecked one.
    if (c.checked) continue;

    // The Run value is still there, yet the item is unchecked, so the choice has to mean "turn
    // on". It keeps the value and removes the entry that disabled it; removing the Run value
    // instead would leave the user without a way to enable it here.
    menu_command(window, ID_TRAY_START_WITH_WINDOWS);
    EXPECT_NE(StartupKeysFixture::run_value(), L"(none)");
    EXPECT_FALSE(StartupKeysFixture::approved_value_present());
    EXPECT_TRUE(start_with_windows_item(window).checked);
  }
}

}  // namespace
}  // namespace sonarel::ui::testing

namespace sonarel::ui::testing {
namespace {

// Only a .com ending, in either case, is exchanged for .exe, and the rest of the path is left as
// written: SONAREL.COM becomes SONAREL.exe. A dot in a folder name is no extension, so
// C:\v1.2\sonarel stays whole. The paths need not exist for this.
TEST(StartWithWindows, TheWindowProgramIsTheRunningExeOrTheConsoleTwinsExe) {
  const struct {
    const wchar_t* running;
    const wchar_t* program;
  } cases[] = {
      {L"C:\\Tools\\sonarel\\sonarel.com", L"C:\\Tools\\sonarel\\sonarel.exe"},
      {L"C:\\Tools\\sonarel\\sonarel.exe", L"C:\\Tools\\sonarel\\sonarel.exe"},
      {L"D:/portable/SONAREL.COM", L"D:/portable/SONAREL.exe"},
      {L"\\\\?\\C:\\long\\sonarel.com", L"\\\\?\\C:\\long\\sonarel.exe"},
      {L"C:\\Downloads\\sonarel (1).exe", L"C:\\Downloads\\sonarel (1).exe"},
      {L"C:\\Downloads\\sonarel (1).com", L"C:\\Downloads\\sonarel (1).exe"},
      {L"C:\\v1.2\\sonarel", L"C:\\v1.2\\sonarel"},
  };
  for (const auto& c : cases) EXPECT_EQ(settings::window_program_of(c.running), c.program) << c.running;
}

// A copy of sonarel in a folder of the test's own: the window program and its console twin
// under the given name.
class CopyOnDisk {
 public:
  explicit CopyOnDisk(const std::wstring& name = L"sonarel") {
    // The extra folder level gives the tests a parent folder, through which they can write the
    // same path in a roundabout way.
    const std::filesystem::path folder = tools_.path() / L"sonarel";
    std::filesystem::create_directories(folder);
    // The files hold two letters and are not meant to run; it is enough that they exist under the
    // right names. Each stream is a temporary and closes its file at the end of the statement.
    for (const wchar_t* extension : {L".exe", L".com"}) std::ofstream(folder / (name + extension)) << "MZ";
    folder_ = folder.wstring();
    name_ = name;
  }
  std::wstring tools() const { return tools_.path().wstring(); }
  std::wstring exe() const { return folder_ + L"\\" + name_ + L".exe"; }
  std::wstring com() const { return folder_ + L"\\" + name_ + L".com"; }

 private:
  TemporaryFolder tools_;
  std::wstring folder_;
  std::wstring name_;
};

// A window that the console twin opened (sonarel typed in cmd) registers the window program:
// at sign-in no console window comes with it. A copy renamed by the browser registers itself.
TEST(StartWithWindows, AWindowRegistersItsOwnWindowProgramWhateverItIsCalled) {
  for (const wchar_t* name : {L"sonarel", L"sonarel (1)"}) {
    SCOPED_TRACE(platform::to_utf8(name));
    StartupKeysFixture keys;
    const CopyOnDisk copy(name);
    // Whichever of the two programs is running, the registered command must name the .exe. The
    // second choice in the loop removes the value again, so the other program starts from an empty
    // key.
    for (const std::wstring& running : {copy.com(), copy.exe()}) {
      MainWindowDriver window({}, {}, {}, false, running);
      menu_command(window, ID_TRAY_START_WITH_WINDOWS);
      EXPECT_EQ(StartupKeysFixture::run_value(), L"\"" + copy.exe() + L"\" --tray");
      EXPECT_TRUE(start_with_windows_item(window).checked);
      menu_command(window, ID_TRAY_START_WITH_WINDOWS);
      EXPECT_EQ(StartupKeysFixture::run_value(), L"(none)");
    }
  }
}

// A console twin without its window program beside it cannot be started at sign-in: the
// value is not written, the user is told, and the item stays unchecked.
TEST(StartWithWindows, AWindowProgramThatIsNotThereIsRefused) {
  StartupKeysFixture keys;
  const CopyOnDisk copy;
  // Leaves only the console twin on disk, so the name derived from it leads to a file that does
  // not exist.
  std::filesystem::remove(copy.exe());
  MainWindowDriver window({}, {}, {}, false, copy.com());
  menu_command(window, ID_TRAY_START_WITH_WINDOWS);
  EXPECT_EQ(StartupKeysFixture::run_value(), L"(none)");
  // Only the start is compared, as the reason that follows is not fixed by this test.
  EXPECT_THAT(window.status_text(), ::testing::StartsWith("Could not make sonarel start with Windows: "));
  EXPECT_FALSE(start_with_windows_item(window).checked);
}

// The item is checked only while the Run value starts this copy's window program, however
// the path is written; a value of another copy or of the console twin is replaced when the
// user ticks the item.
TEST(StartWithWindows, TheItemIsCheckedOnlyWhenTheRunValueStartsThisCopy) {
  StartupKeysFixture keys;
  const CopyOnDisk copy;
  const std::wstring tools = copy.tools();
  std::wstring shouting = tools;
  for (wchar_t& c : shouting) c = static_cast<wchar_t>(towupper(c));
  // Set before the menu is opened, because a Run value of the expandable type is resolved against
  // the environment of this process. It is removed at the end of the test.
  SetEnvironmentVariableW(L"SONAREL_TEST_TOOLS", tools.c_str());
  MainWindowDriver window({}, {}, {}, false, copy.com());
  const struct {
    std::wstring value;
    DWORD type;
    bool checked;
  } cases[] = {
      {L"\"" + tools + L"\\sonarel\\sonarel.exe\" --tray", REG_SZ, true},
      {L"\"" + shouting + L"\\Sonarel\\SONAREL.EXE\" --tray", REG_SZ, true},
      {L"\"" + tools + L"\\other\\..\\sonarel\\.\\sonarel.exe\" --tray", REG_SZ, true},
      {L"\"%SONAREL_TEST_TOOLS%\\sonarel\\sonarel.exe\" --tray", REG_EXPAND_SZ, true},
      {L"\"" + tools + L"\\sonarel\\sonarel.com\" --tray", REG_SZ, false},
      {L"\"C:\\portable\\sonarel.exe\" --tray", REG_SZ, false},
      {L"\"" + tools + L"\\sonarel\\sonarel.exe.old\" --tray", REG_SZ, false},
      {L"", REG_SZ, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::to_utf8(c.value));
    // The size is in bytes and includes the terminating zero: a value of 10 characters is stored
    // as 22 bytes.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kTestStartupKeys.run, settings::kStartupValueName, c.type, c.value.c_str(),
                              static_cast<DWORD>((c.value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    EXPECT_EQ(start_with_windows_item(window).checked, c.checked);
    // The remaining values start something else: the console twin, a copy elsewhere, a file whose
    // name merely begins with the right path, or nothing. Ticking the item must replace such a
    // value, not remove it as it would for a checked item.
    if (c.checked) continue;
    menu_command(window, ID_TRAY_START_WITH_WINDOWS);
    EXPECT_EQ(StartupKeysFixture::run_value(), L"\"" + copy.exe() + L"\" --tray");
    EXPECT_TRUE(start_with_windows_item(window).checked);
  }
  // Written without quotes (a path without spaces).
  const std::wstring bare = copy.exe() + L" --tray";
  // An unquoted command is unambiguous only if its first space is the one before --tray. Whether
  // that holds depends on where the temporary folder lies, so the check is skipped when the path
  // itself contains a space.
  if (bare.find(L' ') == copy.exe().size()) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kTestStartupKeys.run, settings::kStartupValueName, REG_SZ, bare.c_str(),
                    static_cast<DWORD>((bare.size() + 1) * sizeof(wchar_t)));
    EXPECT_TRUE(start_with_windows_item(window).checked);
  }
  SetEnvironmentVariableW(L"SONAREL_TEST_TOOLS", nullptr);
}

}  // namespace
}  // namespace sonarel::ui::testing
