#pragma once

#include <windows.h>

#include <array>

namespace sonarel::ui {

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

}  // namespace sonarel::ui
