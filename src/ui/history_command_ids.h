#pragma once

#include <array>
#include <string_view>

namespace sonarel::ui {

// The history list's commands; the context menu's item ids are the same numbers.
constexpr int CMD_OPEN = 1;
constexpr int CMD_SEARCH_VIDEO = 2;
constexpr int CMD_COPY_ARTIST_TITLE = 3;
constexpr int CMD_COPY_TITLE = 4;
constexpr int CMD_DELETE = 5;
constexpr int CMD_CLEAR = 6;

struct HistoryMenuItem {
  int command;
  std::string_view text;  // UTF-8; "&" marks the mnemonic, a tab starts the key name
};

// The context menu, in order.
inline constexpr std::array<HistoryMenuItem, 6> kHistoryMenuItems{{
    {CMD_OPEN, "&Open on Shazam\tEnter"},
    {CMD_SEARCH_VIDEO, "Search on &YouTube\tCtrl+Y"},
    {CMD_COPY_ARTIST_TITLE, "&Copy artist and title\tCtrl+C"},
    {CMD_COPY_TITLE, "Copy &title\tCtrl+Shift+C"},
    {CMD_DELETE, "&Delete\tDelete"},
    {CMD_CLEAR, "C&lear history\u2026"},
}};

}  // namespace sonarel::ui
