#pragma once

// How an announcement reaches the user's screen reader: the choice of channel, from
// whether JAWS runs and its API object can be had, whether sonarel is in front, and what
// is announced. Portable: the Windows announcer feeds it what it finds.

#include <string_view>

namespace sonarel::speech {

// What an announcement is, as far as the channel cares.
enum class Announcement {
  progress,                // a run started in the window, stopped, a file being read, a key in use
  started_by_global_key,   // "Listening…" of a run started from another program by its key
  result,                  // a song found, nothing found, a failure; what keeping listening reports
  kept_elsewhere,          // what keeping listening reports (a song logged, the sound that
                           // stopped, the service out of reach) while the user is in another program
};

// What a run's report is: a result, unless keeping listening reports it while the user is
// in another program, where it must not cut off what the screen reader is reading.
constexpr Announcement report_announcement(bool keeping_listening, bool in_front) {
  return keeping_listening && !in_front ? Announcement::kept_elsewhere : Announcement::result;
}

// Where the spoken text went (the status line always shows it as well).
enum class Channel {
  none,              // not spoken: a sound cue stands for it
  jaws,              // JAWS's own API: SayString
  uia_notification,  // a UI Automation notification event, for Narrator and NVDA
};

struct ChannelSituation {
  bool jaws_running = false;  // JAWS's own window is there
  bool jaws_object = false;   // its API object was created
  bool in_front = false;      // sonarel (or a window it owns) is the foreground window
  Announcement what = Announcement::progress;
};

// JAWS ignores notifications of programs it has no scripts for, so it is spoken to
// directly whenever it runs and its object exists; without the object, the notification
// remains. NVDA speaks a notification only from the program in front, so a run started
// from elsewhere by its key is left to the sound cue rather than said where NVDA drops it.
Channel choose_channel(const ChannelSituation& situation);

// JAWS's flush argument: a result interrupts what JAWS is saying; progress queues behind it,
// and so does what keeping listening reports while the user reads in another program.
constexpr bool flushes(Announcement what) { return what == Announcement::result; }

constexpr std::string_view channel_name(Channel channel) {
  switch (channel) {
    case Channel::none:
      return "none";
    case Channel::jaws:
      return "JAWS";
    case Channel::uia_notification:
      return "UI Automation";
  }
  return "none";
}

}  // namespace sonarel::speech
