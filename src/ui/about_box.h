#pragma once

#include <windows.h>

namespace sonarel::ui {

// The modal About box; returns after it has closed. owner may be null. Called without
// AppState access held.
void show_about_box(HWND owner);

}  // namespace sonarel::ui
