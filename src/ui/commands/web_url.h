#pragma once

#include <string>
#include <string_view>

#include "history/track.h"

namespace sonarel::ui {

// True for an absolute http:// or https:// URL (scheme in any letter case) with a host part,
// in well-formed UTF-8, without white space, control characters, bidirectional controls or
// double quotes. The stored url comes from the
// network and from an editable file; only such a URL may reach the shell, which would
// otherwise start programs or open local files.
bool is_web_url(std::string_view url);

// What "open" hands to the shell for a track: its page when the url is a web URL, otherwise
// the video search, the same as for a track without a url.
std::string url_to_open(const history::Track& track);

}  // namespace sonarel::ui
