/*
 * Speaks through JAWS by late-bound COM. JawsApi::create turns the ProgID into an object and the
 * dispatch id of SayString, and JawsApi::say packs text and flush into an Invoke call with that
 * id. WindowsJaws holds at most one such object: connect fills it, say needs it and disconnect
 * releases it, while running looks only for the window. COM failures come back as error text.
 */
#include "speech/jaws_api.h"

#include <utility>

#include "platform/windows/unique_handle.h"
#include "platform/windows/utf16.h"
#include "platform/windows/windows_error.h"

namespace sonarel::speech {
namespace {

// The strings an IDispatch::Invoke may leave in its exception information.
void clear_exception(EXCEPINFO& info) {
  // SysFreeString accepts null, so strings the call left unset need no check; zeroing info
  // afterwards leaves no freed pointers in it.
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  info = {};
}

}  // namespace

std::expected<JawsApi, std::string> JawsApi::create() {
  CLSID clsid{};
  if (const HRESULT hr = CLSIDFromProgID(kJawsProgId, &clsid); FAILED(hr))
    return std::unexpected(platform::windows_error_text("CLSIDFromProgID(FreedomSci.JawsApi)", hr));
  Microsoft::WRL::ComPtr<IDispatch> api;
  if (const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                          IID_PPV_ARGS(&api));
      FAILED(hr))
    return std::unexpected(platform::windows_error_text("CoCreateInstance", hr));
  // GetIDsOfNames takes non-const names, so the literal is copied into a writable array.
  wchar_t method[] = L"SayString";
  LPOLESTR names[] = {method};
  DISPID say_id = DISPID_UNKNOWN;
  if (const HRESULT hr = api->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &say_id); FAILED(hr))
    return std::unexpected(platform::windows_error_text("GetIDsOfNames(SayString)", hr));
  return JawsApi(std::move(api), say_id);
}

std::expected<void, std::string> JawsApi::say(std::string_view text, bool flush) const {
  const std::wstring wide = platform::to_utf16(text);
  platform::UniqueBstr bstr(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
  if (!bstr) return std::unexpected(std::string("SysAllocStringLen failed"));
  // Invoke takes its arguments last first: flush, then the text.
  VARIANTARG arguments[2];
  VariantInit(&arguments[0]);
  VariantInit(&arguments[1]);
  arguments[0].vt = VT_BOOL;
  arguments[0].boolVal = flush ? VARIANT_TRUE : VARIANT_FALSE;
  arguments[1].vt = VT_BSTR;
  arguments[1].bstrVal = bstr.get();  // still owned by bstr
  DISPPARAMS parameters{arguments, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO exception{};
  UINT bad_argument = 0;
  const HRESULT hr = api_->Invoke(say_id_, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, &result,
                                  &exception, &bad_argument);
  clear_exception(exception);
  // Only an explicit VT_BOOL false counts as a refusal; a success with an empty result or another
  // type passes. Read before VariantClear, which resets the type.
  const bool refused = SUCCEEDED(hr) && result.vt == VT_BOOL && result.boolVal == VARIANT_FALSE;
  // The arguments are not cleared: clearing arguments[1] would free the text that bstr frees on
  // return.
  VariantClear(&result);
  if (FAILED(hr)) return std::unexpected(platform::windows_error_text("SayString", hr));
  if (refused) return std::unexpected(std::string("SayString returned false"));
  return {};
}

bool WindowsJaws::running() { return FindWindowW(kJawsWindowClass, nullptr) != nullptr; }

std::expected<void, std::string> WindowsJaws::connect() {
  auto created = JawsApi::create();
  if (!created) return std::unexpected(std::move(created.error()));
  // Replaces an object held before; a failed create has returned above and leaves the old one in
  // place.
  api_.emplace(std::move(*created));
  return {};
}

std::expected<void, std::string> WindowsJaws::say(std::string_view text, bool flush) {
  if (!api_) return std::unexpected(std::string("no JAWS object"));
  return api_->say(text, flush);
}

void WindowsJaws::disconnect() { api_.reset(); }

}  // namespace sonarel::speech
