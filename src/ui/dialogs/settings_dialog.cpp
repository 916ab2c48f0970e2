/*
 * Shows a modal Settings dialog from a template built in memory and returns the edited settings.
 * show_settings_dialog puts a DialogData on its stack and passes its address to the dialog
 * procedure, which fills the controls from it and, on OK, writes the choices back before ending
 * the dialog. The modal call returns only after that, so the pointer stays valid throughout. A
 * thread-local window handle, set at WM_INITDIALOG and cleared at WM_DESTROY, keeps a second
 * dialog from opening on the same thread.
 */
#include "ui/dialogs/settings_dialog.h"

#include <string>

#include "platform/windows/utf16.h"
#include "settings/device_list.h"
#include "ui/dialogs/dialog_template.h"

namespace sonarel::ui {
namespace {

// The dialog open on this thread: at most one.
thread_local HWND g_open_dialog = nullptr;

// Shared by show_settings_dialog and the dialog procedure for one opening. The input is borrowed
// from the caller; the device entries must stay unchanged while the dialog is open, since list
// positions are used as indexes into them.
struct DialogData {
  const SettingsDialogInput* input;
  settings::DeviceEntries microphones;
  settings::DeviceEntries outputs;
  settings::Settings chosen;
};

// The layout in dialog units: two labelled lists, two check boxes, OK and Cancel at the
// bottom right. Creation order is the tab order, each label just before its list, so that
// its access key reaches the list and screen readers take it as the list's name.
DialogTemplate settings_template() {
  constexpr short kMargin = 7;
  constexpr short kWidth = 250;
  constexpr short kInner = kWidth - 2 * kMargin;
  constexpr short kButtonWidth = 50;
  constexpr short kButtonHeight = 14;
  DialogTemplate dialog(kSettingsDialogTitle, kWidth, 124);
  using enum ControlClass;
  dialog.add({static_text, L"&Microphone:", ID_SETTINGS_MICROPHONE_LABEL, SS_LEFT | WS_GROUP, kMargin, 7, kInner, 9});
  // The height of 120 covers the dropped-down list as well as the closed box, which is why it may
  // reach past the dialog's height of 124. Without CBS_SORT the items keep the order in which they
  // are added, as chosen_entry requires.
  dialog.add({combo_box, L"", ID_SETTINGS_MICROPHONE, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kMargin, 18, kInner, 120});
  dialog.add({static_text, L"This computer's sound &from:", ID_SETTINGS_OUTPUT_LABEL, SS_LEFT, kMargin, 37, kInner, 9});
  dialog.add({combo_box, L"", ID_SETTINGS_OUTPUT, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kMargin, 48, kInner, 120});
  dialog.add({button, L"Sound &cues", ID_SETTINGS_SOUND_CUES, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, kMargin, 69, kInner, 10});
  dialog.add({button, L"Start with &Windows", ID_SETTINGS_START_WITH_WINDOWS, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP,
              kMargin, 83, kInner, 10});
  // OK starts at 250 - 7 - 100 - 4 = 139 and ends at 189; Cancel starts at 250 - 7 - 50 = 193,
  // which leaves a gap of 4 and the margin of 7 on the right.
  dialog.add({button, L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, kWidth - kMargin - 2 * kButtonWidth - 4, 103,
              kButtonWidth, kButtonHeight});
  dialog.add({button, L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, kWidth - kMargin - kButtonWidth, 103, kButtonWidth,
              kButtonHeight});
  return dialog;
}

void fill_list(HWND list, const settings::DeviceEntries& entries) {
  for (const settings::DeviceEntry& entry : entries.entries) {
    // The temporary UTF-16 string lives until SendMessageW returns, and the combo box keeps its
    // own copy.
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(platform::to_utf16(entry.text).c_str()));
  }
  SendMessageW(list, CB_SETCURSEL, entries.selected, 0);
}

// Maps the list position back to its entry. With no selection (CB_ERR, which is -1) or a position
// out of range, it falls back to the entry selected at the start, so entries.selected must be a
// valid index.
settings::DeviceChoice chosen_entry(HWND list, const settings::DeviceEntries& entries) {
  const LRESULT index = SendMessageW(list, CB_GETCURSEL, 0, 0);
  if (index < 0 || static_cast<std::size_t>(index) >= entries.entries.size()) return entries.entries[entries.selected].choice;
  return entries.entries[static_cast<std::size_t>(index)].choice;
}

void set_check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

INT_PTR CALLBACK settings_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null until WM_INITDIALOG has stored the pointer; messages such as WM_SETFONT arrive before
  // that.
  auto* data = reinterpret_cast<DialogData*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      data = reinterpret_cast<DialogData*>(lparam);
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      g_open_dialog = dialog;
      center_on_owner(dialog);
      const settings::Settings& current = data->input->current;
      fill_list(GetDlgItem(dialog, ID_SETTINGS_MICROPHONE), data->microphones);
      fill_list(GetDlgItem(dialog, ID_SETTINGS_OUTPUT), data->outputs);
      set_check(dialog, ID_SETTINGS_SOUND_CUES, current.sound_cues);
      set_check(dialog, ID_SETTINGS_START_WITH_WINDOWS, current.start_with_windows);
      return TRUE;  // the focus goes to the first tab stop, the microphone's list
    }
    case WM_COMMAND:
      // Guards against commands sent before the data pointer is stored.
      if (data == nullptr) return FALSE;
      switch (LOWORD(wparam)) {
        case IDOK:
          // The controls are read while they still exist; after EndDialog the caller sees only
          // what is in data->chosen.
          data->chosen.microphone = chosen_entry(GetDlgItem(dialog, ID_SETTINGS_MICROPHONE), data->microphones);
          data->chosen.output = chosen_entry(GetDlgItem(dialog, ID_SETTINGS_OUTPUT), data->outputs);
          data->chosen.sound_cues = checked(dialog, ID_SETTINGS_SOUND_CUES);
          data->chosen.start_with_windows = checked(dialog, ID_SETTINGS_START_WITH_WINDOWS);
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

HWND open_settings_dialog() { return g_open_dialog; }

std::optional<settings::Settings> show_settings_dialog(HWND owner, const SettingsDialogInput& input) {
  if (g_open_dialog != nullptr) {
    SetForegroundWindow(g_open_dialog);
    return std::nullopt;
  }
  // chosen starts as a copy of the current settings, so a field without a control in this dialog
  // comes back unchanged.
  DialogData data{&input, settings::device_entries(input.inputs, input.current.microphone),
                  settings::device_entries(input.outputs, input.current.output), input.current};
  const DialogTemplate dialog = settings_template();
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.get(), owner, settings_dialog_proc,
                                                 reinterpret_cast<LPARAM>(&data));
  // Covers a cancel and also a dialog that could not be created, for which the call returns 0 or
  // -1.
  if (result != IDOK) return std::nullopt;
  return data.chosen;
}

}  // namespace sonarel::ui
