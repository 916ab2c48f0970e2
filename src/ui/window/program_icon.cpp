/*
 * Turns the two metric indexes into pixel sizes with GetSystemMetrics, then asks LoadImageW for
 * the icon resource as shared.
 */
#include "ui/window/program_icon.h"

namespace sonarel::ui {

HICON load_program_icon(HINSTANCE instance, int width_metric, int height_metric) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON,
                                       GetSystemMetrics(width_metric), GetSystemMetrics(height_metric), LR_SHARED));
}

}  // namespace sonarel::ui
