// Reads the sonarel main window from outside, as an accessibility tool would:
// the texts of its controls, the list's items and selection, the focused
// control and the process's other top-level windows. Prints one JSON object per
// line to standard output; with "watch" it keeps polling and prints a line each
// time something changed, until it is terminated. "version FILE" prints the
// version resource of FILE as Explorer's Details page reads it; "focus" the
// foreground window's focused control and the dialog's default button, which
// Enter presses (any program's window, such as the installer's). "jaws-window"
// keeps a hidden top-level window of JAWS's main window class (JFWUI2) until it is
// terminated: JAWS "runs". "front" keeps a visible window titled "Another program" in
// front: the program the user works in. "global-key" presses and releases Ctrl+Alt+F5 as
// keyboard input (X's own Ctrl+Alt+F5 is its switch to console 5, which never reaches Wine).
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

std::string quoted(const std::wstring& text) {
  std::string out = "\"";
  for (unsigned char c : utf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      wsprintfA(escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::wstring window_text(HWND window) {
  if (window == nullptr) return {};
  wchar_t buffer[2048] = {};
  GetWindowTextW(window, buffer, 2048);
  return buffer;
}

std::wstring class_name(HWND window) {
  wchar_t buffer[256] = {};
  GetClassNameW(window, buffer, 256);
  return buffer;
}

LRESULT ask(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, 1000, &result)) return -1;
  return static_cast<LRESULT>(result);
}

struct TopLevel {
  DWORD process;
  HWND main;
  std::vector<HWND> others;
};

BOOL CALLBACK collect(HWND window, LPARAM context) {
  auto* state = reinterpret_cast<TopLevel*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == state->process && window != state->main) state->others.push_back(window);
  return TRUE;
}

std::string describe() {
  HWND main = FindWindowW(L"sonarel_main", nullptr);
  if (main == nullptr) return "{\"window\":false}";
  std::string out = "{\"window\":true,\"title\":" + quoted(window_text(main));
  out += std::string(",\"visible\":") + (IsWindowVisible(main) ? "true" : "false");
  out += ",\"button\":" + quoted(window_text(GetDlgItem(main, 101)));
  out += ",\"status\":" + quoted(window_text(GetDlgItem(main, 102)));
  out += ",\"caption\":" + quoted(window_text(GetDlgItem(main, 103)));
  HWND list = GetDlgItem(main, 104);
  out += ",\"items\":[";
  LRESULT count = list ? ask(list, LB_GETCOUNT, 0, 0) : -1;
  for (LRESULT i = 0; i < count; ++i) {
    LRESULT length = ask(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    std::wstring item(length > 0 ? static_cast<size_t>(length) + 1 : 1, L'\0');
    if (length > 0) ask(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(wcslen(item.c_str()));
    out += (i ? "," : "") + quoted(item);
  }
  out += "],\"count\":" + std::to_string(count);
  out += ",\"selected\":" + std::to_string(list ? ask(list, LB_GETCURSEL, 0, 0) : -2);
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  DWORD process = 0;
  DWORD thread = GetWindowThreadProcessId(main, &process);
  int focus = -1;
  if (GetGUIThreadInfo(thread, &info) && info.hwndFocus != nullptr)
    focus = info.hwndFocus == main ? 0 : GetDlgCtrlID(info.hwndFocus);
  out += ",\"focus\":" + std::to_string(focus);
  out += std::string(",\"foreground\":") + (GetForegroundWindow() == main ? "true" : "false");
  TopLevel top{process, main, {}};
  EnumWindows(collect, reinterpret_cast<LPARAM>(&top));
  out += ",\"others\":[";
  for (size_t i = 0; i < top.others.size(); ++i) {
    out += (i ? ",{\"class\":" : "{\"class\":") + quoted(class_name(top.others[i]));
    out += ",\"title\":" + quoted(window_text(top.others[i]));
    // The About box's text lives in its edit control, read as a screen reader would.
    if (class_name(top.others[i]) == L"sonarel_about") {
      HWND edit = FindWindowExW(top.others[i], nullptr, L"EDIT", nullptr);
      LRESULT length = edit ? ask(edit, WM_GETTEXTLENGTH, 0, 0) : -1;
      std::wstring text(length > 0 ? static_cast<size_t>(length) + 1 : 1, L'\0');
      if (length > 0) ask(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
      text.resize(wcslen(text.c_str()));
      out += ",\"text\":" + quoted(text);
    }
    out += std::string(",\"visible\":") + (IsWindowVisible(top.others[i]) ? "true" : "false") + "}";
  }
  return out + "]}";
}

long long unix_milliseconds() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  ULARGE_INTEGER value;
  value.LowPart = now.dwLowDateTime;
  value.HighPart = now.dwHighDateTime;
  return static_cast<long long>(value.QuadPart / 10000ULL) - 11644473600000LL;
}

void write_line(const std::string& state) {
  std::string line = "{\"t\":" + std::to_string(unix_milliseconds()) + ",\"state\":" + state + "}\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// The fixed file version and the U.S. English strings of a version resource.
std::string describe_version(const wchar_t* file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
  if (size == 0) return "{\"version_resource\":false}";
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(file, 0, size, data.data())) return "{\"version_resource\":false}";
  std::string out = "{\"version_resource\":true";
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr) {
    out += ",\"fixed\":\"" + std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) +
           "." + std::to_string(LOWORD(fixed->dwFileVersionLS)) + "\"";
  }
  // The strings' block as Explorer finds it: the first language and code page of the
  // translation table (U.S. English in Unicode, 040904B0, when there is none).
  std::wstring block = L"040904B0";
  struct Translation {
    WORD language;
    WORD code_page;
  }* translations = nullptr;
  if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length) &&
      translations != nullptr && length >= sizeof(Translation)) {
    wchar_t text[9];
    swprintf(text, 9, L"%04X%04X", translations->language, translations->code_page);
    block = text;
  }
  for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"LegalCopyright",
                              L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
    wchar_t* value = nullptr;
    const std::wstring path = L"\\StringFileInfo\\" + block + L"\\" + name;
    if (VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) && value != nullptr) {
      out += ",\"" + utf8(name) + "\":" + quoted(value);
    }
  }
  return out + "}";
}

// The focused control of the foreground window and the button Enter presses there: the
// focused push button, else the dialog's default (DM_GETDEFID of the top-level dialog).
std::string describe_focus() {
  const HWND foreground = GetForegroundWindow();
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  HWND focus = nullptr;
  if (foreground != nullptr && GetGUIThreadInfo(GetWindowThreadProcessId(foreground, nullptr), &info))
    focus = info.hwndFocus;
  std::string out = "{\"title\":" + quoted(foreground ? window_text(foreground) : L"");
  out += ",\"class\":" + quoted(focus ? class_name(focus) : L"");
  out += ",\"text\":" + quoted(focus ? window_text(focus) : L"");
  std::wstring enter;
  const LONG_PTR style = focus ? GetWindowLongPtrW(focus, GWL_STYLE) : 0;
  const LONG_PTR kind = style & BS_TYPEMASK;
  if (focus && class_name(focus) == L"Button" && (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON)) {
    enter = window_text(focus);
  } else if (foreground != nullptr) {
    const LRESULT id = SendMessageW(foreground, DM_GETDEFID, 0, 0);
    if (HIWORD(id) == DC_HASDEFID) enter = window_text(GetDlgItem(foreground, LOWORD(id)));
  }
  return out + ",\"enter\":" + quoted(enter) + "}";
}

}  // namespace

// A window of the given class that stays until the process is terminated; shown and
// brought to the front when asked.
int keep_window(const wchar_t* class_name, const wchar_t* title, bool in_front) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = class_name;
  window_class.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(0, class_name, title, WS_OVERLAPPEDWINDOW, 500, 400, 400, 250, nullptr, nullptr,
                                window_class.hInstance, nullptr);
  if (window == nullptr) return 1;
  if (in_front) {
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
  }
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

// Ctrl+Alt+F5 down and up, in the order a user's fingers give them.
int press_global_key() {
  const WORD keys[] = {VK_CONTROL, VK_MENU, VK_F5};
  INPUT inputs[6] = {};
  for (int i = 0; i < 3; ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = keys[i];
    inputs[5 - i].type = INPUT_KEYBOARD;
    inputs[5 - i].ki.wVk = keys[i];
    inputs[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
  }
  return SendInput(6, inputs, sizeof(INPUT)) == 6 ? 0 : 1;
}

// A menu item of the notification-area icon chosen, as the menu sends it to the window.
int choose_menu_item(const wchar_t* id) {
  HWND window = FindWindowW(L"sonarel_main", nullptr);
  if (window == nullptr) return 1;
  return PostMessageW(window, WM_COMMAND, MAKEWPARAM(static_cast<int>(std::wcstol(id, nullptr, 10)), 0), 0) ? 0 : 1;
}

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 && std::wstring(argv[1]) == L"global-key") return press_global_key();
  if (argc > 2 && std::wstring(argv[1]) == L"menu-item") return choose_menu_item(argv[2]);
  if (argc > 1 && std::wstring(argv[1]) == L"jaws-window") return keep_window(L"JFWUI2", L"JAWS", false);
  if (argc > 1 && std::wstring(argv[1]) == L"front") return keep_window(L"sonarel_test_front", L"Another program", true);
  if (argc > 2 && std::wstring(argv[1]) == L"version") {
    const std::string line = describe_version(argv[2]) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    return 0;
  }
  if (argc > 1 && std::wstring(argv[1]) == L"focus") {
    const std::string line = describe_focus() + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    return 0;
  }
  bool watch = argc > 1 && std::wstring(argv[1]) == L"watch";
  std::string last;
  do {
    std::string state = describe();
    if (state != last) {
      write_line(state);
      last = state;
    }
    if (watch) Sleep(50);
  } while (watch);
  return 0;
}
