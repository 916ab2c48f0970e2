#pragma once

#include <windows.h>

namespace sonarel::ui {

// The system's message font (SPI_GETNONCLIENTMETRICS, structure size 504), or the stock
// DEFAULT_GUI_FONT when that fails. The caller deletes it when its window has gone
// (deleting the stock font does nothing).
HFONT choose_message_font();

}  // namespace sonarel::ui
