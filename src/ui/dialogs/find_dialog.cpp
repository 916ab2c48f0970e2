#include "ui/dialogs/find_dialog.h"

#include "platform/windows/utf16.h"
#include "ui/dialogs/dialog_template.h"

namespace sonarel::ui {
namespace {

// The dialog open on this thread: at most one.
thread_local HWND g_open_dialog = nullptr;

struct DialogData {
  std::wstring words;  // shown at the start, then what was typed
};

// The layout in dialog units: the label over the edit box, Find and Cancel at the bottom
// right. Creation order is the tab order.
DialogTemplate find_template() {
  constexpr short kMargin = 7;
  constexpr short kWidth = 220;
  constexpr short kInner = kWidth - 2 * kMargin;
  constexpr short kButtonWidth = 50;
  constexpr short kButtonHeight = 14;
  DialogTemplate dialog(kFindDialogTitle, kWidth, 58);
  using enum ControlClass;
  dialog.add({static_text, L"&Find songs holding these words:", ID_FIND_LABEL, SS_LEFT | WS_GROUP, kMargin, 7, kInner, 9});
  dialog.add({edit, L"", ID_FIND_WORDS, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kMargin, 18, kInner, 12});
  dialog.add({button, L"Find", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, kWidth - kMargin - 2 * kButtonWidth - 4, 37,
              kButtonWidth, kButtonHeight});
  dialog.add({button, L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, kWidth - kMargin - kButtonWidth, 37, kButtonWidth,
              kButtonHeight});
  return dialog;
}

std::wstring control_text(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

INT_PTR CALLBACK find_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* data = reinterpret_cast<DialogData*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      data = reinterpret_cast<DialogData*>(lparam);
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      g_open_dialog = dialog;
      center_on_owner(dialog);
      const HWND box = GetDlgItem(dialog, ID_FIND_WORDS);
      SetWindowTextW(box, data->words.c_str());
      // The last words, all selected: typing replaces them, Enter looks for them again.
      SetFocus(box);
      SendMessageW(box, EM_SETSEL, 0, -1);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (data == nullptr) return FALSE;
      switch (LOWORD(wparam)) {
        case IDOK:
          data->words = control_text(GetDlgItem(dialog, ID_FIND_WORDS));
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:  // Cancel, Esc and the close box
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_DESTROY:
      if (g_open_dialog == dialog) g_open_dialog = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

HWND open_find_dialog() { return g_open_dialog; }

std::optional<std::string> show_find_dialog(HWND owner, std::string_view words) {
  if (g_open_dialog != nullptr) {
    SetForegroundWindow(g_open_dialog);
    return std::nullopt;
  }
  DialogData data{platform::to_utf16(words)};
  const DialogTemplate dialog = find_template();
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.get(), owner, find_dialog_proc,
                                                 reinterpret_cast<LPARAM>(&data));
  if (result != IDOK) return std::nullopt;
  return platform::to_utf8(data.words);
}

}  // namespace sonarel::ui
