#include "speech/announcer.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/unique_handle.h"
#include "platform/windows/utf16.h"
#include "speech/announcer_provider.h"
#include "speech/jaws_api.h"
#include "speech/speech_router.h"
#include "speech/uia_functions.h"

namespace sonarel::speech {
namespace {

constexpr wchar_t kAnnouncerClass[] = L"SonarelAnnouncer";
constexpr wchar_t kAnnouncerTitle[] = L"sonarel announcements";
constexpr wchar_t kActivityId[] = L"sonarel";
constexpr UINT_PTR ANNOUNCE_TIMER_ID = 1;
constexpr UINT ANNOUNCE_DELAY_MS = 300;

// The process's one announcer. Written on the UI thread; UI Automation's own threads
// also read the provider, hence the atomic.
struct Announcer {
  HWND main_window = nullptr;
  HWND status_line = nullptr;
  std::atomic<AnnouncerProvider*> provider{nullptr};
  // Texts waiting for the running batch timer, in the order they were announced.
  std::vector<std::string> pending;
};

Announcer& announcer() {
  static Announcer value;
  return value;
}

void write_debug_line(std::string_view line) {
  OutputDebugStringW((platform::to_utf16(line) + L"\n").c_str());
}

platform::UniqueBstr make_bstr(std::wstring_view text) {
  return platform::UniqueBstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

void deliver_pending(HWND window) {
  KillTimer(window, ANNOUNCE_TIMER_ID);
  std::vector<std::string> batch = std::exchange(announcer().pending, {});
  AnnouncerProvider* provider = announcer().provider.load();
  const UiaFunctions& uia = uia_functions();
  if (provider == nullptr || uia.raise_notification_event == nullptr) return;
  const platform::UniqueBstr activity = make_bstr(kActivityId);
  for (const std::string& text : batch) {
    const platform::UniqueBstr display = make_bstr(platform::to_utf16(text));
    uia.raise_notification_event(provider, NotificationKind_ActionCompleted,
                                 NotificationProcessing_ImportantAll, display.get(), activity.get());
  }
}

SpeechRouter& router();

void disconnect(HWND window) {
  // JAWS's object goes while COM is still there.
  router().forget_jaws();
  AnnouncerProvider* provider = announcer().provider.exchange(nullptr);
  const UiaFunctions& uia = uia_functions();
  if (uia.return_raw_element_provider != nullptr) uia.return_raw_element_provider(window, 0, 0, nullptr);
  // The batch timer dies with the window; its texts are never spoken.
  announcer().pending.clear();
  if (provider == nullptr) return;
  provider->forget_window();
  if (uia.disconnect_provider != nullptr) uia.disconnect_provider(provider);
  provider->Release();
}

LRESULT CALLBACK announcer_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER:
      if (wparam != ANNOUNCE_TIMER_ID) break;
      deliver_pending(window);
      return 0;
    case WM_GETOBJECT:
      if (static_cast<LONG>(lparam) == UiaRootObjectId) {
        AnnouncerProvider* provider = announcer().provider.load();
        const UiaFunctions& uia = uia_functions();
        if (provider != nullptr && uia.return_raw_element_provider != nullptr)
          return uia.return_raw_element_provider(window, wparam, lparam, provider);
      }
      break;
    case WM_DESTROY:
      disconnect(window);
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Raises the text as a notification, batched: texts within the delay go out together, in
// order. A line in the debugger output says that the channel was taken, listeners or not.
void notify(std::string_view text) {
  write_debug_line("sonarel: UI Automation notification: " + std::string(text));
  Announcer& state = announcer();
  AnnouncerProvider* provider = state.provider.load();
  if (provider == nullptr) return;
  const UiaFunctions& uia = uia_functions();
  if (uia.clients_are_listening == nullptr || !uia.clients_are_listening()) return;

  std::vector<std::string>& pending = state.pending;
  const bool starts_batch = pending.empty();
  pending.emplace_back(text);
  if (!starts_batch) return;  // the batch timer is already running
  HWND window = provider->window();
  NotifyWinEvent(EVENT_OBJECT_SHOW, window, OBJID_WINDOW, CHILDID_SELF);
  SetTimer(window, ANNOUNCE_TIMER_ID, ANNOUNCE_DELAY_MS, nullptr);
}

SpeechRouter& router() {
  static WindowsJaws jaws;
  static SpeechRouter value(jaws, notify, write_debug_line);
  return value;
}

}  // namespace

void create_announcer(HWND main_window, HWND status_label) {
  announcer().main_window = main_window;
  announcer().status_line = status_label;
  uia_functions();  // resolved here, on the UI thread, before any provider exists

  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = announcer_window_proc;
  window_class.hInstance = instance;
  window_class.lpszClassName = kAnnouncerClass;
  RegisterClassW(&window_class);

  // 1 × 1 rather than 0 × 0: notifications raised for an element without area are not
  // delivered. Transparent, so it takes no visible room and no clicks.
  HWND window = CreateWindowExW(WS_EX_TRANSPARENT, kAnnouncerClass, kAnnouncerTitle,
                                WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, main_window, nullptr,
                                instance, nullptr);
  if (window == nullptr) return;
  AnnouncerProvider* previous = announcer().provider.exchange(new AnnouncerProvider(window));
  if (previous != nullptr) previous->Release();
}

bool main_window_in_front() {
  HWND foreground = GetForegroundWindow();
  return foreground != nullptr && announcer().main_window != nullptr &&
         GetAncestor(foreground, GA_ROOTOWNER) == announcer().main_window;
}

Channel announce(std::string_view text, Announcement what) {
  Announcer& state = announcer();
  if (state.status_line != nullptr) SetWindowTextW(state.status_line, platform::to_utf16(text).c_str());
  return router().say(text, what, main_window_in_front());
}

}  // namespace sonarel::speech
