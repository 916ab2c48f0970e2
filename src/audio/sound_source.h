#pragma once

#include <string_view>
#include <utility>

namespace sonarel::audio {

// Where a listening run takes its sound from. Chosen at the entry (options, keys) and
// carried through the worker and the recognition loop down to the device factory.
enum class SoundSource {
  microphone,  // the default capture endpoint
};

// How the failure texts start when the source cannot be opened ("<text>: <reason>.").
constexpr std::string_view open_failure_text(SoundSource source) {
  switch (source) {
    case SoundSource::microphone:
      return "Could not open the microphone";
  }
  std::unreachable();
}

// How the failure texts start when the source stops during a run ("<text>: <reason>.").
constexpr std::string_view stop_failure_text(SoundSource source) {
  switch (source) {
    case SoundSource::microphone:
      return "Microphone stopped working";
  }
  std::unreachable();
}

}  // namespace sonarel::audio
