#pragma once

// Every command id of the main window in one space: its controls (WM_COMMAND from the
// button and the list), the history list's commands (its context menu and keys) and the
// notification-area menu (WM_COMMAND). No number stands for two commands.

#include <algorithm>
#include <array>

namespace sonarel::ui {

// The window's controls.
constexpr int ID_RECOGNISE = 101;
constexpr int ID_STATUS = 102;
constexpr int ID_HISTORY_LABEL = 103;
constexpr int ID_HISTORY_LIST = 104;

// The history list's commands; the context menu's items are the same numbers. The menu
// returns its choice (0 for none) rather than posting it, so these never arrive as
// WM_COMMAND, where 1 and 2 would also be IDOK and IDCANCEL.
constexpr int CMD_OPEN = 1;
constexpr int CMD_SEARCH_VIDEO = 2;
constexpr int CMD_COPY_ARTIST_TITLE = 3;
constexpr int CMD_COPY_TITLE = 4;
constexpr int CMD_DELETE = 5;
constexpr int CMD_CLEAR = 6;
constexpr int CMD_EXPORT = 7;
constexpr int CMD_SETTINGS = 8;
constexpr int CMD_FIND = 9;

// The notification-area menu's items.
constexpr int ID_TRAY_RECOGNISE = 201;
constexpr int ID_TRAY_RECOGNISE_SYSTEM = 202;
constexpr int ID_TRAY_SHOW = 203;
constexpr int ID_TRAY_EXIT = 204;
constexpr int ID_TRAY_STOP = 205;
constexpr int ID_TRAY_KEEP = 206;
constexpr int ID_TRAY_KEEP_SYSTEM = 207;
constexpr int ID_TRAY_START_WITH_WINDOWS = 208;
constexpr int ID_TRAY_SOUND_CUES = 209;
constexpr int ID_TRAY_SETTINGS = 210;

namespace command_id_check {

// Every id above, one group a line.
constexpr std::array kAll = {
    ID_RECOGNISE, ID_STATUS, ID_HISTORY_LABEL, ID_HISTORY_LIST,
    CMD_OPEN, CMD_SEARCH_VIDEO, CMD_COPY_ARTIST_TITLE, CMD_COPY_TITLE, CMD_DELETE, CMD_CLEAR, CMD_EXPORT, CMD_SETTINGS, CMD_FIND,
    ID_TRAY_RECOGNISE, ID_TRAY_RECOGNISE_SYSTEM, ID_TRAY_SHOW, ID_TRAY_EXIT, ID_TRAY_STOP,
    ID_TRAY_KEEP, ID_TRAY_KEEP_SYSTEM, ID_TRAY_START_WITH_WINDOWS, ID_TRAY_SOUND_CUES, ID_TRAY_SETTINGS,
};

constexpr bool all_distinct_and_positive() {
  std::array sorted = kAll;
  std::ranges::sort(sorted);
  return sorted.front() > 0 && std::ranges::adjacent_find(sorted) == sorted.end();
}

static_assert(all_distinct_and_positive(), "two commands share an id, or an id is 0 (a menu's \"nothing chosen\")");

}  // namespace command_id_check

}  // namespace sonarel::ui
