#pragma once

// The "Sound cues" setting: HKCU\Software\sonarel, value SoundCues (REG_DWORD), 1 on and
// 0 off. On when the value is missing or unreadable.

#include <windows.h>

namespace sonarel::ui {

// The key's path under the root; tests give a key of their own.
inline constexpr wchar_t kSettingsKey[] = L"Software\\sonarel";

bool read_sound_cues_setting(HKEY root = HKEY_CURRENT_USER, const wchar_t* key = kSettingsKey);
// False when the value could not be written.
bool write_sound_cues_setting(bool on, HKEY root = HKEY_CURRENT_USER, const wchar_t* key = kSettingsKey);

}  // namespace sonarel::ui
