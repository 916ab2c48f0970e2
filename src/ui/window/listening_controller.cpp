#include "ui/window/listening_controller.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "listening/file_recognition.h"
#include "platform/text.h"
#include "platform/windows/utf16.h"
#include "speech/announcer.h"
#include "ui/window/history_list.h"
#include "ui/window/history_saving.h"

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
  insert_history_line(state, 0);
  SendMessageW(state.history_list, LB_SETCURSEL, 0, 0);
  save_history(state, message + kSaveFailedSuffix);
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
// stays for the eyes). What keeping listening reports (a logged song, the sound that
// stopped, the service out of reach) while the user is in another program waits for what
// JAWS is reading there rather than cut it off: the user did not just ask for it.
void tell(AppState& state, const std::string& message, bool from_keeping = false) {
  const bool in_front = speech::main_window_in_front();
  speech::announce(message, speech::report_announcement(from_keeping, in_front));
  if (!in_front) state.notification_icon.show_balloon(message);
}

speech::CueSource sound_cue_source(const AppState::SoundRun& run) {
  const bool this_computer = run.source == audio::SoundSource::system_audio;
  if (run.keeping) return this_computer ? speech::CueSource::keep_this_computer : speech::CueSource::keep_microphone;
  return this_computer ? speech::CueSource::this_computer : speech::CueSource::microphone;
}

// The cue of this moment of a run, if choose_cue gives one.
void play_cue(AppState& state, speech::RunTrigger trigger, speech::CueSource source, speech::RunMoment moment) {
  if (!state.play_cue) return;
  const std::optional<speech::Cue> cue = speech::choose_cue({.cues_on = state.sound_cues,
                                                             .trigger = trigger,
                                                             .in_front = speech::main_window_in_front(),
                                                             .source = source,
                                                             .moment = moment});
  if (cue) state.play_cue(*cue);
}

void play_sound_cue(AppState& state, speech::RunMoment moment) {
  play_cue(state, state.sound.trigger, sound_cue_source(state.sound), moment);
}

void play_file_cue(AppState& state, speech::RunMoment moment) {
  play_cue(state, state.file.trigger, speech::CueSource::file, moment);
}

// How the start of a run is announced: from another program, NVDA would drop the
// notification, so the cue stands for it unless JAWS takes it.
speech::Announcement start_announcement(speech::RunTrigger trigger) {
  return trigger == speech::RunTrigger::global_key ? speech::Announcement::started_by_global_key
                                                   : speech::Announcement::progress;
}

// Sets the run's stop flag and forgets it; its worker ends on its own. True when it ran.
bool end_run(listening::StopFlag& stop_flag) {
  if (!stop_flag) return false;
  stop_flag->store(true);
  stop_flag.reset();
  return true;
}

listening::StopFlag new_stop_flag() { return std::make_shared<std::atomic<bool>>(false); }

// A new sound run's generation and stop flag; the button and the icon show it, and its
// start's cue plays, before the worker opens the capture. Returns the flag for the worker.
listening::StopFlag begin_sound_run(AppState& state, bool keeping, audio::SoundSource source,
                                    speech::RunTrigger trigger) {
  listening::StopFlag flag = new_stop_flag();
  state.sound = {.generation = ++state.last_generation,
                 .stop_flag = flag,
                 .keeping = keeping,
                 .source = source,
                 .trigger = trigger,
                 .songs_logged = 0};
  show_run(state);
  play_sound_cue(state, speech::RunMoment::started);
  return flag;
}

// What a run's outcome says: the song kept and named, nothing found, or the failure.
std::string outcome_message(AppState& state, const recognition::RecognitionOutcome& outcome,
                            const std::string& no_match) {
  if (const auto* failed = std::get_if<recognition::Failed>(&outcome)) return failed->message;
  if (const auto* found = std::get_if<recognition::Found>(&outcome)) return keep_found(state, found->track);
  return no_match;
}

speech::RunMoment outcome_moment(const recognition::RecognitionOutcome& outcome) {
  return std::holds_alternative<recognition::Found>(outcome) ? speech::RunMoment::song_found
                                                             : speech::RunMoment::nothing_found;
}

void on_file_result(AppState& state, const recognition::RecognitionOutcome& outcome) {
  state.file.stop_flag.reset();  // the worker has finished; the flag is not set
  show_run(state);
  const std::string message = outcome_message(state, outcome, listening::no_song_in_file_text(state.file.path));
  play_file_cue(state, outcome_moment(outcome));
  tell(state, message);
}

void on_sound_result(AppState& state, const recognition::RecognitionOutcome& outcome) {
  state.sound.stop_flag.reset();
  show_run(state);
  const std::string message = outcome_message(state, outcome, kNoMatchText);
  play_sound_cue(state, outcome_moment(outcome));
  tell(state, message);
}

}  // namespace

void start_listening(AppState& state, audio::SoundSource source, speech::RunTrigger trigger) {
  end_run(state.file.stop_flag);
  listening::StopFlag flag = begin_sound_run(state, false, source, trigger);
  speech::announce(audio::listening_text(source), start_announcement(trigger));
  const listening::WorkerStarted started =
      state.start_worker(state.main_window, state.sound.generation, std::move(flag), source);
  if (!started) on_listen_result(state, state.sound.generation, started.error());
}

void start_file_recognition(AppState& state, const std::string& path, speech::RunTrigger trigger) {
  // Keeping listening goes on beside the file; a run once over a sound source gives way.
  if (!state.sound.keeping) end_run(state.sound.stop_flag);
  end_run(state.file.stop_flag);
  listening::StopFlag flag = new_stop_flag();
  state.file = {.generation = ++state.last_generation, .stop_flag = flag, .path = path, .trigger = trigger};
  show_run(state);
  if (!state.sound.stop_flag) play_file_cue(state, speech::RunMoment::started);
  speech::announce(listening::recognising_text(path), start_announcement(trigger));
  const listening::WorkerStarted started =
      state.start_file_worker(state.main_window, state.file.generation, std::move(flag), path);
  if (!started) on_listen_result(state, state.file.generation, started.error());
}

void start_keep_listening(AppState& state, audio::SoundSource source, speech::RunTrigger trigger) {
  end_run(state.file.stop_flag);
  listening::StopFlag flag = begin_sound_run(state, true, source, trigger);
  state.keeping_runs.push_back(state.sound.generation);
  speech::announce(keep_listening_text(source), start_announcement(trigger));
  const listening::WorkerStarted started =
      state.start_keep_worker(state.main_window, state.sound.generation, std::move(flag), source);
  if (!started) on_listen_result(state, state.sound.generation, started.error());
}

void stop_listening(AppState& state) {
  const bool file = end_run(state.file.stop_flag);
  const bool sound = end_run(state.sound.stop_flag);
  if (!file && !sound) return;
  show_run(state);
  speech::announce(sound && state.sound.keeping ? stopped_keeping_text(state.sound.songs_logged)
                                                : std::string(kStoppedText));
}

void end_runs_quietly(AppState& state) {
  end_run(state.file.stop_flag);
  end_run(state.sound.stop_flag);
}

bool listening_now(const AppState& state) { return state.sound.stop_flag || state.file.stop_flag; }

void toggle_keep_listening(AppState& state, audio::SoundSource source, speech::RunTrigger trigger) {
  if (listening_now(state)) {
    stop_listening(state);
  } else {
    start_keep_listening(state, source, trigger);
  }
}

void toggle_listening(AppState& state, audio::SoundSource source, speech::RunTrigger trigger) {
  if (listening_now(state)) {
    stop_listening(state);
  } else {
    start_listening(state, source, trigger);
  }
}

void on_listen_song(AppState& state, std::uint64_t generation, const history::Track& track) {
  // A song found while its run was stopping was heard all the same, and the history keeps
  // it, also when a newer run has started meanwhile; only the run in progress counts it.
  if (std::ranges::find(state.keeping_runs, generation) == state.keeping_runs.end()) return;
  if (state.sound.keeping && generation == state.sound.generation) {
    ++state.sound.songs_logged;
    play_sound_cue(state, speech::RunMoment::song_found);
  }
  tell(state, keep_found(state, track), true);
}

void on_listen_status(AppState& state, std::uint64_t generation, const listening::RunStatus& status) {
  const bool file = state.file.stop_flag && generation == state.file.generation;
  const bool sound = state.sound.stop_flag && generation == state.sound.generation;
  if (!file && !sound) return;
  if (status.kind == listening::RunStatus::Kind::notice) {
    tell(state, status.text, sound && state.sound.keeping);
  } else {
    SetWindowTextW(state.status_label, platform::to_utf16(status.text).c_str());
  }
}

void on_listen_result(AppState& state, std::uint64_t generation,
                      const recognition::RecognitionOutcome& outcome) {
  // A worker's result is the last it posts: no song of that run comes after it.
  std::erase(state.keeping_runs, generation);
  if (state.file.stop_flag && generation == state.file.generation) {
    on_file_result(state, outcome);
  } else if (state.sound.stop_flag && generation == state.sound.generation) {
    on_sound_result(state, outcome);
  }
}

}  // namespace sonarel::ui
