#include "ui/window/main_window.h"

#include <ole2.h>
#include <shellapi.h>

#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "listening/program_environment.h"
#include "platform/windows/utf16.h"
#include "recognition/outcome.h"
#include "speech/announcer.h"
#include "ui/window/app_state.h"
#include "ui/tray/global_keys.h"
#include "ui/commands/history_commands.h"
#include "ui/commands/history_context_menu.h"
#include "ui/window/history_list.h"
#include "ui/window/history_saving.h"
#include "ui/window/layout.h"
#include "ui/window/listening_controller.h"
#include "ui/window/message_font.h"
#include "ui/tray/notification_icon.h"
#include "ui/window/program_icon.h"
#include "ui/window/single_window.h"
#include "ui/window/state_work.h"
#include "ui/tray/tray_menu.h"

namespace sonarel::ui {
namespace {

constexpr wchar_t kMainTitle[] = L"sonarel";

// Sent to every top-level window when Explorer (re)starts: the notification-area icon has
// to be added again.
UINT taskbar_created_message() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

// The control that had the focus when the window was last deactivated, restored on
// activation; kept in the window's own user data, so it goes with the window.
HWND saved_focus(HWND window) { return reinterpret_cast<HWND>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

void save_focus(HWND window, HWND focus) {
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(focus));
}

struct ControlDefinition {
  const wchar_t* window_class;
  const wchar_t* text;
  int id;
  DWORD style;
  DWORD ex_style;
};

constexpr ControlDefinition kControls[] = {
    {L"BUTTON", L"Recognise", ID_RECOGNISE, WS_TABSTOP | BS_PUSHBUTTON, 0},
    {L"STATIC", L"Press F5 or the Recognise button to listen.", ID_STATUS, SS_NOPREFIX, 0},
    {L"STATIC", L"History", ID_HISTORY_LABEL, SS_LEFT, 0},
    {L"LISTBOX", L"", ID_HISTORY_LIST, WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY,
     WS_EX_CLIENTEDGE},
};

HWND create_control(HWND parent, HINSTANCE instance, const ControlDefinition& control) {
  return CreateWindowExW(control.ex_style, control.window_class, control.text, WS_CHILD | WS_VISIBLE | control.style,
                         0, 0, 10, 10, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance, nullptr);
}

void on_activate(HWND window, WPARAM wparam) {
  if (LOWORD(wparam) == WA_INACTIVE) {
    save_focus(window, GetFocus());
    return;
  }
  const auto give_focus = [window](const AppState* state) {
    if (HWND focus = saved_focus(window); focus != nullptr) {
      SetFocus(focus);
    } else if (state != nullptr) {
      SetFocus(state->recognise_button);
    }
  };
  const StateWorkTaken taken = with_app_state([give_focus](AppState& state) {
    // Songs that a console run or another sonarel saved meanwhile.
    refresh_history(state);
    give_focus(&state);
  });
  if (taken == StateWorkTaken::no_state) give_focus(nullptr);
}

void on_close(HWND window) {
  // Listening ends without any text: the window is going.
  with_app_state([](AppState& state) { end_runs_quietly(state); });
  DestroyWindow(window);
}

// A file dropped on the window is recognised; of several, the first.
void on_drop_files(HDROP drop) {
  std::wstring path;
  if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
    path.resize(DragQueryFileW(drop, 0, nullptr, 0) + 1);
    path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
  }
  DragFinish(drop);
  if (path.empty()) return;
  with_app_state([file = platform::to_utf8(path)](AppState& state) { start_file_recognition(state, file); });
}

// A second start of sonarel asks for something. The request is copied and acted on once
// the sender's SendMessage has returned (WM_WINDOW_REQUEST): nothing starts inside another
// process's call. FALSE tells the sender that the window cannot take it.
LRESULT on_copy_data(HWND window, const COPYDATASTRUCT* data) {
  auto request = window_request_of(data);
  if (!request || !app_state_filled()) return FALSE;
  auto owned = std::make_unique<app::WindowRequest>(std::move(*request));
  if (!PostMessageW(window, WM_WINDOW_REQUEST, 0, reinterpret_cast<LPARAM>(owned.get()))) return FALSE;
  (void)owned.release();  // the posted message owns it now
  return TRUE;
}

// What a second start asked for: the window, and maybe a file recognised.
void on_window_request(HWND window, std::unique_ptr<app::WindowRequest> request) {
  if (!request) return;
  show_main_window(window);
  if (request->kind != app::WindowRequest::Kind::recognise_file) return;
  with_app_state([file = std::move(request->file)](AppState& state) { start_file_recognition(state, file); });
}

void on_command(HWND window, WPARAM wparam) {
  const int id = LOWORD(wparam);
  const int notification = HIWORD(wparam);
  if (run_tray_command(window, id)) return;
  if (id == ID_RECOGNISE && notification == BN_CLICKED) {
    with_app_state([](AppState& state) { toggle_listening(state, audio::SoundSource::microphone); });
  } else if (id == ID_HISTORY_LIST && notification == LBN_DBLCLK) {
    run_history_command(CMD_OPEN);
  }
}

// Songs still on their way to the disk are written before the process ends.
constexpr std::chrono::milliseconds kHistoryFinishLimit{10000};

void on_destroy(HWND window) {
  // Held further up, this waits for the end of the message loop.
  with_app_state([](AppState& state) {
    finish_history_saving(state, kHistoryFinishLimit);
    DeleteObject(state.font);
    state.notification_icon.remove();
  });
  unregister_global_keys(window);
  PostQuitMessage(0);
}

// The global keys act like F5 and Shift+F5 without bringing the window forward.
void on_hotkey(WPARAM id) {
  if (const auto source = global_key_source(id)) {
    with_app_state(
        [source = *source](AppState& state) { toggle_listening(state, source, speech::RunTrigger::global_key); });
  }
}

// Events of the notification-area icon, in the version 4 layout.
void on_notification_icon(HWND window, WPARAM wparam, LPARAM lparam) {
  switch (LOWORD(lparam)) {
    case WM_CONTEXTMENU:  // the context-menu key, Shift+F10 or a right click
      show_tray_menu(window, POINT{static_cast<short>(LOWORD(wparam)), static_cast<short>(HIWORD(wparam))});
      break;
    case NIN_SELECT:  // a left click
    case NIN_KEYSELECT:  // Enter or Space on the icon
      show_main_window(window);
      break;
    default:
      break;
  }
}

}  // namespace

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      on_destroy(window);
      return 0;
    case WM_SIZE:
      with_app_state([](AppState& state) { layout_main_window(state); });
      return 0;
    case WM_ACTIVATE:
      on_activate(window, wparam);
      return 0;
    case WM_CLOSE:
      on_close(window);
      return 0;
    case WM_CONTEXTMENU:
      show_history_context_menu(lparam);
      return 0;
    case WM_COMMAND:
      on_command(window, wparam);
      return 0;
    case WM_HOTKEY:
      on_hotkey(wparam);
      return 0;
    case WM_NOTIFICATION_ICON:
      on_notification_icon(window, wparam, lparam);
      return 0;
    case WM_DROPFILES:
      on_drop_files(reinterpret_cast<HDROP>(wparam));
      return 0;
    case WM_COPYDATA:
      return on_copy_data(window, reinterpret_cast<const COPYDATASTRUCT*>(lparam));
    case WM_POWERBROADCAST:
      // A run expects no sound while the system sleeps, and opens its capture again after.
      // Every resume brings PBT_APMRESUMEAUTOMATIC; one the user woke adds
      // PBT_APMRESUMESUSPEND, which needs no second opening.
      if (wparam == PBT_APMSUSPEND) listening::program_system_sleep()->suspending();
      if (wparam == PBT_APMRESUMEAUTOMATIC) listening::program_system_sleep()->resumed();
      return TRUE;
    case WM_WINDOW_REQUEST:
      on_window_request(window, std::unique_ptr<app::WindowRequest>(reinterpret_cast<app::WindowRequest*>(lparam)));
      return 0;
    case WM_RUN_STATE_WORK:
      run_waiting_state_work();
      return 0;
    // The worker's payloads go with the work: one that waits for the state is kept, not freed.
    case listening::WM_LISTEN_STATUS: {
      std::unique_ptr<listening::RunStatus> status(reinterpret_cast<listening::RunStatus*>(lparam));
      if (!status) return 0;
      with_app_state([generation = wparam, status = std::move(status)](AppState& state) {
        on_listen_status(state, generation, *status);
      });
      return 0;
    }
    case listening::WM_LISTEN_SONG: {
      std::unique_ptr<history::Track> track(reinterpret_cast<history::Track*>(lparam));
      if (!track) return 0;
      with_app_state([generation = wparam, track = std::move(track)](AppState& state) {
        on_listen_song(state, generation, *track);
      });
      return 0;
    }
    case WM_HISTORY_DONE: {
      std::unique_ptr<HistoryJobResult> result(reinterpret_cast<HistoryJobResult*>(lparam));
      if (!result) return 0;
      with_app_state([result = std::move(result)](AppState& state) mutable {
        on_history_job_done(state, std::move(result));
      });
      return 0;
    }
    case listening::WM_LISTEN_RESULT: {
      std::unique_ptr<recognition::RecognitionOutcome> outcome(
          reinterpret_cast<recognition::RecognitionOutcome*>(lparam));
      if (!outcome) return 0;
      with_app_state([generation = wparam, outcome = std::move(outcome)](AppState& state) {
        on_listen_result(state, generation, *outcome);
      });
      return 0;
    }
    default:
      if (message == taskbar_created_message()) {
        with_app_state([](AppState& state) { state.notification_icon.add(); });
        return 0;
      }
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

HWND start_main_window(MainWindowServices services) {
  OleInitialize(nullptr);

  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = main_window_proc;
  window_class.hInstance = instance;
  window_class.hIcon = load_program_icon(instance, SM_CXICON, SM_CYICON);
  window_class.hIconSm = load_program_icon(instance, SM_CXSMICON, SM_CYSMICON);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  window_class.lpszClassName = kMainWindowClass;
  RegisterClassExW(&window_class);

  HWND main_window = CreateWindowExW(WS_EX_CONTROLPARENT, kMainWindowClass, kMainTitle, WS_OVERLAPPEDWINDOW,
                                     CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, nullptr);
  const UINT dpi = GetDpiForWindow(main_window);
  SetWindowPos(main_window, nullptr, 0, 0, scaled(560, dpi), scaled(460, dpi), SWP_NOZORDER | SWP_NOMOVE);

  HWND controls[std::size(kControls)];
  for (std::size_t i = 0; i < std::size(kControls); ++i)
    controls[i] = create_control(main_window, instance, kControls[i]);

  HFONT font = choose_message_font();
  for (HWND control : controls) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);

  AppState filled;
  filled.history = services.open_history();
  filled.start_worker = std::move(services.start_worker);
  filled.start_file_worker = std::move(services.start_file_worker);
  filled.start_keep_worker = std::move(services.start_keep_worker);
  filled.choose_export_file = std::move(services.choose_export_file);
  filled.play_cue = std::move(services.play_cue);
  filled.sound_cues = services.read_sound_cues ? services.read_sound_cues() : true;
  filled.store_sound_cues = std::move(services.store_sound_cues);
  filled.startup_keys = services.startup_keys;
  filled.settings_place = services.settings_place;
  filled.list_devices = std::move(services.list_devices);
  filled.use_devices = std::move(services.use_devices);
  filled.window_program = settings::window_program_of(services.running_executable);
  filled.main_window = main_window;
  filled.recognise_button = controls[0];
  filled.status_label = controls[1];
  filled.history_label = controls[2];
  filled.history_list = controls[3];
  filled.font = font;
  filled.notification_icon = NotificationIcon(main_window, window_class.hIconSm, std::move(services.notify_icon));
  fill_app_state(std::move(filled));

  if (AppStateAccess state; state) {
    refill_history_list(*state);
    layout_main_window(*state);
  }
  DragAcceptFiles(main_window, TRUE);
  if (!services.start_in_tray) ShowWindow(main_window, SW_SHOW);
  speech::create_announcer(main_window, controls[1]);
  SetFocus(controls[0]);
  if (AppStateAccess state; state) announce_history_notices(*state);

  if (const std::string unavailable = register_global_keys(main_window); !unavailable.empty())
    speech::announce(unavailable);
  // An elevated sonarel still hears Explorer's restart.
  ChangeWindowMessageFilterEx(main_window, taskbar_created_message(), MSGFLT_ALLOW, nullptr);
  if (AppStateAccess state; state) state->notification_icon.add();
  return main_window;
}

}  // namespace sonarel::ui
