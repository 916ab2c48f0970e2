#include "app/options.h"

#include <optional>
#include <string_view>
#include <utility>

namespace sonarel::app {
namespace {

constexpr std::string_view kListenOnce = "--listen-once";
constexpr std::string_view kRecogniseFile = "--recognise-file";
constexpr std::string_view kSystemAudio = "--system-audio";
constexpr std::string_view kExportHistory = "--export-history";

bool is_option(std::string_view argument) {
  return argument == kListenOnce || argument == kRecogniseFile || argument == kSystemAudio ||
         argument == kExportHistory;
}

}  // namespace

Options parse_options(std::span<const std::string> arguments) {
  Options options;
  bool mode_set = false;
  std::optional<std::string> window_file;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == kListenOnce && !mode_set) {
      options.mode = Mode::listen_once;
      mode_set = true;
    } else if (argument == kRecogniseFile && !mode_set) {
      options.mode = Mode::recognise_files;
      options.files.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
      return options;
    } else if (argument == kExportHistory && !mode_set) {
      options.mode = Mode::export_history;
      if (i + 1 < arguments.size()) options.export_file = arguments[i + 1];
      return options;
    } else if (i > 0 && !window_file && !is_option(argument)) {
      window_file = argument;
    }
    if (argument == kSystemAudio) options.source = audio::SoundSource::system_audio;
  }
  if (options.mode == Mode::window && window_file) options.files.push_back(std::move(*window_file));
  return options;
}

}  // namespace sonarel::app
