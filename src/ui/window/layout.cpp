/*
 * Works out where the main window's four stacked controls go and moves them there. The distances
 * grow with the DPI, and the list takes the height that is left.
 */
#include "ui/window/layout.h"

#include <algorithm>

#include "ui/window/app_state.h"

namespace sonarel::ui {

int scaled(int n, UINT dpi) noexcept {
  const int effective = dpi < 97 ? 96 : static_cast<int>(dpi);
  // Multiplies before dividing to keep the fraction until the end: 30 at 120 DPI is 3600 / 96, so
  // 37.
  return n * effective / 96;
}

std::array<ControlPlace, 4> main_window_layout(int client_width, int client_height, UINT dpi) {
  // Each distance is scaled by itself and sums are made of scaled terms.
  const int m = scaled(10, dpi);
  const int w = client_width - 2 * m;
  // At 96 DPI the list starts at 10 + 102 = 112; a client height of 400 leaves it 278, and it
  // never gets less than 40.
  const int list_y = m + scaled(102, dpi);
  return {{
      {m, m, scaled(140, dpi), scaled(30, dpi)},
      {m, m + scaled(38, dpi), w, scaled(36, dpi)},
      {m, m + scaled(80, dpi), w, scaled(20, dpi)},
      {m, list_y, w, std::max(scaled(40, dpi), client_height - m - list_y)},
  }};
}

void layout_main_window(AppState& state) {
  RECT client{};
  GetClientRect(state.main_window, &client);
  const auto places = main_window_layout(client.right - client.left, client.bottom - client.top,
                                         GetDpiForWindow(state.main_window));
  // Must keep the order of main_window_layout's places, as the two are paired by index.
  const HWND controls[] = {state.recognise_button, state.status_label, state.history_label,
                           state.history_list};
  for (std::size_t i = 0; i < places.size(); ++i)
    MoveWindow(controls[i], places[i].x, places[i].y, places[i].width, places[i].height, TRUE);
}

}  // namespace sonarel::ui
