#pragma once

#include <windows.h>

#include <array>

namespace sonarel::ui {

struct AppState;

// n × dpi ÷ 96, truncated toward zero; a DPI below 97 (0 on failure) counts as 96.
int scaled(int n, UINT dpi) noexcept;

struct ControlPlace {
  int x;
  int y;
  int width;
  int height;
  friend bool operator==(const ControlPlace&, const ControlPlace&) = default;
};

// Where the button, the status line, the caption and the list go (in that order) for a
// client area of the given size at the given DPI.
std::array<ControlPlace, 4> main_window_layout(int client_width, int client_height, UINT dpi);

// Places the four controls of the main window for its client size and DPI.
void layout_main_window(AppState& state);

}  // namespace sonarel::ui
