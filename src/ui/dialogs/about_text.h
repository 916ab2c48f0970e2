#pragma once

#include <string>
#include <string_view>

namespace sonarel::ui {

// The About box's text, lines separated by line feeds; it names the history file in use
// (UTF-8), so that users can find it.
std::string about_text(std::string_view history_file);

// Every line feed becomes carriage return + line feed, as a multi-line edit control needs.
std::string with_crlf_line_breaks(std::string_view text);

}  // namespace sonarel::ui
