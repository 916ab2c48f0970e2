/*
 * Opens the Settings dialog with the current values and applies the differences once it is
 * accepted. The values shown are kept as the "before" side, so a setting the user left alone is
 * neither applied nor written. Each changed setting is tried on its own, and the failures are
 * collected into one announcement. No AppState pointer is held while the dialog is open; applying
 * goes through with_app_state afterwards.
 */
#include "ui/commands/settings_command.h"

#include <string>
#include <utility>

#include "settings/registry_store.h"
#include "speech/announcer.h"
#include "ui/window/app_state.h"
#include "ui/dialogs/settings_dialog.h"
#include "settings/start_with_windows.h"
#include "ui/window/state_work.h"

namespace sonarel::ui {
namespace {

constexpr char kSavedText[] = "Settings saved.";

// Gives an empty list both when no device lister is set and when listing fails.
std::vector<settings::ConnectedDevice> listed(const AppState& state, audio::EndpointKind kind) {
  if (!state.list_devices) return {};
  auto devices = state.list_devices(kind);
  // Without the system's list, the default and the choice (not connected) still show.
  return devices ? std::move(*devices) : std::vector<settings::ConnectedDevice>{};
}

// Keeps what changed between `before` and `after`; the text to say.
std::string apply_settings(AppState& state, const settings::Settings& before, const settings::Settings& after) {
  // A failure doesn't stop the later steps; it adds a sentence here, and an empty string at the
  // end means that nothing failed.
  std::string failures;
  const auto failed = [&](const std::string& text) { failures += (failures.empty() ? "" : " ") + text; };
  // The two devices are written together, so a change to either one stores both.
  if (after.microphone != before.microphone || after.output != before.output) {
    // A run in progress, keeping listening for days, moves to the new device now.
    if (state.use_devices) state.use_devices(after);
    if (auto written = settings::write_device_choices(after, state.settings_place); !written) {
      failed("Could not keep the devices: " + written.error() + ".");
    }
  }
  if (after.sound_cues != before.sound_cues) {
    // Set before storing, so the new choice holds for this run even if it can't be kept. With no
    // store function set, no failure is reported.
    state.sound_cues = after.sound_cues;
    if (state.store_sound_cues && !state.store_sound_cues(after.sound_cues)) {
      failed("The sound cues are " + std::string(after.sound_cues ? "on" : "off") + " until sonarel ends.");
    }
  }
  if (after.start_with_windows != before.start_with_windows) {
    if (after.start_with_windows) {
      if (auto started = settings::start_with_windows(state.window_program, state.startup_keys); !started) {
        failed("Could not make sonarel start with Windows: " + started.error() + ".");
      }
    } else if (auto stopped = settings::stop_starting_with_windows(state.startup_keys); !stopped) {
      failed("Could not stop sonarel starting with Windows: " + stopped.error() + ".");
    }
  }
  return failures.empty() ? std::string(kSavedText) : failures;
}

}  // namespace

void open_settings() {
  // Only one dialog at a time: asking again brings the open one to the front.
  if (HWND open = open_settings_dialog()) {
    SetForegroundWindow(open);
    return;
  }
  const AppState* state = peek_app_state();
  if (state == nullptr) return;
  SettingsDialogInput input;
  input.current = settings::read_stored_settings(state->settings_place);
  // The running value replaces the stored one, as the two differ after a failed store.
  input.current.sound_cues = state->sound_cues;
  input.current.start_with_windows = settings::starts_with_windows(state->window_program, state->startup_keys);
  input.inputs = listed(*state, audio::EndpointKind::input);
  input.outputs = listed(*state, audio::EndpointKind::output);
  const HWND owner = state->main_window;
  state = nullptr;  // the dialog runs a nested message loop

  std::optional<settings::Settings> chosen = show_settings_dialog(owner, input);
  if (!chosen) return;
  // The lambda owns both sets of values, so it doesn't depend on this function's locals.
  with_app_state([before = input.current, after = std::move(*chosen)](AppState& access) {
    speech::announce(apply_settings(access, before, after));
  });
}

}  // namespace sonarel::ui
