#pragma once

// The user's choices kept in the registry, under HKEY_CURRENT_USER\Software\sonarel:
//   MicrophoneId, MicrophoneName  (REG_SZ) the chosen microphone's endpoint id and the
//                                 name the user saw; missing for Windows' default
//   OutputId, OutputName          (REG_SZ) the same for the output heard as "this
//                                 computer's sound"
//   SoundCues                     (REG_DWORD) 1 on, 0 off; on when missing or unreadable
// Starting with Windows is not kept here: Windows' Run key holds it (settings/start_with_windows.h).

#include <windows.h>

#include <expected>
#include <string>

#include "settings/settings.h"

namespace sonarel::settings {

inline constexpr wchar_t kSettingsKey[] = L"Software\\sonarel";

// Where the values are; tests give a key of their own.
struct RegistryPlace {
  HKEY root = HKEY_CURRENT_USER;
  const wchar_t* key = kSettingsKey;
};

// The devices and the sound cues as kept; start_with_windows is left false. Values that
// are missing or unreadable give the defaults.
Settings read_stored_settings(const RegistryPlace& place = {});

// Keeps the microphone and the output of `settings` (a default device removes its
// values); the other settings are not written. The error is a finished phrase for the user.
std::expected<void, std::string> write_device_choices(const Settings& settings, const RegistryPlace& place = {});

bool read_sound_cues(const RegistryPlace& place = {});
// False when the value could not be written.
bool write_sound_cues(bool on, const RegistryPlace& place = {});

}  // namespace sonarel::settings
