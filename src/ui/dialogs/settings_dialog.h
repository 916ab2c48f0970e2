#pragma once

// The Settings dialog: the microphone, the output heard as "this computer's sound", the
// sound cues and starting with Windows, with OK and Cancel. A standard modal dialog.

#include <windows.h>

#include <optional>
#include <vector>

#include "settings/settings.h"

namespace sonarel::ui {

// The dialog's controls, in their tab order (the labels are no tab stops).
constexpr int ID_SETTINGS_MICROPHONE_LABEL = 301;
constexpr int ID_SETTINGS_MICROPHONE = 302;
constexpr int ID_SETTINGS_OUTPUT_LABEL = 303;
constexpr int ID_SETTINGS_OUTPUT = 304;
constexpr int ID_SETTINGS_SOUND_CUES = 305;
constexpr int ID_SETTINGS_START_WITH_WINDOWS = 306;

inline constexpr wchar_t kSettingsDialogTitle[] = L"Settings";

struct SettingsDialogInput {
  settings::Settings current;
  std::vector<settings::ConnectedDevice> inputs;   // the connected microphones
  std::vector<settings::ConnectedDevice> outputs;  // the connected outputs
};

// Shows the dialog owned by `owner` (disabled meanwhile) and returns once it has closed:
// the settings chosen, with OK; none with Cancel, Esc or the close box. While one is open,
// another call brings it forward and returns none.
std::optional<settings::Settings> show_settings_dialog(HWND owner, const SettingsDialogInput& input);

// The open Settings dialog of this thread, if any.
HWND open_settings_dialog();

}  // namespace sonarel::ui
