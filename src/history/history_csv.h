#pragma once

// The history as a CSV table, for spreadsheet programs and other tools.

#include <string>
#include <vector>

#include "history/track.h"

namespace sonarel::history {

// The header line of the table, without its line end.
inline constexpr char kHistoryCsvHeader[] = "recognized_at,artist,title,album,year,url";

// UTF-8 with a byte-order mark, the header line, then one line per song in the entries'
// order (the history's: newest first). Quoting as RFC 4180 has it: a field that holds a
// comma, a double quote, CR or LF is enclosed in double quotes with each inner double
// quote doubled; every other field is written as it is, spaces included. Every line,
// the last too, ends with CR LF.
std::string format_history_csv(const std::vector<Track>& entries);

}  // namespace sonarel::history
