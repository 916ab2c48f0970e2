#pragma once

#include <windows.h>

#include <string_view>

namespace sonarel::ui {

// The About box of this (the UI) thread; its values are kept between openings.
struct AboutState {
  bool open = false;             // from the start of show_about_box until the window is destroyed
  HWND about_window = nullptr;
  HWND text_field = nullptr;
  HWND close_button = nullptr;
  HWND owner = nullptr;          // disabled while the box is open
  HWND saved_focus = nullptr;    // focused when the box is activated
};

// This thread's About box record.
AboutState& about_state();

// The modal About box, naming the history file in use (UTF-8); returns after it has
// closed. owner may be null. Called without AppState access held.
void show_about_box(HWND owner, std::string_view history_file);

LRESULT CALLBACK about_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Places the caption, the text field and the Close button for the window's client size.
void layout_about_box(HWND about_window);

}  // namespace sonarel::ui
