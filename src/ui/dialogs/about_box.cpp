#include "ui/dialogs/about_box.h"

#include <algorithm>
#include <string>

#include "platform/windows/unique_handle.h"
#include "platform/windows/utf16.h"
#include "ui/dialogs/about_text.h"
#include "ui/window/layout.h"
#include "ui/window/message_font.h"

namespace sonarel::ui {
namespace {

constexpr wchar_t kAboutClass[] = L"sonarel_about";
constexpr int kCloseButtonId = 1;

void register_about_class(HINSTANCE instance) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = about_window_proc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  window_class.lpszClassName = kAboutClass;
  RegisterClassW(&window_class);  // fails harmlessly when already registered
}

HWND create_child(HWND parent, const wchar_t* class_name, const wchar_t* text, int id, DWORD style,
                  DWORD ex_style, HINSTANCE instance) {
  return CreateWindowExW(ex_style, class_name, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

// Every way of closing ends here. The owner is enabled before the box goes: when the
// active window is destroyed, Windows activates another window, and a disabled owner cannot
// be it, so the activation would go to another program.
void close_box(AboutState& about) {
  if (about.about_window == nullptr) return;
  if (about.owner != nullptr) EnableWindow(about.owner, TRUE);
  DestroyWindow(about.about_window);
}

bool belongs_to_box(HWND window, HWND about_window) {
  return window != nullptr && (window == about_window || IsChild(about_window, window));
}

// The box's own keys; true when the message was used up here.
bool handle_box_key(const MSG& msg, AboutState& about) {
  if (msg.message == WM_CHAR && (msg.wParam == 9 || msg.wParam == 13 || msg.wParam == 27)) return true;
  if (msg.message != WM_KEYDOWN) return false;
  switch (msg.wParam) {
    case VK_TAB:
      // Two stops only, so Shift+Tab and Tab both move to the other one.
      SetFocus(GetFocus() == about.text_field ? about.close_button : about.text_field);
      return true;
    case VK_RETURN:
      if (msg.hwnd != about.close_button) return false;
      close_box(about);
      return true;
    case VK_ESCAPE:
      close_box(about);
      return true;
    default:
      return false;
  }
}

void run_modal_loop(AboutState& about) {
  MSG msg{};
  while (about.open) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // Hand the quit on to the main loop, and take the box down with the loop so that
      // its font is not deleted under it and the owner is enabled again.
      PostQuitMessage(static_cast<int>(msg.wParam));
      close_box(about);
      break;
    }
    if (!belongs_to_box(msg.hwnd, about.about_window) || !handle_box_key(msg, about)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

}  // namespace

AboutState& about_state() {
  thread_local AboutState state;
  return state;
}

void layout_about_box(HWND about_window) {
  const AboutState& about = about_state();
  RECT client{};
  GetClientRect(about_window, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  const UINT dpi = GetDpiForWindow(about_window);
  const int m = scaled(10, dpi);
  MoveWindow(GetWindow(about_window, GW_CHILD), m, m, width - 2 * m, scaled(20, dpi), TRUE);
  const int text_height = std::max(scaled(40, dpi), height - scaled(24, dpi) - scaled(30, dpi) - 3 * m);
  MoveWindow(about.text_field, m, m + scaled(24, dpi), width - 2 * m, text_height, TRUE);
  MoveWindow(about.close_button, width - m - scaled(100, dpi), height - m - scaled(30, dpi), scaled(100, dpi),
             scaled(30, dpi), TRUE);
}

LRESULT CALLBACK about_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  AboutState& about = about_state();
  switch (message) {
    case WM_DESTROY:
      // Already enabled when the box was closed by one of its ways; this covers the rest.
      if (about.owner != nullptr) EnableWindow(about.owner, TRUE);
      about.about_window = nullptr;
      about.text_field = nullptr;
      about.close_button = nullptr;
      about.open = false;
      return 0;
    case WM_SIZE:
      if (about.text_field != nullptr) layout_about_box(window);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != 0) {
        SetFocus(about.saved_focus);
      } else if (HWND focus = GetFocus()) {
        about.saved_focus = focus;
      }
      return 0;
    case WM_CLOSE:
      close_box(about);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wparam) == kCloseButtonId) {
        close_box(about);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void show_about_box(HWND owner, std::string_view history_file) {
  AboutState& about = about_state();
  if (about.open) return;
  about.open = true;

  const HINSTANCE instance = GetModuleHandleW(nullptr);
  register_about_class(instance);
  const UINT dpi = owner != nullptr ? GetDpiForWindow(owner) : 96;
  const HWND window = CreateWindowExW(0, kAboutClass, L"About sonarel", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                      CW_USEDEFAULT, scaled(520, dpi), scaled(440, dpi), owner, nullptr,
                                      instance, nullptr);
  if (window == nullptr) {
    about.open = false;
    return;
  }

  const std::wstring text = platform::to_utf16(with_crlf_line_breaks(about_text(history_file)));
  const HWND caption = create_child(window, L"STATIC", L"About", 0, 0, 0, instance);
  const HWND text_field =
      create_child(window, L"EDIT", text.c_str(), 0,
                   ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, instance);
  const HWND close_button = create_child(window, L"BUTTON", L"Close", kCloseButtonId, WS_TABSTOP, 0, instance);
  // A fresh font for each opening, deleted once the box has gone.
  platform::UniqueFont font(choose_message_font());
  for (HWND control : {caption, text_field, close_button})
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);

  about.about_window = window;
  about.text_field = text_field;
  about.close_button = close_button;
  about.owner = owner;
  about.saved_focus = text_field;
  layout_about_box(window);

  const HWND focus_before = GetFocus();
  if (owner != nullptr) EnableWindow(owner, FALSE);
  ShowWindow(window, SW_SHOW);
  SetFocus(text_field);
  SendMessageW(text_field, EM_SETSEL, 0, 0);

  run_modal_loop(about);

  font.reset();
  if (owner != nullptr) SetActiveWindow(owner);
  if (focus_before != nullptr) SetFocus(focus_before);
}

}  // namespace sonarel::ui
