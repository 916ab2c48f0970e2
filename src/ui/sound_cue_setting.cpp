/*
 * Reads and writes the switch straight from the registry under one shared value name, caching
 * nothing.
 */
#include "ui/sound_cue_setting.h"

namespace sonarel::ui {
namespace {

constexpr wchar_t kSoundCuesValue[] = L"SoundCues";

}  // namespace

bool read_sound_cues_setting(HKEY root, const wchar_t* key) {
  DWORD value = 1;
  DWORD size = sizeof value;
  // A value of another type, such as the string "0", fails here and reads as on.
  if (RegGetValueW(root, key, kSoundCuesValue, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) return true;
  return value != 0;
}

bool write_sound_cues_setting(bool on, HKEY root, const wchar_t* key) {
  const DWORD value = on ? 1 : 0;
  // Creates the key if it is missing.
  return RegSetKeyValueW(root, key, kSoundCuesValue, REG_DWORD, &value, sizeof value) == ERROR_SUCCESS;
}

}  // namespace sonarel::ui
