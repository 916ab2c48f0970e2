#pragma once

// Which short sound marks a moment of a run, if any: a run that starts or ends while the
// user is elsewhere is never silent, whatever the screen reader. Portable.

#include <optional>

namespace sonarel::speech {

enum class Cue {
  listening_started,  // a short rising two-tone
  song_found,         // a chime
  nothing_found,      // a short falling tone: no song, or the run failed
};

// How the run was started.
enum class RunTrigger {
  window_key,  // F5 and its kin, the button, Ctrl+O or a dropped file: in the window
  global_key,  // Ctrl+Alt+F5 or Ctrl+Alt+Shift+F5, from any program
  tray_menu,   // the notification-area menu
};

// What the run listens to.
enum class CueSource {
  microphone,
  this_computer,       // a single run over what this computer plays
  file,                // an audio file
  keep_microphone,     // keeping listening to the microphone
  keep_this_computer,  // keeping listening to what this computer plays
};

// The moment of the run.
enum class RunMoment {
  started,        // before the capture opens
  song_found,     // the run's song, or a song that keeping listening logged
  nothing_found,  // no song, or a failure
};

struct CueSituation {
  bool cues_on = true;  // the "Sound cues" setting
  RunTrigger trigger = RunTrigger::window_key;
  bool in_front = false;  // sonarel is the foreground window at that moment
  CueSource source = CueSource::microphone;
  RunMoment moment = RunMoment::started;
};

// A cue plays when the run was started by a global key or sonarel is not in front: in
// front, after a key in its window, the screen reader already speaks. Never while this
// computer's sound is being recorded, which would record the cue: not during keeping
// listening to it, nor at the start of a single run over it (the capture opens while the
// cue still plays).
std::optional<Cue> choose_cue(const CueSituation& situation);

}  // namespace sonarel::speech
