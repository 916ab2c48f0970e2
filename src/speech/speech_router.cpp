#include "speech/speech_router.h"

#include <utility>

namespace sonarel::speech {

SpeechRouter::SpeechRouter(JawsPort& jaws, Sink notify, Sink debug_output)
    : jaws_(jaws), notify_(std::move(notify)), debug_output_(std::move(debug_output)) {}

void SpeechRouter::report_once(std::string_view what, const std::string& why) {
  if (failure_reported_) return;
  failure_reported_ = true;
  if (debug_output_) {
    debug_output_("sonarel: " + std::string(what) + " (" + why +
                  "); announcements go through UI Automation notifications instead.");
  }
}

void SpeechRouter::forget_jaws() {
  jaws_.disconnect();
  connected_ = false;
}

Channel SpeechRouter::say(std::string_view text, Announcement what, bool in_front) {
  ChannelSituation situation{.jaws_running = jaws_.running(), .in_front = in_front, .what = what};
  // JAWS quit: its object goes with it, and a JAWS started again gets a new one.
  if (!situation.jaws_running && connected_) forget_jaws();
  if (situation.jaws_running && !connected_) {
    if (auto connected = jaws_.connect()) {
      connected_ = true;
    } else {
      report_once("JAWS runs but its API object could not be created", connected.error());
    }
  }
  situation.jaws_object = situation.jaws_running && connected_;
  Channel channel = choose_channel(situation);
  if (channel == Channel::jaws) {
    auto said = jaws_.say(text, flushes(what));
    if (!said) {
      // An object of a JAWS that has restarted since fails: a new one is tried once.
      forget_jaws();
      if (jaws_.connect()) {
        connected_ = true;
        said = jaws_.say(text, flushes(what));
      }
    }
    if (!said) {
      report_once("JAWS's SayString failed", said.error());
      forget_jaws();
      channel = Channel::uia_notification;
    }
  }
  if (channel == Channel::uia_notification && notify_) notify_(text);
  return channel;
}

}  // namespace sonarel::speech
