#pragma once

// The program's icon resource (program_icon.rc): the exe's icon, the window class's and
// the notification area's.

#include <windows.h>

namespace sonarel::ui {

// The resource id in program_icon.rc.
constexpr int kProgramIconId = 1;

// The icon at the size of the system metrics given (SM_CXICON or SM_CXSMICON); shared, so
// never destroyed. Null when the module carries no icon resource.
HICON load_program_icon(HINSTANCE instance, int width_metric, int height_metric);

}  // namespace sonarel::ui
