#pragma once

// The UI Automation functions the announcer calls. mingw's import libraries lack
// uiautomationcore, so they are resolved at run time; tests put their own in place.

#include <windows.h>
#include <oleauto.h>
#include <uiautomationcore.h>

namespace sonarel::speech {

// From the UI Automation documentation (mingw's uiautomationcoreapi.h does not compile as C++).
constexpr LONG UiaRootObjectId = -25;
constexpr HRESULT UIA_E_ELEMENTNOTAVAILABLE = static_cast<HRESULT>(0x80040201);
constexpr int NotificationKind_ActionCompleted = 2;
constexpr int NotificationProcessing_ImportantAll = 0;

struct UiaFunctions {
  BOOL(WINAPI* clients_are_listening)() = nullptr;
  HRESULT(WINAPI* raise_notification_event)(IRawElementProviderSimple* provider, int kind,
                                            int processing, BSTR display_string,
                                            BSTR activity_id) = nullptr;
  LRESULT(WINAPI* return_raw_element_provider)(HWND window, WPARAM wparam, LPARAM lparam,
                                               IRawElementProviderSimple* provider) = nullptr;
  HRESULT(WINAPI* host_provider_from_hwnd)(HWND window,
                                           IRawElementProviderSimple** provider) = nullptr;
  HRESULT(WINAPI* disconnect_provider)(IRawElementProviderSimple* provider) = nullptr;
};

// The functions in use: those of uiautomationcore.dll from the system folder, resolved
// on first use (a missing one stays null and its call is skipped), unless replaced.
const UiaFunctions& uia_functions();
// The functions as the system library provides them, without any replacement.
const UiaFunctions& system_uia_functions();
// Replaces the functions in use (tests). UI thread, before the announcer is created.
void replace_uia_functions(const UiaFunctions& functions);

}  // namespace sonarel::speech
