#pragma once

// The system's Open dialog for choosing an audio file.

#include <windows.h>

#include <optional>
#include <string>

namespace sonarel::ui {

// Shows the Open dialog (IFileOpenDialog) owned by `owner`, filtered to audio files with
// "All files" beside them; runs a nested message loop. The chosen file's path as UTF-8,
// or nothing when the user cancels or the dialog cannot be shown. UI thread (OLE is
// initialised there).
std::optional<std::string> choose_audio_file(HWND owner);

}  // namespace sonarel::ui
