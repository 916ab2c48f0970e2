#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "recognition/outcome.h"

namespace sonarel::console {


// A text in double quotes with escapes: \\ \" \t \r \n \0, and \u{hex} for other control
// characters, characters that are not printable and grapheme-extending marks.
std::string quote_text(std::string_view utf8);

// Ok(None), Err("…") or Ok(Some(Track { title: "…", … })).
std::string outcome_text(const recognition::RecognitionOutcome& outcome);

// Elapsed seconds with one decimal (the exact value rounded to nearest, ties to even).
std::string elapsed_text(std::chrono::nanoseconds elapsed);

// "<elapsed>s <text>\n"
std::string console_line(std::chrono::nanoseconds elapsed, std::string_view text);

}  // namespace sonarel::console
