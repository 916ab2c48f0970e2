#pragma once

// Plays a sound cue from the program's WAVE resources, without waiting for it.

#include "speech/cue_choice.h"

namespace sonarel::speech {

// PlaySound of the cue's resource in the exe, asynchronously; a missing resource or a
// machine without sound plays nothing (no system default sound instead).
void play_cue(Cue cue);

}  // namespace sonarel::speech
