#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/sound_source.h"

namespace sonarel::app {

// What the program was asked to do.
enum class Mode {
  window,       // the main window (no option)
  listen_once,  // "--listen-once": one run without a window, its lines on standard output
  recognise_files,  // "--recognise-file PATH…": each file in turn, lines on standard output
  keep_listening,   // "--keep-listening": a line per song until stopped or "--minutes N" are over
  export_history,   // "--export-history FILE": the history as CSV into FILE, a line on standard output
  list_devices,     // "--list-devices": a line per connected input and output
  help,             // "--help" or "/?": the usage
  unknown_option,   // an argument that starts with "--" and is no option: it and the usage, exit 2
};

// The command line, read once at the entry.
struct Options {
  Mode mode = Mode::window;
  // "--system-audio": what this computer plays; the microphone otherwise. The window
  // starts as usual with it and keeps its keys.
  audio::SoundSource source = audio::SoundSource::microphone;
  // The files to recognise: every argument after "--recognise-file"; in the window, the
  // first argument after the program path that is no option (Explorer's "Open with").
  std::vector<std::string> files;
  // "--minutes N": how long keeping listening runs, a positive number of minutes; none
  // without the option. `minutes_invalid` when the option's value is missing or no such
  // number.
  std::optional<double> minutes;
  bool minutes_invalid = false;
  // "--export-history FILE": FILE, the argument after the option; empty when none follows.
  std::string export_file;
  // "--tray": the window starts hidden, only its notification-area icon showing (as
  // when Windows starts sonarel at sign-in); a second start with it does nothing.
  bool tray = false;
  // "--device NAME": the input (or with "--system-audio" the output) of that name for this
  // run, over the stored choice. `device_invalid` when no value follows.
  std::optional<std::string> device;
  bool device_invalid = false;
  // The argument that made the mode unknown_option.
  std::string unknown_option;
};

// Reads the arguments, the program path included. An option is an argument equal to
// its word byte for byte, wherever it stands; the first argument that sets the mode
// wins, but "--help", "/?" and an argument after the program path that starts with "--"
// and is no option end the reading with their own mode. The arguments after
// "--recognise-file" are its paths, the one after "--export-history" its file;
// "--minutes" and "--device" take the argument after them as their value. After a lone
// "--" no argument is an option. Otherwise the first argument that is no option is the
// window's file, and every other argument is ignored.
Options parse_options(std::span<const std::string> arguments);

// The usage: every option, a line each, with what it does; ends with a line feed.
std::string usage_text();

}  // namespace sonarel::app
