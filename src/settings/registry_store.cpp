/*
 * Keeps device choices and the sound cue switch as separate registry values under the key a
 * RegistryPlace names. A device takes two text values, converted between UTF-8 and UTF-16 on the
 * way, and the id alone decides whether a choice exists. Reading falls back to defaults without
 * reporting an error, while writing reports failure to the caller.
 */
#include "settings/registry_store.h"

#include <optional>
#include <vector>

#include "platform/windows/utf16.h"
#include "platform/windows/windows_error.h"

namespace sonarel::settings {
namespace {

constexpr wchar_t kSoundCuesValue[] = L"SoundCues";

struct DeviceValues {
  const wchar_t* id;
  const wchar_t* name;
};
constexpr DeviceValues kMicrophoneValues{L"MicrophoneId", L"MicrophoneName"};
constexpr DeviceValues kOutputValues{L"OutputId", L"OutputName"};

// A REG_SZ value as UTF-8; none when it is missing, of another type or unreadable.
std::optional<std::string> read_text(const RegistryPlace& place, const wchar_t* value) {
  DWORD size = 0;
  if (RegGetValueW(place.root, place.key, value, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The value may grow between the two calls: asked again with the size it has then.
  for (int tries = 0; tries < 3; ++tries) {
    // `size` is in bytes: "Mic" with its terminator is 8, which gives 5 characters, one of them
    // spare.
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    const LSTATUS status = RegGetValueW(place.root, place.key, value, RRF_RT_REG_SZ, nullptr, text.data(), &bytes);
    // The text ends at its first zero, which RegGetValueW guarantees for strings.
    if (status == ERROR_SUCCESS) return platform::to_utf8(text.data());
    if (status != ERROR_MORE_DATA) return std::nullopt;
    size = bytes;
  }
  return std::nullopt;
}

// The stored size must include the terminator: "Mic" is written as 8 bytes. A missing key is
// created.
LSTATUS write_text(const RegistryPlace& place, const wchar_t* value, const std::string& text) {
  const std::wstring wide = platform::to_utf16(text);
  return RegSetKeyValueW(place.root, place.key, value, REG_SZ, wide.c_str(),
                         static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

// A value or key that is already absent counts as removed, so choosing the default twice succeeds.
LSTATUS delete_value(const RegistryPlace& place, const wchar_t* value) {
  const LSTATUS status = RegDeleteKeyValueW(place.root, place.key, value);
  return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : status;
}

DeviceChoice read_choice(const RegistryPlace& place, const DeviceValues& values) {
  return stored_choice(read_text(place, values.id), read_text(place, values.name));
}

LSTATUS write_choice(const RegistryPlace& place, const DeviceValues& values, const DeviceChoice& choice) {
  if (!choice) {
    // Both values are deleted even if the first fails; the id's error is the one reported.
    const LSTATUS id = delete_value(place, values.id);
    const LSTATUS name = delete_value(place, values.name);
    return id != ERROR_SUCCESS ? id : name;
  }
  // The name first: a choice is only there once its id is.
  if (const LSTATUS name = write_text(place, values.name, choice->name); name != ERROR_SUCCESS) return name;
  return write_text(place, values.id, choice->id);
}

}  // namespace

Settings read_stored_settings(const RegistryPlace& place) {
  Settings settings;
  settings.microphone = read_choice(place, kMicrophoneValues);
  settings.output = read_choice(place, kOutputValues);
  settings.sound_cues = read_sound_cues(place);
  return settings;
}

// Stops at the first failure: if the microphone cannot be written, the output's values are left
// untouched.
std::expected<void, std::string> write_device_choices(const Settings& settings, const RegistryPlace& place) {
  LSTATUS status = write_choice(place, kMicrophoneValues, settings.microphone);
  if (status == ERROR_SUCCESS) status = write_choice(place, kOutputValues, settings.output);
  if (status != ERROR_SUCCESS) return std::unexpected(platform::windows_error_text(HRESULT_FROM_WIN32(status)));
  return {};
}

bool read_sound_cues(const RegistryPlace& place) {
  // Not used as a fallback; a failed read returns true below.
  DWORD value = 1;
  DWORD size = sizeof value;
  if (RegGetValueW(place.root, place.key, kSoundCuesValue, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
    return true;
  }
  // Any number other than 0 counts as on.
  return value != 0;
}

bool write_sound_cues(bool on, const RegistryPlace& place) {
  const DWORD value = on ? 1 : 0;
  return RegSetKeyValueW(place.root, place.key, kSoundCuesValue, REG_DWORD, &value, sizeof value) == ERROR_SUCCESS;
}

}  // namespace sonarel::settings
