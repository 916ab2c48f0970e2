// The announcer with UI Automation functions of the test's own: Wine reports no
// listening clients and has no notification event, so the fakes stand in for both.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/windows/utf16.h"
#include "speech/announcer.h"
#include "speech/announcer_provider.h"
#include "speech/uia_functions.h"

namespace sonarel::speech {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the announcer in a real pair of windows while every UI Automation call lands in fakes that
// record it. The fixture swaps the function table first, then makes the windows; a test calls
// create(), announces texts, and pumps messages until the batch timer has delivered them. What the
// fakes saw collects in one global record, which SetUp resets, so order within a test can be
// checked. Other tests talk to the provider directly, checking its properties, its interfaces and
// its reference count, also after its window is gone.
struct Notification {
  IRawElementProviderSimple* provider;
  int kind;
  int processing;
  std::string text;
  std::string activity;
};

// What the fake UI Automation saw, in order.
struct FakeUia {
  // What fake_clients_are_listening answers; false after SetUp, so a test that expects
  // notifications must set it before announcing.
  bool clients_listening = false;
  std::vector<Notification> notifications;
  // Return and disconnect calls share this one list, so their order relative to each other can be
  // checked.
  std::vector<std::string> events;
  IRawElementProviderSimple* returned_provider = nullptr;  // one reference held
  HWND host_window = nullptr;
  // Starts as a non-null marker, never a real handle: it becomes null only if a disconnect ran and
  // the provider reported no window at that moment.
  HWND window_at_disconnect = reinterpret_cast<HWND>(1);
};
// Global because the replaced functions are plain function pointers, which cannot carry a fixture
// with them.
FakeUia fake;

// Takes the length from the BSTR itself, so a null character inside the text would not cut it
// short.
std::string text_of(BSTR text) { return platform::to_utf8(std::wstring(text, SysStringLen(text))); }

BOOL WINAPI fake_clients_are_listening() { return fake.clients_listening ? TRUE : FALSE; }

// The texts are copied, so they stay readable whatever the caller does with its strings. The
// provider is stored without a reference and serves only for comparing addresses.
HRESULT WINAPI fake_raise(IRawElementProviderSimple* provider, int kind, int processing, BSTR text, BSTR activity) {
  fake.notifications.push_back({provider, kind, processing, text_of(text), text_of(activity)});
  return S_OK;
}

// Lets a test tell that a message's result came from the fake return function and not from
// ordinary window handling.
constexpr LRESULT kReturnedResult = 4242;

LRESULT WINAPI fake_return_raw(HWND, WPARAM wparam, LPARAM lparam, IRawElementProviderSimple* provider) {
  // The cast to a signed 32-bit LONG makes the root object id read as -25, so WM_GETOBJECT with
  // wparam 7 is written as "return 7 -25 provider".
  fake.events.push_back("return " + std::to_string(wparam) + " " + std::to_string(static_cast<LONG>(lparam)) +
                        (provider != nullptr ? " provider" : " none"));
  if (provider != nullptr) {
    // The new reference is taken before the old one is released: when the same provider comes
    // back, the count cannot touch zero in between. A call without a provider leaves the held one
    // alone.
    provider->AddRef();
    if (fake.returned_provider != nullptr) fake.returned_provider->Release();
    fake.returned_provider = provider;
  }
  return kReturnedResult;
}

// An address to compare with only; it points at no object and must not be called or released.
IRawElementProviderSimple* const kHostSentinel = reinterpret_cast<IRawElementProviderSimple*>(0x1234);

HRESULT WINAPI fake_host(HWND window, IRawElementProviderSimple** host) {
  fake.host_window = window;
  *host = kHostSentinel;
  // S_FALSE rather than S_OK, so the test can see that the provider passes this result on
  // unchanged.
  return S_FALSE;
}

HRESULT WINAPI fake_disconnect(IRawElementProviderSimple* provider) {
  VARIANT handle;
  // Asks the provider for its window handle during the disconnect itself, which shows whether the
  // window was forgotten before or after this call.
  provider->GetPropertyValue(30020, &handle);
  fake.window_at_disconnect = handle.vt == VT_EMPTY ? nullptr : reinterpret_cast<HWND>(1);
  fake.events.push_back("disconnect");
  return S_OK;
}

// A top-level window with a status line, the announcer created on it.
class AnnouncerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reference must go before the next line overwrites the pointer to it.
    if (fake.returned_provider != nullptr) fake.returned_provider->Release();
    fake = FakeUia{};
    // Comes before any announcer exists, so that creating one already finds the fakes.
    replace_uia_functions({fake_clients_are_listening, fake_raise, fake_return_raw, fake_host, fake_disconnect});
    main_ = CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
    status_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20, main_, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  }
  void TearDown() override {
    // Some tests destroy the window themselves. Destroying it may call the fakes, so the held
    // provider is released only afterwards.
    if (IsWindow(main_)) DestroyWindow(main_);
    if (fake.returned_provider != nullptr) fake.returned_provider->Release();
    fake.returned_provider = nullptr;
  }

  // Each fixture test calls this first. The fatal assertion leaves only this function, not the
  // test that called it.
  void create() {
    create_announcer(main_, status_);
    announcer_ = FindWindowExW(main_, nullptr, L"SonarelAnnouncer", nullptr);
    ASSERT_NE(announcer_, nullptr);
  }

  // The provider, as UI Automation gets it through WM_GETOBJECT (one reference each).
  IRawElementProviderSimple* provider() {
    // SendMessageW returns after the window has handled the message, so the fake has stored the
    // provider by the next line. The pointer is borrowed from the fake: callers don't release it.
    EXPECT_EQ(SendMessageW(announcer_, WM_GETOBJECT, 0, static_cast<LPARAM>(UiaRootObjectId)), kReturnedResult);
    return fake.returned_provider;
  }

  std::string status_text() {
    wchar_t buffer[256] = {};
    GetWindowTextW(status_, buffer, 256);
    return platform::to_utf8(buffer);
  }

  // Dispatches messages until the fake has seen `count` notifications; returns how many
  // batch timer messages reached the announcer meanwhile.
  int dispatch_until_notified(std::size_t count) {
    int timers = 0;
    MSG msg{};
    // The count is the total since SetUp, not the number still to come: after one delivered text,
    // waiting for a second one means passing 2. GetMessageW blocks, so the loop ends only when the
    // count is reached, or on WM_QUIT or an error.
    while (fake.notifications.size() < count && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      // Counted before dispatching, since the dispatch may deliver the batch and end the loop.
      if (msg.hwnd == announcer_ && msg.message == WM_TIMER && msg.wParam == 1) ++timers;
      DispatchMessageW(&msg);
    }
    return timers;
  }

  std::vector<std::string> notified_texts() {
    std::vector<std::string> texts;
    for (const auto& n : fake.notifications) texts.push_back(n.text);
    return texts;
  }

  HWND main_ = nullptr;
  HWND status_ = nullptr;
  HWND announcer_ = nullptr;
};

TEST_F(AnnouncerTest, TheAnnouncerWindowIsATransparentOnePixelChildAtTheOrigin) {
  create();
  wchar_t title[64] = {};
  GetWindowTextW(announcer_, title, 64);
  EXPECT_EQ(platform::to_utf8(title), "sonarel announcements");
  EXPECT_EQ(GetParent(announcer_), main_);
  EXPECT_EQ(GetWindowLongPtrW(announcer_, GWL_STYLE) & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
  EXPECT_EQ(GetWindowLongPtrW(announcer_, GWL_EXSTYLE) & WS_EX_TRANSPARENT, WS_EX_TRANSPARENT);
  EXPECT_EQ(GetDlgCtrlID(announcer_), 0);
  RECT place{};
  GetWindowRect(announcer_, &place);
  // Treats the rectangle as two points and turns screen coordinates into client coordinates of the
  // main window, so the border and title bar don't shift the expected 0, 0.
  MapWindowPoints(nullptr, main_, reinterpret_cast<POINT*>(&place), 2);
  EXPECT_EQ(place.left, 0);
  EXPECT_EQ(place.top, 0);
  EXPECT_EQ(place.right - place.left, 1);
  EXPECT_EQ(place.bottom - place.top, 1);
}

TEST_F(AnnouncerTest, WithoutClientsOnlyTheStatusLineChanges) {
  create();
  announce("Listening\u2026");
  EXPECT_EQ(status_text(), "Listening\u2026");
  // No batch timer was started.
  EXPECT_FALSE(KillTimer(announcer_, 1));
  EXPECT_THAT(fake.notifications, IsEmpty());
}

TEST_F(AnnouncerTest, TwoTextsWithinTheDelayGoOutTogetherInOrderFromOneTimer) {
  create();
  fake.clients_listening = true;
  announce("Stopped.");
  announce("Listening\u2026");
  EXPECT_EQ(status_text(), "Listening\u2026");
  // Nothing has been dispatched yet, so the timer message cannot have been handled; the status
  // line, in contrast, has already changed.
  EXPECT_THAT(fake.notifications, IsEmpty());
  // Two texts and one timer message: the second announcement joined the waiting batch instead of
  // starting another timer.
  EXPECT_EQ(dispatch_until_notified(2), 1);
  EXPECT_THAT(notified_texts(), ElementsAre("Stopped.", "Listening\u2026"));
  IRawElementProviderSimple* expected = provider();
  for (const Notification& n : fake.notifications) {
    EXPECT_EQ(n.provider, expected);
    EXPECT_EQ(n.kind, 2);        // NotificationKind_ActionCompleted
    EXPECT_EQ(n.processing, 0);  // NotificationProcessing_ImportantAll
    EXPECT_EQ(n.activity, "sonarel");
  }
  // The timer was stopped with its batch.
  EXPECT_FALSE(KillTimer(announcer_, 1));
}

TEST_F(AnnouncerTest, ATextAfterADeliveredBatchStartsANewWait) {
  create();
  fake.clients_listening = true;
  announce("first");
  EXPECT_EQ(dispatch_until_notified(1), 1);
  // An empty text clears the status line and is still delivered as a notification of its own.
  announce("");
  EXPECT_EQ(status_text(), "");
  EXPECT_EQ(fake.notifications.size(), 1u);  // waits for its own timer
  EXPECT_EQ(dispatch_until_notified(2), 1);
  EXPECT_THAT(notified_texts(), ElementsAre("first", ""));
}

TEST_F(AnnouncerTest, WmGetObjectHandsOutTheProviderOnlyForTheRootObjectId) {
  create();
  // Another object id must not reach the return function. The list is checked right after, before
  // the second message adds its entry.
  EXPECT_NE(SendMessageW(announcer_, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT)), kReturnedResult);
  EXPECT_THAT(fake.events, IsEmpty());
  EXPECT_EQ(SendMessageW(announcer_, WM_GETOBJECT, 7, static_cast<LPARAM>(UiaRootObjectId)), kReturnedResult);
  EXPECT_THAT(fake.events, ElementsAre("return 7 -25 provider"));
}

TEST_F(AnnouncerTest, DestroyingTheWindowDisconnectsTheProviderAfterForgettingTheWindow) {
  create();
  IRawElementProviderSimple* held = provider();
  // Getting the provider has itself recorded a return event, which would otherwise precede the two
  // expected ones.
  fake.events.clear();
  DestroyWindow(main_);
  EXPECT_THAT(fake.events, ElementsAre("return 0 0 none", "disconnect"));
  EXPECT_EQ(fake.window_at_disconnect, nullptr);
  // Only the test's reference is left.
  EXPECT_EQ(held->AddRef(), 2u);
  EXPECT_EQ(held->Release(), 1u);
  // No provider any more: announce writes nothing else.
  fake.clients_listening = true;
  announce("after");
  EXPECT_THAT(fake.notifications, IsEmpty());
}

// Fills a VARIANT with a pattern first, so the test sees every byte that is written.
VARIANT property(IRawElementProviderSimple* provider, PROPERTYID id) {
  VARIANT value;
  // Without the pattern, a provider that left the reserved words or unused data unwritten could
  // pass by luck. The caller clears the result when it holds a string.
  std::memset(&value, 0xAB, sizeof value);
  EXPECT_EQ(provider->GetPropertyValue(id, &value), S_OK);
  return value;
}

// value_bytes is the size of the union member in use: 4 for lVal, 8 for a 64-bit string pointer, 0
// for an empty variant. With 4, bytes 2 to 7 and everything from byte 12 on must be zero.
void expect_clean_variant(const VARIANT& value, std::size_t value_bytes) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
  // vt (2 bytes), three reserved words (6 bytes), then 16 bytes of data.
  for (std::size_t i = 2; i < 8; ++i) EXPECT_EQ(bytes[i], 0) << "reserved byte " << i;
  for (std::size_t i = 8 + value_bytes; i < sizeof(VARIANT); ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

TEST_F(AnnouncerTest, TheProviderReportsATextElementNamedAfterTheAnnouncements) {
  create();
  IRawElementProviderSimple* p = provider();
  ASSERT_NE(p, nullptr);

  VARIANT control_type = property(p, 30003);
  EXPECT_EQ(control_type.vt, VT_I4);
  EXPECT_EQ(control_type.lVal, 50020);
  expect_clean_variant(control_type, 4);

  for (PROPERTYID id : {30005, 30107}) {
    VARIANT name = property(p, id);
    ASSERT_EQ(name.vt, VT_BSTR);
    EXPECT_EQ(text_of(name.bstrVal), "sonarel announcements");
    expect_clean_variant(name, 8);
    VariantClear(&name);
  }
  VARIANT class_name = property(p, 30012);
  ASSERT_EQ(class_name.vt, VT_BSTR);
  EXPECT_EQ(text_of(class_name.bstrVal), "SonarelAnnouncer");
  VariantClear(&class_name);

  VARIANT handle = property(p, 30020);
  EXPECT_EQ(handle.vt, VT_I4);
  // The property carries the handle in 32 bits, so both sides are cut to that width and compared
  // unsigned, whatever the sign.
  EXPECT_EQ(static_cast<std::uint32_t>(handle.lVal),
            static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(announcer_)));
  expect_clean_variant(handle, 4);

  for (PROPERTYID id : {0, 30001, 30010, 99999}) {
    VARIANT other = property(p, id);
    EXPECT_EQ(other.vt, VT_EMPTY) << id;
    expect_clean_variant(other, 0);
  }
  EXPECT_EQ(p->GetPropertyValue(30005, nullptr), E_POINTER);

  ProviderOptions options{};
  EXPECT_EQ(p->get_ProviderOptions(&options), S_OK);
  EXPECT_EQ(options, ProviderOptions_ServerSideProvider);
  EXPECT_EQ(p->get_ProviderOptions(nullptr), E_POINTER);

  // Starts non-null, so the null seen below proves that the provider wrote it.
  IUnknown* pattern = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(p->GetPatternProvider(10000, &pattern), S_OK);
  EXPECT_EQ(pattern, nullptr);
  EXPECT_EQ(p->GetPatternProvider(10000, nullptr), E_POINTER);

  IRawElementProviderSimple* host = nullptr;
  EXPECT_EQ(p->get_HostRawElementProvider(&host), S_FALSE);  // what the fake returns
  EXPECT_EQ(host, kHostSentinel);
  EXPECT_EQ(fake.host_window, announcer_);
  EXPECT_EQ(p->get_HostRawElementProvider(nullptr), E_POINTER);

  // Once the window is gone.
  DestroyWindow(main_);
  VARIANT gone = property(p, 30020);
  EXPECT_EQ(gone.vt, VT_EMPTY);
  expect_clean_variant(gone, 0);
  // Set again so that the null expected below must come from the failing call.
  host = kHostSentinel;
  EXPECT_EQ(p->get_HostRawElementProvider(&host), UIA_E_ELEMENTNOTAVAILABLE);
  EXPECT_EQ(host, nullptr);
}

TEST_F(AnnouncerTest, QueryInterfaceAnswersForItsTwoInterfacesOnly) {
  create();
  IRawElementProviderSimple* p = provider();
  ASSERT_NE(p, nullptr);
  void* out = nullptr;
  EXPECT_EQ(p->QueryInterface(__uuidof(IUnknown), &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(p));
  // Each successful QueryInterface added a reference, which is given back here to keep the count
  // balanced.
  p->Release();
  out = nullptr;
  EXPECT_EQ(p->QueryInterface(__uuidof(IRawElementProviderSimple), &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(p));
  p->Release();

  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(p->QueryInterface(__uuidof(IDispatch), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(p->QueryInterface(__uuidof(IUnknown), nullptr), E_POINTER);

  // A C caller can pass a null interface id.
  using QueryInterfaceSlot = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, const IID*, void**);
  // A C++ reference cannot be null, so the call goes through the first entry of the object's
  // function table, where COM puts QueryInterface, with the object passed explicitly.
  auto slot = reinterpret_cast<QueryInterfaceSlot>((*reinterpret_cast<void***>(p))[0]);
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(slot(p, nullptr, &out), E_POINTER);
  EXPECT_EQ(out, reinterpret_cast<void*>(1));  // nothing written
}

TEST(SystemUiaFunctions, ResolveFromUiAutomationCore) {
  const UiaFunctions& system = system_uia_functions();
  // Only the presence of each function is checked; none is called, so no window is needed.
  EXPECT_NE(system.clients_are_listening, nullptr);
  EXPECT_NE(system.return_raw_element_provider, nullptr);
  EXPECT_NE(system.host_provider_from_hwnd, nullptr);
  EXPECT_NE(system.disconnect_provider, nullptr);
  // Wine 8 has no UiaRaiseNotificationEvent (Windows 10 has); a missing one is skipped.
}

TEST(AnnouncerProviderCounting, AddRefAndReleaseReturnTheNewCount) {
  // A new provider starts with one reference, its creator's, so the first AddRef gives 2. Counting
  // needs no window, hence the null.
  auto* provider = new AnnouncerProvider(nullptr);
  EXPECT_EQ(provider->AddRef(), 2u);
  EXPECT_EQ(provider->AddRef(), 3u);
  EXPECT_EQ(provider->Release(), 2u);
  EXPECT_EQ(provider->Release(), 1u);
  EXPECT_EQ(provider->Release(), 0u);  // freed
}

}  // namespace
}  // namespace sonarel::speech
