/*
 * Turns the command line into an Options value in one pass from left to right. The order of the
 * branches matters: known words are tested before the catch-all for unknown "--" arguments, and a
 * plain file name comes last. Some branches return at once, so the arguments behind them are not
 * checked; the others record what they found and go on. A candidate for the window's file is held
 * aside until the loop ends, because a later argument may still choose another mode.
 */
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
constexpr std::string_view kDevice = "--device";
constexpr std::string_view kListDevices = "--list-devices";
constexpr std::string_view kHelp = "--help";
constexpr std::string_view kHelpShort = "/?";
constexpr std::string_view kEndOfOptions = "--";

bool looks_like_option(std::string_view argument) { return argument.starts_with("--"); }

// A positive number of minutes in plain decimal notation ("90", "0.5"), at most a year.
std::optional<double> minutes_of(std::string_view text) {
  // The length limit keeps the sum far from overflowing; it counts characters, so "1.00000000000"
  // (13) is refused too.
  if (text.empty() || text.size() > 12) return std::nullopt;
  double value = 0;
  double scale = 0;  // 0 before the point, then 0.1, 0.01, ...
  for (char c : text) {
    // A second point finds `scale` nonzero, falls through to the digit check and is refused.
    if (c == '.' && scale == 0) {
      scale = 1;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    if (scale == 0) {
      value = value * 10 + (c - '0');
    } else {
      // "1.25" takes `scale` through 1, 0.1, 0.01 and `value` through 1, 1.2, 1.25.
      scale /= 10;
      value += (c - '0') * scale;
    }
  }
  // The loop alone would accept "5." and ".5".
  if (text.back() == '.' || text.front() == '.') return std::nullopt;
  // The upper limit is 527040 minutes, a leap year; "0" and "0.0" fail the first test.
  if (!(value > 0) || value > 366.0 * 24 * 60) return std::nullopt;
  return value;
}

}  // namespace

Options parse_options(std::span<const std::string> arguments) {
  Options options;
  bool mode_set = false;
  bool options_ended = false;  // after a lone "--"
  std::optional<std::string> window_file;
  // Keeps the first mode: "--listen-once --keep-listening" listens once.
  const auto set_mode = [&](Mode mode) {
    if (mode_set) return;
    options.mode = mode;
    mode_set = true;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // The program path is never an option's value or an unknown option; it may be a mode's word.
    const bool program_path = i == 0;
    if (options_ended) {
      // Even "--help" is a file name here, and only the first candidate is kept.
      if (!window_file) window_file = argument;
    } else if (argument == kListenOnce) {
      set_mode(Mode::listen_once);
    } else if (argument == kKeepListening) {
      set_mode(Mode::keep_listening);
    } else if (argument == kListDevices) {
      set_mode(Mode::list_devices);
    } else if (argument == kMinutes || argument == kDevice) {
      const bool has_value = i + 1 < arguments.size();
      if (argument == kMinutes) {
        options.minutes = has_value ? minutes_of(arguments[i + 1]) : std::nullopt;
        // Set anew at each occurrence, so the last one decides: "--minutes x --minutes 5" ends
        // valid.
        options.minutes_invalid = !options.minutes;
      } else {
        options.device = has_value ? std::optional(arguments[i + 1]) : std::nullopt;
        options.device_invalid = !has_value;
      }
      // The value is skipped whatever it looks like: "--device --tray" asks for a device named
      // "--tray" and leaves `tray` false.
      if (has_value) ++i;
    } else if (argument == kRecogniseFile && !mode_set) {
      options.mode = Mode::recognise_files;
      auto first = arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1;
      // "--recognise-file -- --odd name.mp3": the lone "--" is no path.
      if (first != arguments.end() && *first == kEndOfOptions) ++first;
      options.files.assign(first, arguments.end());
      return options;
    } else if (argument == kExportHistory && !mode_set) {
      options.mode = Mode::export_history;
      // Without a following argument `export_file` stays empty, which run_export_history answers
      // with its usage line.
      if (i + 1 < arguments.size()) options.export_file = arguments[i + 1];
      return options;
    } else if (argument == kSystemAudio) {
      options.source = audio::SoundSource::system_audio;
    } else if (argument == kTray) {
      options.tray = true;
    } else if (argument == kHelp || argument == kHelpShort) {
      // Assigned directly, not through set_mode, so help replaces a mode chosen earlier.
      options.mode = Mode::help;
      return options;
    } else if (argument == kEndOfOptions && !program_path) {
      options_ended = true;
    } else if (argument == kRecogniseFile || argument == kExportHistory) {
      // Another mode came first: the word is ignored.
    } else if (!program_path && looks_like_option(argument)) {
      // Also replaces an earlier mode: "--listen-once --oops" ends as unknown_option.
      options.mode = Mode::unknown_option;
      options.unknown_option = argument;
      return options;
    } else if (!program_path && !window_file) {
      window_file = argument;
    }
  }
  // Other modes drop the candidate: "song.mp3 --listen-once" leaves `files` empty.
  if (options.mode == Mode::window && window_file) options.files.push_back(std::move(*window_file));
  return options;
}

// Written by hand, apart from the option constants above, so a new or renamed option must be
// changed here too.
std::string usage_text() {
  return "Usage:\n"
         "  sonarel [FILE]           open the window; recognise the song in FILE, if given\n"
         "  sonarel --tray           start with only the notification-area icon showing\n"
         "  sonarel --listen-once [--system-audio] [--device NAME]\n"
         "                           listen once and print the song\n"
         "  sonarel --keep-listening [--system-audio] [--device NAME] [--minutes N]\n"
         "                           print every song that plays, until Ctrl+C or N minutes\n"
         "  sonarel --recognise-file PATH [PATH\u2026]\n"
         "                           recognise the song in each file\n"
         "  sonarel --export-history FILE.csv\n"
         "                           write the history to FILE.csv\n"
         "  sonarel --list-devices   list the inputs and outputs, the default of each marked\n"
         "  sonarel --help           this text (also /?)\n"
         "Options:\n"
         "  --system-audio           listen to what this computer plays instead of the microphone\n"
         "  --device NAME            the input (with --system-audio the output) of that name,\n"
         "                           or the one whose name contains NAME; the settings' choice otherwise\n"
         "  --minutes N              stop keeping listening after N minutes\n"
         "  --                       what follows is a file, even when it starts with --\n";
}

}  // namespace sonarel::app
