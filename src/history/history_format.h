#pragma once

// The history file's bytes: an exact writer and a lenient but checked reader.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "history/track.h"

namespace sonarel::history {

// Two-space pretty JSON, members in record order, "[]" for no entries, no final line feed.
std::string format_history(const std::vector<Track>& entries);

// The records of a history file, or why the file is damaged.
std::expected<std::vector<Track>, std::string> parse_history(std::string_view bytes);

}  // namespace sonarel::history
