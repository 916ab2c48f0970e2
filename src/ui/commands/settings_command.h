#pragma once

// Ctrl+comma, and "Settings…" in the notification-area menu and the history menu: the
// Settings dialog over what is chosen now. OK keeps what changed (the devices in the
// registry, the sound cues, starting with Windows) and says so; Cancel changes nothing.

namespace sonarel::ui {

void open_settings();

}  // namespace sonarel::ui
