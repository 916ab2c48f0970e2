/*
 * Runs a test's steps from inside the message loop, one for each message that a hidden window
 * posts to itself. When none is left, that window posts the quit message and the loop returns to
 * run_steps. Calls posted from a step go through the same window, whose handle is kept per thread
 * and is set only while run_steps is active.
 */
#include "message_script.h"

#include <memory>
#include <string>
#include <utility>

#include "main_window_harness.h"
#include "ui/window/message_loop.h"

namespace sonarel::ui::testing {
namespace {

constexpr UINT kStepMessage = WM_APP + 77;
constexpr UINT kCallMessage = WM_APP + 78;
constexpr wchar_t kProbeClass[] = L"sonarel_test_steps";

struct Script {
  std::vector<Step> steps;
  std::size_t next = 0;
};

HWND& probe_window() {
  thread_local HWND probe = nullptr;
  return probe;
}

LRESULT CALLBACK probe_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kCallMessage) {
    // Takes ownership before the call, so the function is freed even if it throws.
    std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()>*>(lparam));
    (*call)();
    return 0;
  }
  if (message != kStepMessage) return DefWindowProcW(window, message, wparam, lparam);
  auto* script = reinterpret_cast<Script*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (script->next < script->steps.size()) {
    // Steps may post keys; the next step is posted behind them.
    script->steps[script->next++]();
    // Posted only once the step has returned. A step that opened a message box directly would hold
    // up the script, which is why post_call exists.
    PostMessageW(window, kStepMessage, 0, 0);
  } else {
    PostQuitMessage(0);
  }
  return 0;
}

}  // namespace

void run_steps(std::vector<Step> steps) {
  WNDCLASSW probe_class{};
  probe_class.lpfnWndProc = probe_proc;
  probe_class.hInstance = GetModuleHandleW(nullptr);
  probe_class.lpszClassName = kProbeClass;
  // Fails from the second run on, which does no harm: the class is still registered.
  RegisterClassW(&probe_class);
  HWND probe = CreateWindowExW(0, kProbeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  probe_window() = probe;
  Script script{std::move(steps), 0};
  // The script lives on this stack frame, which outlasts the loop and the window.
  SetWindowLongPtrW(probe, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&script));
  PostMessageW(probe, kStepMessage, 0, 0);
  run_message_loop();
  DestroyWindow(probe);
  probe_window() = nullptr;
  set_modifiers(false, false);
  // What the steps set going in the background (the history's saves) settles before the
  // test looks.
  MainWindowDriver::pump();
}

void post_call(std::function<void()> call) {
  auto* owned = new std::function<void()>(std::move(call));
  // If posting fails, nobody receives the pointer and it must be freed here.
  if (!PostMessageW(probe_window(), kCallMessage, 0, reinterpret_cast<LPARAM>(owned))) delete owned;
}

void set_modifiers(bool control, bool shift) {
  BYTE keys[256]{};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = control ? 0x80 : 0;
  keys[VK_LCONTROL] = control ? 0x80 : 0;
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  keys[VK_LSHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(keys);
}

void post_key(HWND window, WPARAM key, bool control, bool shift) {
  // Stays in force until the next change, so two keys with different modifiers need separate
  // steps.
  set_modifiers(control, shift);
  PostMessageW(window, WM_KEYDOWN, key, 1);
  PostMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

HWND open_popup_menu() {
  struct Search {
    HWND found = nullptr;
  } search;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM parameter) -> BOOL {
        wchar_t name[32]{};
        GetClassNameW(window, name, 32);
        if (std::wstring(name) == L"#32768" && IsWindowVisible(window)) {
          reinterpret_cast<Search*>(parameter)->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring window_text(HWND window) {
  // One extra character for the terminator GetWindowTextW writes; the resize then cuts it off.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace sonarel::ui::testing
