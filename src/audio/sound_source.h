#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace sonarel::audio {

// Where a listening run takes its sound from. Chosen at the entry (options, keys) and
// carried through the worker and the recognition loop down to the device factory.
enum class SoundSource {
  microphone,    // the default capture endpoint
  system_audio,  // what this computer plays: the default output endpoint, recorded by loopback
};

// The status line when a run over the source starts.
constexpr std::string_view listening_text(SoundSource source) {
  switch (source) {
    case SoundSource::microphone:
      return "Listening\u2026";
    case SoundSource::system_audio:
      return "Listening to this computer\u2026";
  }
  std::unreachable();
}

// A failure sentence of a run: "<start>: <reason>.", where the start is one of the two below.
inline std::string failure_sentence(std::string_view start, std::string_view reason) {
  return std::string(start) + ": " + std::string(reason) + ".";
}

// How the failure texts start when the source cannot be opened ("<text>: <reason>.").
constexpr std::string_view open_failure_text(SoundSource source) {
  switch (source) {
    case SoundSource::microphone:
      return "Could not open the microphone";
    case SoundSource::system_audio:
      return "Could not open this computer's sound";
  }
  std::unreachable();
}

// How the failure texts start when the source stops during a run ("<text>: <reason>.").
constexpr std::string_view stop_failure_text(SoundSource source) {
  switch (source) {
    case SoundSource::microphone:
      return "Microphone stopped working";
    case SoundSource::system_audio:
      return "This computer's sound stopped working";
  }
  std::unreachable();
}

// Said once when the source stops during a run that keeps listening and waits for it.
constexpr std::string_view waiting_text(SoundSource source) {
  switch (source) {
    case SoundSource::microphone:
      return "The microphone stopped working. Waiting for it\u2026";
    case SoundSource::system_audio:
      return "This computer's sound stopped working. Waiting for it\u2026";
  }
  std::unreachable();
}

// Said once when the source could not be opened at the start of a run that keeps listening
// and waits for it: "Could not open the microphone: <reason>. Waiting for it…".
inline std::string waiting_after_failure_text(SoundSource source, std::string_view reason) {
  return failure_sentence(open_failure_text(source), reason) + " Waiting for it\u2026";
}

// Said once when the source records again after waiting for it.
inline constexpr std::string_view kListeningAgainText = "Listening again.";

// Said once when the run follows the system's default to another device.
inline std::string now_listening_to_text(std::string_view device_name) {
  return "Now listening to " + std::string(device_name) + ".";
}

// Said once when the device the user chose is not there and the run records the default.
inline std::string missing_choice_text(SoundSource source, std::string_view device_name) {
  switch (source) {
    case SoundSource::microphone:
      return "The microphone \"" + std::string(device_name) + "\" is not connected; listening to the default microphone.";
    case SoundSource::system_audio:
      return "The output \"" + std::string(device_name) + "\" is not connected; listening to the default output.";
  }
  std::unreachable();
}

// The reason of a run's failure when the source's driver stops answering altogether.
constexpr std::string_view stuck_reason(SoundSource source) {
  switch (source) {
    case SoundSource::microphone:
      return "the microphone stopped answering";
    case SoundSource::system_audio:
      return "the output device stopped answering";
  }
  std::unreachable();
}

}  // namespace sonarel::audio
