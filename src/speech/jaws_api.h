#pragma once

// JAWS's own API, reached through late binding: the COM class registered with the ProgID
// "FreedomSci.JawsApi" and its IDispatch method SayString(text, flush). Nothing of JAWS is
// needed to build; where JAWS is not installed, creating the object fails.

#include <windows.h>
#include <oaidl.h>
#include <wrl/client.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "speech/speech_router.h"

namespace sonarel::speech {

// The class name of JAWS's main window. The COM class stays registered while JAWS is not
// running, so the object alone says nothing; JAWS's main window exists exactly while it
// runs. Freedom Scientific's public material that we could reach documents the API
// object but not this test; the test is the one screen-reader output libraries have used
// for years and still use, e.g. SRAL's Jaws::GetActive (https://gitverse.ru/m1maker/SRAL,
// SRC/Jaws.cpp: FindWindowW(L"JFWUI2", nullptr) together with the FreedomSci.JawsApi object).
inline constexpr wchar_t kJawsWindowClass[] = L"JFWUI2";
inline constexpr wchar_t kJawsProgId[] = L"FreedomSci.JawsApi";

// JAWS's object, with the dispatch id of SayString looked up once.
class JawsApi {
 public:
  // CLSIDFromProgID, CoCreateInstance and GetIDsOfNames; the calling thread has COM.
  static std::expected<JawsApi, std::string> create();
  std::expected<void, std::string> say(std::string_view text, bool flush) const;

 private:
  JawsApi(Microsoft::WRL::ComPtr<IDispatch> api, DISPID say_id) : api_(std::move(api)), say_id_(say_id) {}
  Microsoft::WRL::ComPtr<IDispatch> api_;
  DISPID say_id_ = DISPID_UNKNOWN;
};

// The router's JAWS on Windows: its window for "running", its object for speech.
class WindowsJaws final : public JawsPort {
 public:
  bool running() override;
  std::expected<void, std::string> connect() override;
  std::expected<void, std::string> say(std::string_view text, bool flush) override;
  void disconnect() override;

 private:
  std::optional<JawsApi> api_;
};

}  // namespace sonarel::speech
