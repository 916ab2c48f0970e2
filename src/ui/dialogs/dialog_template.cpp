/*
 * Assembles an extended dialog template as a flat run of 16-bit words, and centres an open dialog
 * on its owner. The constructor writes the header, then each add() appends one control and raises
 * the count stored in that header. The fields have no names or offsets in memory, so the order of
 * the appends is the format itself.
 */
#include "ui/dialogs/dialog_template.h"

#include <algorithm>

namespace sonarel::ui {
namespace {

constexpr DWORD kDialogStyle =
    DS_MODALFRAME | DS_SHELLFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr WORD kFontPoints = 8;
constexpr wchar_t kShellFont[] = L"MS Shell Dlg";

// Low word first, as a little-endian DWORD lies in memory: 0x00010002 is stored as 0x0002, 0x0001.
void append_dword(std::vector<WORD>& words, DWORD value) {
  words.push_back(LOWORD(value));
  words.push_back(HIWORD(value));
}

}  // namespace

DialogTemplate::DialogTemplate(std::wstring title, short width, short height) {
  words_.push_back(1);       // dlgVer
  words_.push_back(0xFFFF);  // signature: an extended template
  append_dword(words_, 0);   // helpID
  append_dword(words_, 0);   // exStyle
  append_dword(words_, kDialogStyle);
  // Kept as an index, not a pointer, because later appends can reallocate the vector.
  count_at_ = words_.size();
  words_.push_back(0);  // cDlgItems, counted by add()
  for (short value : {short{0}, short{0}, width, height}) words_.push_back(static_cast<WORD>(value));
  words_.push_back(0);  // no menu
  words_.push_back(0);  // the standard dialog class
  append_text(title);
  // The size, weight, italic and charset, and face name fields are read only because DS_SHELLFONT
  // includes DS_SETFONT; dropping that style means dropping these fields as well.
  words_.push_back(kFontPoints);
  words_.push_back(FW_NORMAL);
  words_.push_back(MAKEWORD(FALSE, DEFAULT_CHARSET));  // italic, charset
  append_text(kShellFont);
}

void DialogTemplate::add(const DialogControl& control) {
  // Every item must start on a DWORD boundary, and the texts before it can leave an odd number of
  // words. After 33 words one padding word is added, so the item starts at word 34.
  align_to_dword();
  append_dword(words_, 0);  // helpID
  append_dword(words_, control.extended_style);
  append_dword(words_, control.style | WS_CHILD | WS_VISIBLE);
  for (short value : {control.x, control.y, control.width, control.height}) words_.push_back(static_cast<WORD>(value));
  append_dword(words_, static_cast<DWORD>(control.id));
  // 0xFFFF announces that an atom follows instead of a class name string.
  words_.push_back(0xFFFF);  // the class by its atom
  words_.push_back(static_cast<WORD>(control.control_class));
  append_text(control.text);
  words_.push_back(0);  // no creation data
  ++words_[count_at_];
}

const DLGTEMPLATE* DialogTemplate::get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

// Strings are stored inline with their terminator; an empty text is therefore a single zero word.
void DialogTemplate::append_text(const std::wstring& text) {
  words_.insert(words_.end(), text.begin(), text.end());
  words_.push_back(0);
}

void DialogTemplate::align_to_dword() {
  // The vector's storage starts on an 8-byte boundary, so an even count of words is a
  // DWORD boundary.
  if (words_.size() % 2 != 0) words_.push_back(0);
}

void center_on_owner(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  RECT owner_rect{};
  RECT dialog_rect{};
  if (owner == nullptr || !GetWindowRect(owner, &owner_rect) || !GetWindowRect(dialog, &dialog_rect)) return;
  const LONG width = dialog_rect.right - dialog_rect.left;
  const LONG height = dialog_rect.bottom - dialog_rect.top;
  // An owner from 100 to 900 and a dialog 300 wide give 100 + (800 - 300) / 2 = 350. A dialog
  // wider than its owner gets a negative offset and overhangs equally on both sides.
  LONG x = owner_rect.left + (owner_rect.right - owner_rect.left - width) / 2;
  LONG y = owner_rect.top + (owner_rect.bottom - owner_rect.top - height) / 2;
  MONITORINFO monitor{.cbSize = sizeof(MONITORINFO)};
  if (GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& work = monitor.rcWork;
    // The right edge is limited first and the left edge last, so a dialog larger than the work
    // area keeps its top left corner visible. With a work area from 0 to 1920 and a width of 300,
    // an x of 1700 becomes 1620.
    x = std::max(work.left, std::min(x, work.right - width));
    y = std::max(work.top, std::min(y, work.bottom - height));
  }
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace sonarel::ui
