// Window tests run on a desktop of their own. Under Wine a named desktop is a virtual
// desktop, which does not make every DestroyWindow of a top-level window wait for a
// window manager. Each test program takes a desktop named after itself: programs that
// ctest runs side by side would otherwise take the foreground and the focus from each other.
#include <windows.h>

#include <string>

namespace {

std::wstring desktop_name() {
  wchar_t path[MAX_PATH]{};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring program(path, length);
  const std::size_t slash = program.find_last_of(L"\\/");
  if (slash != std::wstring::npos) program.erase(0, slash + 1);
  const std::size_t dot = program.rfind(L'.');
  if (dot != std::wstring::npos) program.erase(dot);
  return L"sonarel-" + program;
}

const bool on_own_desktop = [] {
  const std::wstring name = desktop_name();
  // Wine gives a named desktop a virtual screen of the size registered for it.
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops", 0, nullptr, 0, KEY_SET_VALUE,
                      nullptr, &key, nullptr) == ERROR_SUCCESS) {
    constexpr wchar_t kSize[] = L"1280x1024";
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kSize), sizeof(kSize));
    RegCloseKey(key);
  }
  HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  return desktop != nullptr && SetThreadDesktop(desktop) != FALSE;
}();

}  // namespace
