#pragma once

// The UI Automation provider of the announcer window: a text element named
// "sonarel announcements" that notifications are raised from.

#include <windows.h>
#include <oleauto.h>
#include <uiautomationcore.h>

#include <atomic>

namespace sonarel::speech {

class AnnouncerProvider final : public IRawElementProviderSimple {
 public:
  // Reference count 1, owned by the caller.
  explicit AnnouncerProvider(HWND window) noexcept : window_(window) {}
  AnnouncerProvider(const AnnouncerProvider&) = delete;
  AnnouncerProvider& operator=(const AnnouncerProvider&) = delete;

  // The window is gone: the provider reports nothing that needs it any more.
  void forget_window() noexcept { window_.store(nullptr); }
  HWND window() const noexcept { return window_.load(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override;
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** provider) override;
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** host) override;

 private:
  ~AnnouncerProvider() = default;  // only Release frees it

  std::atomic<ULONG> references_{1};
  std::atomic<HWND> window_;
};

}  // namespace sonarel::speech
