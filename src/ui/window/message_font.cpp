#include "ui/window/message_font.h"

namespace sonarel::ui {

HFONT choose_message_font() {
  // 504 bytes: the structure with iPaddedBorderWidth, as Windows Vista and later expect.
  constexpr UINT kMetricsSize = 504;
  static_assert(sizeof(NONCLIENTMETRICSW) == kMetricsSize);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = kMetricsSize;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, kMetricsSize, &metrics, 0)) {
    if (HFONT font = CreateFontIndirectW(&metrics.lfMessageFont)) return font;
  }
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace sonarel::ui
