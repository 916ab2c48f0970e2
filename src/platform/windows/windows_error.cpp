/*
 * Turns an HRESULT into a readable sentence. windows_error_text takes the current thread's COM
 * error object first and, when there is none, asks system_error_description, which looks in ntdll,
 * the system's table or Media Foundation's library. The hexadecimal code is appended either way,
 * so a failure without a message can still be told apart.
 */
#include "platform/windows/windows_error.h"

#include <oleauto.h>
#include <wrl/client.h>

#include <cstdio>
#include <string_view>

#include "platform/windows/unique_handle.h"
#include "platform/windows/utf16.h"

namespace sonarel::platform {
namespace {

// IRestrictedErrorInfo (restrictederrorinfo.h), which the mingw-w64 headers lack.
MIDL_INTERFACE("82BA7092-4C88-427D-A7BC-16DD93FEB67E")
IRestrictedErrorInfo : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE GetErrorDetails(BSTR* description, HRESULT* error,
                                                    BSTR* restricted_description, BSTR* capability_sid) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetReference(BSTR* reference) = 0;
};
constexpr IID kIidRestrictedErrorInfo = {0x82BA7092, 0x4C88, 0x427D, {0xA7, 0xBC, 0x16, 0xDD, 0x93, 0xFE, 0xB6, 0x7E}};

constexpr HRESULT kNtFacilityBit = 0x10000000;
constexpr HRESULT kFacilityMediaFoundation = 0xD;

// A null BSTR counts as an empty string. The view is good only while the owner lives.
std::wstring_view view(const UniqueBstr& text) {
  return text ? std::wstring_view(text.get(), SysStringLen(text.get())) : L"";
}

std::wstring_view trim_end(std::wstring_view text) {
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\t' || text.back() == L'\r' || text.back() == L'\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// The COM error information the failing call left on this thread, if any (taking it clears it).
bool com_error_description(std::wstring& description) {
  Microsoft::WRL::ComPtr<IErrorInfo> info;
  // GetErrorInfo reports "nothing there" as S_FALSE, which SUCCEEDED would accept, hence the
  // comparison with S_OK.
  if (GetErrorInfo(0, &info) != S_OK || !info) return false;
  Microsoft::WRL::ComPtr<IRestrictedErrorInfo> restricted;
  if (SUCCEEDED(info->QueryInterface(kIidRestrictedErrorInfo, reinterpret_cast<void**>(restricted.GetAddressOf()))) &&
      restricted) {
    BSTR plain = nullptr, restricted_text = nullptr, capability = nullptr;
    HRESULT code = S_OK;
    const HRESULT got = restricted->GetErrorDetails(&plain, &code, &restricted_text, &capability);
    // Owned before `got` is looked at, so the strings are freed on every way out.
    const UniqueBstr owned_plain(plain), owned_restricted(restricted_text), owned_capability(capability);
    // A restricted description of nothing but white space is passed over for the plain one below.
    if (SUCCEEDED(got) && !trim_end(view(owned_restricted)).empty()) {
      description = view(owned_restricted);
      return true;
    }
  }
  BSTR raw = nullptr;
  const HRESULT got = info->GetDescription(&raw);
  const UniqueBstr text(raw);
  if (SUCCEEDED(got)) description = view(text);
  return true;
}

std::wstring format_message(DWORD flags, HMODULE module, DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER Windows stores a pointer of its own making, so the address of `buffer` is
  // passed in the buffer's place and the memory goes back through LocalFree. IGNORE_INSERTS leaves
  // placeholders such as %1 standing, as there are no arguments to fill them.
  const DWORD length = FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, module, code,
                                      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length != 0 && buffer != nullptr) text.assign(buffer, length);
  if (buffer != nullptr) LocalFree(buffer);
  return text;
}

}  // namespace

std::string system_error_description(HRESULT error) {
  const auto code = static_cast<DWORD>(error);
  std::wstring text;
  if (code & kNtFacilityBit) {
    // This call adds no reference to the module, so there is no FreeLibrary as there is for the
    // library loaded below.
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
      // HRESULT_FROM_NT sets this bit on an NTSTATUS, while the table goes by the plain status:
      // 0xD0000005 is looked up as 0xC0000005.
      text = format_message(FORMAT_MESSAGE_FROM_HMODULE, ntdll, code & ~static_cast<DWORD>(kNtFacilityBit));
    }
  } else {
    text = format_message(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code);
  }
  // Media Foundation keeps its messages in a library of their own.
  if (text.empty() && HRESULT_FACILITY(error) == kFacilityMediaFoundation) {
    // Mapped as data, since only its message table is wanted, and searched for in System32 alone.
    if (HMODULE messages = LoadLibraryExW(L"mferror.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_SEARCH_SYSTEM32)) {
      text = format_message(FORMAT_MESSAGE_FROM_HMODULE, messages, code);
      FreeLibrary(messages);
    }
  }
  return to_utf8(trim_end(text));
}

std::string windows_error_text(HRESULT error) {
  std::string description;
  if (std::wstring com_text; com_error_description(com_text)) {
    description = to_utf8(trim_end(com_text));
  } else {
    description = system_error_description(error);
  }
  char code[16];
  // Eight digits, "0x" and the parentheses make 12 characters, which fit with the NUL:
  // (0x80070005).
  std::snprintf(code, sizeof code, "(0x%08lX)", static_cast<unsigned long>(static_cast<DWORD>(error)));
  std::string text = "Windows returned an error: ";
  if (!description.empty()) text += description + " ";
  return text + code;
}

std::string windows_error_text(const char* context, HRESULT error) {
  return std::string(context) + ": " + windows_error_text(error);
}

}  // namespace sonarel::platform
