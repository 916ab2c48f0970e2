/*
 * Maps a cue to its WAVE resource id and hands it to PlaySoundW, which returns while the sound
 * still plays.
 */
#include "speech/cue_player.h"

#include <windows.h>
#include <mmsystem.h>

#include "speech/cue_ids.h"

namespace sonarel::speech {
namespace {

int resource_of(Cue cue) {
  switch (cue) {
    case Cue::listening_started:
      return SONAREL_CUE_LISTENING_STARTED;
    case Cue::song_found:
      return SONAREL_CUE_SONG_FOUND;
    case Cue::nothing_found:
      return SONAREL_CUE_NOTHING_FOUND;
  }
  return SONAREL_CUE_NOTHING_FOUND;
}

}  // namespace

void play_cue(Cue cue) {
  // Without SND_NOSTOP, a new cue cuts off one that is still playing.
  PlaySoundW(MAKEINTRESOURCEW(resource_of(cue)), GetModuleHandleW(nullptr), SND_RESOURCE | SND_ASYNC | SND_NODEFAULT);
}

}  // namespace sonarel::speech
