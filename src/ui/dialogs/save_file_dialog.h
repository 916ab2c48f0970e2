#pragma once

// The system's Save dialog for choosing where the history's CSV export goes.

#include <windows.h>

#include <expected>
#include <optional>
#include <string>

namespace sonarel::ui {

// The chosen file's path (UTF-8); nothing when the user cancelled; why, when the dialog
// could not be shown or gave no path.
using SaveFileChoice = std::expected<std::optional<std::string>, std::string>;

// Shows the Save dialog (IFileSaveDialog) owned by `owner`: "sonarel-history.csv" as the
// name, "CSV files (*.csv)" as the one type, .csv added to a name typed without an
// extension, and a question before an existing file is replaced. Runs a nested message
// loop. UI thread (OLE is initialised there).
SaveFileChoice show_export_dialog(HWND owner);

}  // namespace sonarel::ui
