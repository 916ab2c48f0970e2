#include "ui/commands/history_export_command.h"

#include <string>
#include <utility>

#include "history/file_names.h"
#include "history/history_export.h"
#include "listening/file_recognition.h"
#include "speech/announcer.h"
#include "ui/window/app_state.h"

namespace sonarel::ui {

void export_history_to_chosen_file() {
  ExportFileChooser choose;
  HWND owner = nullptr;
  if (AppStateAccess state; state) {
    choose = state->choose_export_file;
    owner = state->main_window;
  }
  if (!choose) return;
  const SaveFileChoice choice = choose(owner);  // a nested message loop: no access held
  if (!choice) {
    speech::announce(history::export_outcome_text("", std::unexpected(choice.error())));
    return;
  }
  if (!choice->has_value()) return;  // cancelled
  const std::string& path = **choice;

  history::ExportResult exported;
  {
    AppStateAccess state;
    if (!state) return;
    // The entries as they are now, which the list shows: a song found while the dialog
    // was open is in the file too.
    exported = history::export_history(state->history.entries, history::path_from_utf8(path));
  }
  speech::announce(history::export_outcome_text(listening::file_display_name(path), exported));
}

}  // namespace sonarel::ui
