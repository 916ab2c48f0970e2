// The window tests run on a desktop of their own. Under Wine a named desktop is a virtual
// desktop, which does not make every DestroyWindow of a top-level window wait for a
// window manager.
#include <windows.h>

namespace {

constexpr wchar_t kDesktop[] = L"sonarel-window-tests";

const bool on_own_desktop = [] {
  // Wine gives a named desktop a virtual screen of the size registered for it.
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops", 0, nullptr, 0, KEY_SET_VALUE,
                      nullptr, &key, nullptr) == ERROR_SUCCESS) {
    constexpr wchar_t kSize[] = L"1280x1024";
    RegSetValueExW(key, kDesktop, 0, REG_SZ, reinterpret_cast<const BYTE*>(kSize), sizeof(kSize));
    RegCloseKey(key);
  }
  HDESK desktop = CreateDesktopW(kDesktop, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  return desktop != nullptr && SetThreadDesktop(desktop) != FALSE;
}();

}  // namespace
