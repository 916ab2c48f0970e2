#pragma once

#include <array>
#include <string_view>

#include "ui/window/command_ids.h"

namespace sonarel::ui {

struct HistoryMenuItem {
  int command;
  std::string_view text;  // UTF-8; "&" marks the mnemonic, a tab starts the key name
};

// The history list's context menu, in order.
inline constexpr std::array<HistoryMenuItem, 9> kHistoryMenuItems{{
    {CMD_OPEN, "&Open on Shazam\tEnter"},
    {CMD_SEARCH_VIDEO, "Search on &YouTube\tCtrl+Y"},
    {CMD_COPY_ARTIST_TITLE, "&Copy artist and title\tCtrl+C"},
    {CMD_COPY_TITLE, "Copy &title\tCtrl+Shift+C"},
    {CMD_DELETE, "&Delete\tDelete"},
    {CMD_FIND, "&Find\u2026\tCtrl+F"},
    {CMD_EXPORT, "&Export history\u2026\tCtrl+E"},
    {CMD_CLEAR, "C&lear history\u2026"},
    {CMD_SETTINGS, "&Settings\u2026\tCtrl+,"},
}};

}  // namespace sonarel::ui
