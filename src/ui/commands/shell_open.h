#pragma once

#include <string_view>

namespace sonarel::ui {

// Hands a URL to the shell ("open"); the result is not looked at. Kept in a file of its own
// so that a test program can link its own definition and record what would reach the shell.
void open_in_shell(std::string_view url);

}  // namespace sonarel::ui
