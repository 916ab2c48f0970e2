#pragma once

#include <string>

#include "history/track.h"

namespace sonarel::history {

// "Artist – Title", or the title alone when the artist is empty.
std::string song_label(const Track& track);
// The full line of the history list.
std::string display_line(const Track& track);

}  // namespace sonarel::history
