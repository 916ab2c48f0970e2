/*
 * Runs the system's Open dialog through COM and turns the chosen shell item into a UTF-8 path.
 * Failure at creation, display or reading the result ends in the same empty optional, so callers
 * cannot tell an error from a cancel.
 */
#include "ui/dialogs/open_file_dialog.h"

#include <shobjidl.h>
#include <wrl/client.h>

#include <iterator>

#include "platform/windows/utf16.h"

namespace sonarel::ui {
namespace {

constexpr COMDLG_FILTERSPEC kFilters[] = {
    {L"Audio files", L"*.wav;*.mp3;*.m4a;*.aac;*.wma;*.flac;*.ogg;*.opus"},
    {L"All files", L"*.*"},
};

}  // namespace

std::optional<std::string> choose_audio_file(HWND owner) {
  Microsoft::WRL::ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
    return std::nullopt;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // Added to the dialog's own defaults rather than replacing them. FOS_FORCEFILESYSTEM keeps out
  // items that have no file system path, which SIGDN_FILESYSPATH needs below.
  dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST);
  dialog->SetFileTypes(static_cast<UINT>(std::size(kFilters)), kFilters);
  // File type indexes count from 1, so this is the audio filter.
  dialog->SetFileTypeIndex(1);
  if (FAILED(dialog->Show(owner))) return std::nullopt;  // cancelled, too

  Microsoft::WRL::ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(item.GetAddressOf()))) return std::nullopt;
  PWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) return std::nullopt;
  std::string chosen = platform::to_utf8(path);
  // The shell allocated the string and the caller owns it; it is freed once the UTF-8 copy exists.
  CoTaskMemFree(path);
  return chosen;
}

}  // namespace sonarel::ui
