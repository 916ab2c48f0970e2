#include "ui/tray/global_keys.h"

#include <array>

namespace sonarel::ui {
namespace {

struct GlobalKey {
  int id;
  UINT modifiers;
  audio::SoundSource source;
  const char* name;        // the global key, as the user reads it
  const char* local_name;  // the key that does the same inside the window
};

// MOD_NOREPEAT: holding the key down starts one run, not a start and stop per repeat.
constexpr std::array kGlobalKeys = {
    GlobalKey{1, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, audio::SoundSource::microphone, "Ctrl+Alt+F5", "F5"},
    GlobalKey{2, MOD_CONTROL | MOD_ALT | MOD_SHIFT | MOD_NOREPEAT, audio::SoundSource::system_audio,
              "Ctrl+Alt+Shift+F5", "Shift+F5"},
};

}  // namespace

std::string register_global_keys(HWND window) {
  std::string unavailable;
  for (const GlobalKey& key : kGlobalKeys) {
    if (RegisterHotKey(window, key.id, key.modifiers, VK_F5)) continue;
    if (!unavailable.empty()) unavailable += ' ';
    unavailable += std::string(key.name) + " is in use by another program; " + key.local_name +
                   " works in this window.";
  }
  return unavailable;
}

void unregister_global_keys(HWND window) {
  for (const GlobalKey& key : kGlobalKeys) UnregisterHotKey(window, key.id);
}

std::optional<audio::SoundSource> global_key_source(WPARAM hotkey_id) {
  for (const GlobalKey& key : kGlobalKeys) {
    if (static_cast<WPARAM>(key.id) == hotkey_id) return key.source;
  }
  return std::nullopt;
}

}  // namespace sonarel::ui
