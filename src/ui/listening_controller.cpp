#include "ui/listening_controller.h"

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "listening/file_recognition.h"
#include "platform/text.h"
#include "platform/windows/utf16.h"
#include "speech/announcer.h"
#include "ui/history_list.h"
#include "ui/history_saving.h"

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

// Keeps the song and returns what to tell the user; the save goes on off the UI thread and
// says so if it fails.
std::string keep_found(AppState& state, const history::Track& track) {
  std::string message = found_message(track);
  state.history.entries.insert(state.history.entries.begin(), track);
  save_history(state, message + kSaveFailedSuffix);
  refill_history_list(state);
  SendMessageW(state.history_list, LB_SETCURSEL, 0, 0);
  return message;
}

// The button and the icon's tooltip follow the run in progress.
void show_run(AppState& state) {
  const RunKind run = run_kind(state);
  SetWindowTextW(state.recognise_button, run == RunKind::none ? kRecogniseText : kStopText);
  state.notification_icon.show_run(run);
}

// Tells the user, and when they are in another program, the balloon too: NVDA does not
// speak a background program's notifications (JAWS, spoken to directly, does; the balloon
// stays for the eyes).
// A song logged while keeping listening, with the user in another program, waits for what
// JAWS is reading there rather than cut it off.
void tell(AppState& state, const std::string& message, bool logged_song = false) {
  const bool in_front = speech::main_window_in_front();
  speech::announce(message, logged_song && !in_front ? speech::Announcement::logged_elsewhere
                                                     : speech::Announcement::result);
  if (!in_front) state.notification_icon.show_balloon(message);
}

speech::CueSource cue_source(const AppState& state) {
  if (!state.file_run.empty()) return speech::CueSource::file;
  const bool this_computer = state.source == audio::SoundSource::system_audio;
  if (state.keeping) return this_computer ? speech::CueSource::keep_this_computer : speech::CueSource::keep_microphone;
  return this_computer ? speech::CueSource::this_computer : speech::CueSource::microphone;
}

// The cue of this moment of the run in progress, if choose_cue gives one.
void play_cue_for(AppState& state, speech::RunMoment moment) {
  if (!state.play_cue) return;
  const std::optional<speech::Cue> cue = speech::choose_cue({.cues_on = state.sound_cues,
                                                             .trigger = state.trigger,
                                                             .in_front = speech::main_window_in_front(),
                                                             .source = cue_source(state),
                                                             .moment = moment});
  if (cue) state.play_cue(*cue);
}

// How the start of a run is announced: from another program, NVDA would drop the
// notification, so the cue stands for it unless JAWS takes it.
speech::Announcement start_announcement(speech::RunTrigger trigger) {
  return trigger == speech::RunTrigger::global_key ? speech::Announcement::started_by_global_key
                                                   : speech::Announcement::progress;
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
// icon show it, and its start's cue plays, before the worker opens the capture. Returns
// the flag for the worker.
listening::StopFlag begin_run(AppState& state, std::string file, bool keeping, audio::SoundSource source,
                              speech::RunTrigger trigger) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  state.generation = ++state.last_generation;
  state.stop_flag = flag;
  state.file_run = std::move(file);
  state.keeping = keeping;
  state.source = source;
  state.trigger = trigger;
  show_run(state);
  play_cue_for(state, speech::RunMoment::started);
  return flag;
}

}  // namespace


void start_listening(AppState& state, audio::SoundSource source, speech::RunTrigger trigger) {
  listening::StopFlag flag = begin_run(state, {}, false, source, trigger);
  speech::announce(audio::listening_text(source), start_announcement(trigger));
  end_if_not_started(state, state.start_worker(state.main_window, state.generation, std::move(flag), source));
}

namespace {

// The result of the file recognised beside keeping listening, said as any file's.
void on_side_file_result(AppState& state, const recognition::RecognitionOutcome& outcome) {
  const std::string path = std::move(state.side_file.path);
  state.side_file.stop_flag.reset();
  std::string message;
  if (const auto* failed = std::get_if<recognition::Failed>(&outcome)) {
    message = failed->message;
  } else if (std::holds_alternative<recognition::NoMatch>(outcome)) {
    message = listening::no_song_in_file_text(path);
  } else if (const auto* found = std::get_if<recognition::Found>(&outcome)) {
    message = keep_found(state, found->track);
  }
  const bool song = std::holds_alternative<recognition::Found>(outcome);
  play_cue_for(state, song ? speech::RunMoment::song_found : speech::RunMoment::nothing_found);
  tell(state, message);
}

// Ends the file run beside keeping listening, if any, without a word.
void end_side_file(AppState& state) {
  if (!state.side_file.stop_flag) return;
  state.side_file.stop_flag->store(true);
  state.side_file.stop_flag.reset();
}

// A file while keeping listening: keeping listening goes on, and the file is recognised
// beside it with a generation of its own.
void start_side_file(AppState& state, const std::string& path, speech::RunTrigger trigger) {
  end_side_file(state);
  auto flag = std::make_shared<std::atomic<bool>>(false);
  state.side_file = {++state.last_generation, flag, path};
  speech::announce(listening::recognising_text(path), start_announcement(trigger));
  const listening::WorkerStarted started =
      state.start_file_worker(state.main_window, state.side_file.generation, std::move(flag), path);
  if (!started) on_listen_result(state, state.side_file.generation, started.error());
}

}  // namespace

void start_file_recognition(AppState& state, const std::string& path, speech::RunTrigger trigger) {
  if (state.stop_flag && state.keeping) {
    start_side_file(state, path, trigger);
    return;
  }
  end_run_quietly(state);
  listening::StopFlag flag = begin_run(state, path, false, audio::SoundSource::microphone, trigger);
  speech::announce(listening::recognising_text(path), start_announcement(trigger));
  end_if_not_started(state, state.start_file_worker(state.main_window, state.generation, std::move(flag), path));
}

void start_keep_listening(AppState& state, audio::SoundSource source, speech::RunTrigger trigger) {
  listening::StopFlag flag = begin_run(state, {}, true, source, trigger);
  state.songs_logged = 0;
  speech::announce(keep_listening_text(source), start_announcement(trigger));
  end_if_not_started(state, state.start_keep_worker(state.main_window, state.generation, std::move(flag), source));
}

void stop_listening(AppState& state) {
  if (!state.stop_flag) return;
  end_side_file(state);
  listening::StopFlag flag = std::move(state.stop_flag);
  state.stop_flag.reset();
  flag->store(true);
  show_run(state);
  speech::announce(state.keeping ? stopped_keeping_text(state.songs_logged) : std::string(kStoppedText));
}

void toggle_keep_listening(AppState& state, audio::SoundSource source, speech::RunTrigger trigger) {
  if (state.stop_flag) {
    stop_listening(state);
  } else {
    start_keep_listening(state, source, trigger);
  }
}

void on_listen_song(AppState& state, std::uint64_t generation, const history::Track& track) {
  if (!state.stop_flag || !state.keeping || generation != state.generation) return;
  ++state.songs_logged;
  play_cue_for(state, speech::RunMoment::song_found);
  tell(state, keep_found(state, track), true);
}

void toggle_listening(AppState& state, audio::SoundSource source, speech::RunTrigger trigger) {
  if (state.stop_flag) {
    stop_listening(state);
  } else {
    start_listening(state, source, trigger);
  }
}

void on_listen_status(AppState& state, std::uint64_t generation, const std::string& text) {
  if (state.side_file.stop_flag && generation == state.side_file.generation) {
    SetWindowTextW(state.status_label, platform::to_utf16(text).c_str());
    return;
  }
  if (!state.stop_flag || generation != state.generation) return;
  // Keeping listening reports nothing between songs but what the user must know (the
  // service asking to wait), so what it reports is said.
  if (state.keeping) {
    tell(state, text);
  } else {
    SetWindowTextW(state.status_label, platform::to_utf16(text).c_str());
  }
}

void on_listen_notice(AppState& state, std::uint64_t generation, const std::string& text) {
  if (!state.stop_flag || generation != state.generation) return;
  tell(state, text);
}

void on_listen_result(AppState& state, std::uint64_t generation,
                      const recognition::RecognitionOutcome& outcome) {
  if (state.side_file.stop_flag && generation == state.side_file.generation) {
    on_side_file_result(state, outcome);
    return;
  }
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
  const bool song = std::holds_alternative<recognition::Found>(outcome);
  play_cue_for(state, song ? speech::RunMoment::song_found : speech::RunMoment::nothing_found);
  tell(state, message);
}

}  // namespace sonarel::ui
