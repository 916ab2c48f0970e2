/*
 * Rules out silence first: the setting, then a capture that would pick the cue up, then a user
 * already in front; only a moment that passes these checks is mapped to its sound.
 */
#include "speech/cue_choice.h"

namespace sonarel::speech {
namespace {

Cue cue_of(RunMoment moment) {
  switch (moment) {
    case RunMoment::started:
      return Cue::listening_started;
    case RunMoment::song_found:
      return Cue::song_found;
    case RunMoment::nothing_found:
      return Cue::nothing_found;
  }
  return Cue::nothing_found;
}

// The loopback capture is open at that moment (or opens while the cue plays).
bool records_this_computer(CueSource source, RunMoment moment) {
  if (source == CueSource::keep_this_computer) return true;
  return source == CueSource::this_computer && moment == RunMoment::started;
}

}  // namespace

std::optional<Cue> choose_cue(const CueSituation& situation) {
  if (!situation.cues_on) return std::nullopt;
  if (records_this_computer(situation.source, situation.moment)) return std::nullopt;
  // A tray_menu run counts like a window_key one here: silent in front, heard from elsewhere.
  if (situation.trigger != RunTrigger::global_key && situation.in_front) return std::nullopt;
  return cue_of(situation.moment);
}

}  // namespace sonarel::speech
