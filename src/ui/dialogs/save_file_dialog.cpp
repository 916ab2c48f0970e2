/*
 * Runs the system's Save dialog through COM and sorts its outcome into three cases: a path, a
 * cancel, or an error text. A cancel is a success that holds an empty optional, so callers test
 * for the error first and for the path second. Nothing is written here; only the path is returned.
 */
#include "ui/dialogs/save_file_dialog.h"

#include <shobjidl.h>
#include <wrl/client.h>

#include <iterator>

#include "platform/windows/unique_handle.h"
#include "platform/windows/utf16.h"
#include "platform/windows/windows_error.h"

namespace sonarel::ui {
namespace {

constexpr COMDLG_FILTERSPEC kFilters[] = {
    {L"CSV files (*.csv)", L"*.csv"},
};

// Wraps the text as the error side, so that each failing step can return it directly as a
// SaveFileChoice.
std::unexpected<std::string> failure(const char* context, HRESULT error) {
  return std::unexpected(platform::windows_error_text(context, error));
}

}  // namespace

SaveFileChoice show_export_dialog(HWND owner) {
  Microsoft::WRL::ComPtr<IFileSaveDialog> dialog;
  if (const HRESULT created =
          CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
      FAILED(created)) {
    return failure("the Save dialog could not be shown", created);
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // The overwrite question is the Save dialog's default; said here so that it stays.
  dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN);
  dialog->SetFileTypes(static_cast<UINT>(std::size(kFilters)), kFilters);
  dialog->SetFileTypeIndex(1);
  dialog->SetDefaultExtension(L"csv");
  dialog->SetFileName(L"sonarel-history.csv");
  if (const HRESULT shown = dialog->Show(owner); FAILED(shown)) {
    // Show reports a cancel as a failed HRESULT, so it has to be picked out before the other
    // failures.
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::string>{};
    return failure("the Save dialog could not be shown", shown);
  }

  Microsoft::WRL::ComPtr<IShellItem> item;
  if (const HRESULT got = dialog->GetResult(item.GetAddressOf()); FAILED(got)) {
    return failure("the Save dialog gave no file", got);
  }
  PWSTR raw = nullptr;
  const HRESULT named = item->GetDisplayName(SIGDN_FILESYSPATH, &raw);
  // Takes ownership before the checks, so the string is released on every return path.
  const platform::UniqueCoTaskString path(raw);
  // A call that succeeds but yields no string has no error code of its own, so E_UNEXPECTED stands
  // in for it.
  if (FAILED(named) || !path) return failure("the Save dialog gave no file", FAILED(named) ? named : E_UNEXPECTED);
  return std::optional<std::string>{platform::to_utf8(path.get())};
}

}  // namespace sonarel::ui
