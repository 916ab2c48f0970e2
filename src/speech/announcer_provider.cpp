#include "speech/announcer_provider.h"

#include <uiautomationclient.h>

#include <cstdint>
#include <cstring>

#include "speech/uia_functions.h"

// The control type id of a text element (uiautomationclient.h), which the mingw-w64
// headers lack.
#ifndef UIA_TextControlTypeId
#define UIA_TextControlTypeId 50020
#endif

namespace sonarel::speech {
namespace {

constexpr wchar_t kName[] = L"sonarel announcements";
constexpr wchar_t kClassName[] = L"SonarelAnnouncer";

// The interface id arrives as a reference, but C callers can pass null. Read back through
// a volatile pointer, so that the compiler does not assume the address is never null.
bool is_null(const IID& iid) {
  const IID* volatile address = &iid;
  return address == nullptr;
}

void set_text(VARIANT* value, const wchar_t* text) {
  value->vt = VT_BSTR;
  value->bstrVal = SysAllocString(text);
}

}  // namespace

HRESULT AnnouncerProvider::QueryInterface(REFIID iid, void** object) {
  if (is_null(iid) || object == nullptr) return E_POINTER;
  if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IRawElementProviderSimple))) {
    AddRef();
    *object = static_cast<IRawElementProviderSimple*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG AnnouncerProvider::AddRef() { return references_.fetch_add(1) + 1; }

ULONG AnnouncerProvider::Release() {
  const ULONG remaining = references_.fetch_sub(1) - 1;
  if (remaining == 0) delete this;
  return remaining;
}

HRESULT AnnouncerProvider::get_ProviderOptions(ProviderOptions* options) {
  if (options == nullptr) return E_POINTER;
  *options = ProviderOptions_ServerSideProvider;
  return S_OK;
}

HRESULT AnnouncerProvider::GetPatternProvider(PATTERNID, IUnknown** provider) {
  if (provider == nullptr) return E_POINTER;
  *provider = nullptr;
  return S_OK;
}

HRESULT AnnouncerProvider::GetPropertyValue(PROPERTYID property, VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  // Type, reserved words and both halves of the data part start as zero.
  std::memset(value, 0, sizeof(VARIANT));
  switch (property) {
    case UIA_ControlTypePropertyId:
      value->vt = VT_I4;
      value->lVal = UIA_TextControlTypeId;
      break;
    case UIA_NamePropertyId:
    case UIA_ProviderDescriptionPropertyId:
      set_text(value, kName);
      break;
    case UIA_ClassNamePropertyId:
      set_text(value, kClassName);
      break;
    case UIA_NativeWindowHandlePropertyId:
      if (HWND window = window_.load(); window != nullptr) {
        value->vt = VT_I4;
        value->lVal = static_cast<LONG>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window)));
      }
      break;
    default:
      break;
  }
  return S_OK;
}

HRESULT AnnouncerProvider::get_HostRawElementProvider(IRawElementProviderSimple** host) {
  if (host == nullptr) return E_POINTER;
  *host = nullptr;
  HWND window = window_.load();
  if (window == nullptr) return UIA_E_ELEMENTNOTAVAILABLE;
  const UiaFunctions& uia = uia_functions();
  if (uia.host_provider_from_hwnd == nullptr) return UIA_E_ELEMENTNOTAVAILABLE;
  return uia.host_provider_from_hwnd(window, host);
}

}  // namespace sonarel::speech
