#include "app/options.h"

#include <string_view>

namespace sonarel::app {
namespace {

constexpr std::string_view kListenOnce = "--listen-once";

}  // namespace

Options parse_options(std::span<const std::string> arguments) {
  Options options;
  bool mode_set = false;
  for (const std::string& argument : arguments) {
    if (argument == kListenOnce && !mode_set) {
      options.mode = Mode::listen_once;
      mode_set = true;
    }
  }
  return options;
}

}  // namespace sonarel::app
