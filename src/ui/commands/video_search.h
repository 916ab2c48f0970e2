#pragma once

#include <string>
#include <string_view>

#include "history/track.h"

namespace sonarel::ui {

// The video site whose search page Ctrl+Y opens.
inline constexpr std::string_view kVideoSiteHost = "www.youtube.com";

// Every byte that is not an ASCII letter, digit or one of - . _ ~ becomes %XX (upper-case hex).
std::string percent_encode(std::string_view word);

// The video site's search page for the track's "artist – title": the words (split at every
// Unicode White_Space character and at the en dash) percent-encoded and joined with "+".
std::string video_search_url(const history::Track& track);

}  // namespace sonarel::ui
