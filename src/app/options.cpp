#include "app/options.h"

#include <optional>
#include <string_view>
#include <utility>

namespace sonarel::app {
namespace {

constexpr std::string_view kListenOnce = "--listen-once";
constexpr std::string_view kRecogniseFile = "--recognise-file";
constexpr std::string_view kSystemAudio = "--system-audio";
constexpr std::string_view kKeepListening = "--keep-listening";
constexpr std::string_view kMinutes = "--minutes";
constexpr std::string_view kExportHistory = "--export-history";
constexpr std::string_view kTray = "--tray";

bool is_option(std::string_view argument) {
  return argument == kListenOnce || argument == kRecogniseFile || argument == kSystemAudio ||
         argument == kKeepListening || argument == kMinutes || argument == kExportHistory || argument == kTray;
}

// A positive number of minutes in plain decimal notation ("90", "0.5"), at most a year.
std::optional<double> minutes_of(std::string_view text) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  double value = 0;
  double scale = 0;  // 0 before the point, then 0.1, 0.01, ...
  for (char c : text) {
    if (c == '.' && scale == 0) {
      scale = 1;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    if (scale == 0) {
      value = value * 10 + (c - '0');
    } else {
      scale /= 10;
      value += (c - '0') * scale;
    }
  }
  if (text.back() == '.' || text.front() == '.') return std::nullopt;
  if (!(value > 0) || value > 366.0 * 24 * 60) return std::nullopt;
  return value;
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
    } else if (argument == kKeepListening && !mode_set) {
      options.mode = Mode::keep_listening;
      mode_set = true;
    } else if (argument == kMinutes) {
      if (i + 1 < arguments.size()) {
        options.minutes = minutes_of(arguments[i + 1]);
        ++i;
      }
      options.minutes_invalid = !options.minutes;
      continue;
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
    if (argument == kTray) options.tray = true;
  }
  if (options.mode == Mode::window && window_file) options.files.push_back(std::move(*window_file));
  return options;
}

}  // namespace sonarel::app
