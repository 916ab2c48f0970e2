#pragma once

// Says each announcement through the channel choose_channel picks, with JAWS's object
// created on demand and a failing JAWS falling back to the notification. Portable: JAWS,
// the notification and the debugger output are given to it.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "speech/channel_choice.h"

namespace sonarel::speech {

// JAWS as the router sees it. Failures carry a short description for the debugger output.
class JawsPort {
 public:
  virtual ~JawsPort() = default;
  // JAWS is active now.
  virtual bool running() = 0;
  // Creates the API object; called again after a failure, as JAWS may have started since.
  virtual std::expected<void, std::string> connect() = 0;
  virtual std::expected<void, std::string> say(std::string_view text, bool flush) = 0;
  // Lets the object go: a call failed, JAWS may have restarted.
  virtual void disconnect() = 0;
};

class SpeechRouter {
 public:
  using Sink = std::function<void(std::string_view)>;

  // notify raises the UI Automation notification; debug_output writes a line for a
  // debugger (a failure of JAWS, written once).
  SpeechRouter(JawsPort& jaws, Sink notify, Sink debug_output);

  // Says the text; returns the channel it took.
  Channel say(std::string_view text, Announcement what, bool in_front);
  // Lets JAWS's object go (the window is closing); the next announcement creates it again.
  void forget_jaws();

 private:
  void report_once(std::string_view what, const std::string& why);

  JawsPort& jaws_;
  Sink notify_;
  Sink debug_output_;
  bool connected_ = false;
  bool failure_reported_ = false;
};

}  // namespace sonarel::speech
