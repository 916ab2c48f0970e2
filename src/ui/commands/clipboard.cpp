/*
 * Copies text to the clipboard and speaks the outcome. The UTF-8 text becomes UTF-16 in a movable
 * global block, which passes to the clipboard under a scope that closes it on each return path. A
 * failed step gives false, and the caller turns that into one spoken message.
 */
#include "ui/commands/clipboard.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/windows/unique_handle.h"
#include "platform/windows/utf16.h"
#include "speech/announcer.h"
#include "ui/window/app_state.h"

namespace sonarel::ui {
namespace {

// Closes the clipboard when it goes out of scope.
class OpenClipboardScope {
 public:
  explicit OpenClipboardScope(HWND owner) noexcept : open_(OpenClipboard(owner) != FALSE) {}
  // Closes only what this object opened; after a failed open there is nothing to close.
  ~OpenClipboardScope() {
    if (open_) CloseClipboard();
  }
  // A copy would close the clipboard a second time.
  OpenClipboardScope(const OpenClipboardScope&) = delete;
  OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
  explicit operator bool() const noexcept { return open_; }

 private:
  bool open_;
};

bool put_on_clipboard(const std::wstring& text) {
  const AppState* state = peek_app_state();
  OpenClipboardScope clipboard(state != nullptr ? state->main_window : nullptr);
  if (!clipboard) return false;
  EmptyClipboard();
  // The extra character is the terminating null CF_UNICODETEXT requires: "abc" takes 4 units, 8
  // bytes.
  const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
  platform::UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, bytes));
  if (!memory) return false;
  void* target = GlobalLock(memory.get());
  if (target == nullptr) return false;
  std::memcpy(target, text.c_str(), bytes);
  GlobalUnlock(memory.get());
  if (SetClipboardData(CF_UNICODETEXT, memory.get()) == nullptr) return false;
  memory.release();  // the clipboard owns it now
  return true;
}

}  // namespace

void copy_to_clipboard(std::string_view text) {
  if (!put_on_clipboard(platform::to_utf16(text))) {
    speech::announce("Could not open the clipboard");
    return;
  }
  std::string message = "Copied ";
  message += text;
  speech::announce(message);
}

}  // namespace sonarel::ui
