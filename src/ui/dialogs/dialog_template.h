#pragma once

// A dialog template built in memory (DLGTEMPLATEEX and its items), for dialogs in the
// standard style without a resource script: DialogBoxIndirectParamW takes it as it is.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sonarel::ui {

// The predefined control classes by their atoms.
enum class ControlClass : std::uint16_t {
  button = 0x0080,
  edit = 0x0081,
  static_text = 0x0082,
  list_box = 0x0083,
  combo_box = 0x0085,
};

// One control, placed in dialog units.
struct DialogControl {
  ControlClass control_class;
  std::wstring text;
  int id;
  DWORD style;  // WS_CHILD | WS_VISIBLE are added
  short x, y, width, height;
  DWORD extended_style = 0;
};

class DialogTemplate {
 public:
  // A modal dialog in the shell font ("MS Shell Dlg", 8 points), sized in dialog units.
  DialogTemplate(std::wstring title, short width, short height);

  void add(const DialogControl& control);
  // The template; valid until the next add().
  const DLGTEMPLATE* get() const;

 private:
  void append_text(const std::wstring& text);
  void align_to_dword();

  std::vector<WORD> words_;
  std::size_t count_at_ = 0;  // where the item count is
};

// Places the dialog over the middle of its owner, as dialogs open, kept inside the work area
// of the owner's monitor. For WM_INITDIALOG; a dialog without an owner stays where it is.
void center_on_owner(HWND dialog);

}  // namespace sonarel::ui
