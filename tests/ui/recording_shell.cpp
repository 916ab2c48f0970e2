// Replaces ui/shell_open.cpp at link time: the object file of the library that defines
// open_in_shell is never pulled in because this definition comes first.
#include "recording_shell.h"
#include "ui/commands/shell_open.h"

namespace sonarel::ui {

namespace testing {
std::vector<std::string>& shell_requests() {
  thread_local std::vector<std::string> requests;
  return requests;
}
}  // namespace testing

void open_in_shell(std::string_view url) { testing::shell_requests().emplace_back(url); }

}  // namespace sonarel::ui
