#pragma once

#include <string>
#include <string_view>

namespace sonarel::ui {

// The About box's text, lines separated by line feeds.
std::string about_text();

// Every line feed becomes carriage return + line feed, as a multi-line edit control needs.
std::string with_crlf_line_breaks(std::string_view text);

}  // namespace sonarel::ui
