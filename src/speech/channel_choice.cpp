#include "speech/channel_choice.h"

namespace sonarel::speech {

Channel choose_channel(const ChannelSituation& situation) {
  if (situation.jaws_running && situation.jaws_object) return Channel::jaws;
  // JAWS runs but its object cannot be had: the notification is all that is left.
  if (situation.jaws_running) return Channel::uia_notification;
  if (situation.what == Announcement::started_by_global_key && !situation.in_front) return Channel::none;
  return Channel::uia_notification;
}

}  // namespace sonarel::speech
