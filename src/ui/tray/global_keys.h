#pragma once

// The system-wide keys: Ctrl+Alt+F5 listens to the microphone and Ctrl+Alt+Shift+F5 to
// this computer's sound from any program, registered on the main window.

#include <windows.h>

#include <optional>
#include <string>

#include "audio/sound_source.h"

namespace sonarel::ui {

// Registers both keys on the window. Returns what the status line should say about keys
// that another program holds, or an empty text when both were registered.
std::string register_global_keys(HWND window);
void unregister_global_keys(HWND window);
// The source a WM_HOTKEY's id stands for; none for ids that are not ours.
std::optional<audio::SoundSource> global_key_source(WPARAM hotkey_id);

}  // namespace sonarel::ui
