#pragma once

#include <span>
#include <string>

#include "audio/sound_source.h"

namespace sonarel::app {

// What the program was asked to do.
enum class Mode {
  window,       // the main window (no option)
  listen_once,  // "--listen-once": one run without a window, its lines on standard output
};

// The command line, read once at the entry.
struct Options {
  Mode mode = Mode::window;
  audio::SoundSource source = audio::SoundSource::microphone;
};

// Reads the arguments, the program path included. An option is an argument equal to
// its word byte for byte, wherever it stands; the first argument that sets the mode
// wins. Every other argument is ignored.
Options parse_options(std::span<const std::string> arguments);

}  // namespace sonarel::app
