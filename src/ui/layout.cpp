/*
 * Stacks the main window's four controls from the top at DPI-scaled offsets and gives the list the
 * height that remains.
 */
#include "ui/app_state.h"

#include <algorithm>

namespace sonarel::ui {

void layout_main_window(AppState& state) {
  RECT client{};
  GetClientRect(state.main_window, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  const UINT dpi = GetDpiForWindow(state.main_window);
  const int m = scaled(10, dpi);
  const int w = width - 2 * m;
  MoveWindow(state.recognise_button, m, m, scaled(140, dpi), scaled(30, dpi), TRUE);
  MoveWindow(state.status_label, m, m + scaled(38, dpi), w, scaled(36, dpi), TRUE);
  MoveWindow(state.history_label, m, m + scaled(80, dpi), w, scaled(20, dpi), TRUE);
  const int list_y = m + scaled(102, dpi);
  // If scaled() returned its values unchanged, a client height of 400 would give 400 - 10 - 112 =
  // 278. In a very low window the list keeps its minimum height and runs past the bottom edge.
  MoveWindow(state.history_list, m, list_y, w, std::max(scaled(40, dpi), height - m - list_y), TRUE);
}

}  // namespace sonarel::ui
