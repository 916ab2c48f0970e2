#include "ui/window/message_loop.h"

#include "history/file_names.h"
#include "ui/dialogs/about_box.h"
#include "ui/window/app_state.h"
#include "ui/commands/find_command.h"
#include "ui/commands/history_commands.h"
#include "ui/commands/history_export_command.h"
#include "ui/window/listening_controller.h"
#include "ui/dialogs/open_file_dialog.h"
#include "ui/commands/settings_command.h"
#include "ui/window/state_work.h"

namespace sonarel::ui {
namespace {

bool key_down(int virtual_key) { return (GetKeyState(virtual_key) & 0x8000) != 0; }

// Ctrl+O: the Open dialog, then a run over the chosen file. No access to the state is
// held while the dialog runs its own message loop.
void open_audio_file() {
  const AppState* state = peek_app_state();
  if (state == nullptr) return;
  const std::optional<std::string> path = choose_audio_file(state->main_window);
  if (!path) return;
  with_app_state([file = *path](AppState& access) { start_file_recognition(access, file); });
}

// The list keys act only while the list box has the focus (it is the message's window).
bool addressed_to_history_list(const MSG& msg) {
  const AppState* state = peek_app_state();
  return state != nullptr && msg.hwnd == state->history_list;
}

// The history command of a list key, or 0.
int list_key_command(WPARAM key, bool control, bool shift) {
  switch (key) {
    case VK_RETURN:
      return CMD_OPEN;
    case VK_DELETE:
      return CMD_DELETE;
    case 'C':
      if (!control) return 0;
      return shift ? CMD_COPY_TITLE : CMD_COPY_ARTIST_TITLE;
    case 'Y':
      return control ? CMD_SEARCH_VIDEO : 0;
    default:
      return 0;
  }
}

}  // namespace

bool handle_program_key(const MSG& msg) {
  if (msg.message != WM_KEYDOWN) return false;
  const bool control = key_down(VK_CONTROL);
  const bool shift = key_down(VK_SHIFT);
  switch (msg.wParam) {
    case VK_ESCAPE:
      with_app_state([](AppState& state) { stop_listening(state); });
      return true;
    case VK_F1: {
      const AppState* state = peek_app_state();
      show_about_box(state != nullptr ? state->main_window : nullptr,
                     state != nullptr ? history::path_to_utf8(state->history.path) : std::string());
      return true;
    }
    case VK_F5:
      // F5 listens to the microphone, Shift+F5 to what this computer plays; with Ctrl they
      // keep listening. Any of them stops a run.
      with_app_state([control, shift](AppState& state) {
        const auto source = shift ? audio::SoundSource::system_audio : audio::SoundSource::microphone;
        if (control) {
          toggle_keep_listening(state, source);
        } else {
          toggle_listening(state, source);
        }
      });
      return true;
    case 'O':
      if (!control || shift) break;
      open_audio_file();
      return true;
    case 'E':
      // Anywhere in the window, like Ctrl+O: the whole history, whatever has the focus.
      if (!control || shift) break;
      export_history_to_chosen_file();
      return true;
    case 'F':
      // Like Ctrl+E: the history is searched whatever has the focus, and the song found gets it.
      if (!control || shift) break;
      open_find();
      return true;
    case VK_F3:
      if (control) break;
      find_again(shift ? history::SearchDirection::newer : history::SearchDirection::older);
      return true;
    case VK_OEM_COMMA:
      // Ctrl+comma, the usual key for a program's settings; F4 would take the key that
      // opens a list's choices and lies beside Alt+F4.
      if (!control || shift) break;
      open_settings();
      return true;
    default:
      break;
  }
  const int command = list_key_command(msg.wParam, control, shift);
  if (command == 0 || !addressed_to_history_list(msg)) return false;
  run_history_command(command);
  return true;
}

void process_message(MSG& msg) {
  if (handle_program_key(msg)) return;
  const AppState* state = peek_app_state();
  // IsDialogMessageW gives Tab between the controls and the button's own keys.
  if (state != nullptr && IsDialogMessageW(state->main_window, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

int run_message_loop() {
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) process_message(msg);
  // Work that waited for the state when the window went (its font and icon).
  run_waiting_state_work();
  return 0;
}

}  // namespace sonarel::ui
