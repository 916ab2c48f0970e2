#include "ui/listening_controller.h"

#include <atomic>
#include <memory>
#include <utility>
#include <variant>

#include "listening/file_recognition.h"
#include "platform/text.h"
#include "platform/windows/utf16.h"
#include "speech/announcer.h"
#include "ui/history_list.h"

namespace sonarel::ui {
namespace {

constexpr wchar_t kRecogniseText[] = L"Recognise";
constexpr wchar_t kStopText[] = L"Stop";
constexpr char kStoppedText[] = "Stopped.";
constexpr char kNoMatchText[] = "No song found. Try again closer to the music.";
constexpr char kSaveFailedSuffix[] = ". History could not be saved";

// "Listening continuously…" or "Listening to this computer continuously…".
std::string keep_listening_text(audio::SoundSource source) {
  switch (source) {
    case audio::SoundSource::microphone:
      return "Listening continuously\u2026";
    case audio::SoundSource::system_audio:
      return "Listening to this computer continuously\u2026";
  }
  return {};
}

// "Stopped listening continuously. 3 songs logged."
std::string stopped_keeping_text(int songs) {
  return "Stopped listening continuously. " + std::to_string(songs) + (songs == 1 ? " song" : " songs") + " logged.";
}

// Title first: the reverse of the list's artist – title.
std::string found_message(const history::Track& track) {
  if (track.artist.empty()) return track.title;
  return track.title + std::string(platform::kEnDashSeparator) + track.artist;
}

// Keeps the song and returns what to tell the user.
std::string keep_found(AppState& state, const history::Track& track) {
  std::string message = found_message(track);
  state.history.entries.insert(state.history.entries.begin(), track);
  if (!state.history.save()) message += kSaveFailedSuffix;
  refill_history_list(state);
  SendMessageW(state.history_list, LB_SETCURSEL, 0, 0);
  return message;
}

// True while the user is in sonarel: its main window, or a window it owns (the About box,
// a message box), is the foreground window.
bool in_foreground(HWND main_window) {
  HWND foreground = GetForegroundWindow();
  return foreground != nullptr && GetAncestor(foreground, GA_ROOTOWNER) == main_window;
}

// The button and the icon's tooltip follow the run in progress.
void show_run(AppState& state) {
  const RunKind run = run_kind(state);
  SetWindowTextW(state.recognise_button, run == RunKind::none ? kRecogniseText : kStopText);
  state.notification_icon.show_run(run);
}

// Tells the user, and when they are in another program, the balloon too: screen readers
// do not speak a background program's notifications.
void tell(AppState& state, const std::string& message) {
  speech::announce(message);
  if (!in_foreground(state.main_window)) state.notification_icon.show_balloon(message);
}

// Ends the run in progress without a word: a new one is starting.
void end_run_quietly(AppState& state) {
  if (!state.stop_flag) return;
  state.stop_flag->store(true);
  state.stop_flag.reset();
}

// A run whose thread could not be created ends at once with that failure as its result.
void end_if_not_started(AppState& state, const listening::WorkerStarted& started) {
  if (!started) on_listen_result(state, state.generation, started.error());
}


// A new run's generation and stop flag, with what kind of run it is; the button and the
// icon show it. Returns the flag for the worker.
listening::StopFlag begin_run(AppState& state, std::string file, bool keeping) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  ++state.generation;
  state.stop_flag = flag;
  state.file_run = std::move(file);
  state.keeping = keeping;
  show_run(state);
  return flag;
}

}  // namespace

void start_listening(AppState& state, audio::SoundSource source) {
  listening::StopFlag flag = begin_run(state, {}, false);
  speech::announce(audio::listening_text(source));
  end_if_not_started(state, state.start_worker(state.main_window, state.generation, std::move(flag), source));
}

void start_file_recognition(AppState& state, const std::string& path) {
  end_run_quietly(state);
  listening::StopFlag flag = begin_run(state, path, false);
  speech::announce(listening::recognising_text(path));
  end_if_not_started(state, state.start_file_worker(state.main_window, state.generation, std::move(flag), path));
}

void start_keep_listening(AppState& state, audio::SoundSource source) {
  listening::StopFlag flag = begin_run(state, {}, true);
  state.songs_logged = 0;
  speech::announce(keep_listening_text(source));
  end_if_not_started(state, state.start_keep_worker(state.main_window, state.generation, std::move(flag), source));
}

void stop_listening(AppState& state) {
  if (!state.stop_flag) return;
  listening::StopFlag flag = std::move(state.stop_flag);
  state.stop_flag.reset();
  flag->store(true);
  show_run(state);
  speech::announce(state.keeping ? stopped_keeping_text(state.songs_logged) : std::string(kStoppedText));
}

void toggle_keep_listening(AppState& state, audio::SoundSource source) {
  if (state.stop_flag) {
    stop_listening(state);
  } else {
    start_keep_listening(state, source);
  }
}

void on_listen_song(AppState& state, std::uint64_t generation, const history::Track& track) {
  if (!state.stop_flag || !state.keeping || generation != state.generation) return;
  ++state.songs_logged;
  tell(state, keep_found(state, track));
}

void toggle_listening(AppState& state, audio::SoundSource source) {
  if (state.stop_flag) {
    stop_listening(state);
  } else {
    start_listening(state, source);
  }
}

void on_listen_status(AppState& state, std::uint64_t generation, const std::string& text) {
  if (!state.stop_flag || generation != state.generation) return;
  // Keeping listening reports nothing between songs but what the user must know (the
  // service asking to wait), so what it reports is said.
  if (state.keeping) {
    tell(state, text);
  } else {
    SetWindowTextW(state.status_label, platform::to_utf16(text).c_str());
  }
}

void on_listen_result(AppState& state, std::uint64_t generation,
                      const recognition::RecognitionOutcome& outcome) {
  if (!state.stop_flag || generation != state.generation) return;
  state.stop_flag.reset();  // the worker has finished; the flag is not set
  show_run(state);
  std::string message;
  if (const auto* failed = std::get_if<recognition::Failed>(&outcome)) {
    message = failed->message;
  } else if (std::holds_alternative<recognition::NoMatch>(outcome)) {
    message = state.file_run.empty() ? std::string(kNoMatchText) : listening::no_song_in_file_text(state.file_run);
  } else if (const auto* found = std::get_if<recognition::Found>(&outcome)) {
    message = keep_found(state, found->track);
  }
  tell(state, message);
}

}  // namespace sonarel::ui
