/*
 * Holds both device choices under one mutex and counts their changes in atomics, which a run can
 * poll without the lock.
 */
#include "listening/device_choices.h"

namespace sonarel::listening {

std::uint64_t DeviceChanges::of(audio::SoundSource source) const {
  return (source == audio::SoundSource::microphone ? microphone_ : output_).load();
}

void DeviceChanges::count(audio::SoundSource source) {
  (source == audio::SoundSource::microphone ? microphone_ : output_).fetch_add(1);
}

audio::DeviceChoice DeviceChoices::choice_for(audio::SoundSource source) const {
  const std::scoped_lock lock(mutex_);
  return source == audio::SoundSource::microphone ? microphone_ : output_;
}

void DeviceChoices::choose(const audio::DeviceChoice& microphone, const audio::DeviceChoice& output) {
  const std::scoped_lock lock(mutex_);
  // Choosing the same device again counts nothing, so no run reopens its capture for it.
  if (microphone != microphone_) {
    microphone_ = microphone;
    // Counted under the lock: whoever sees the new count gets the new device from choice_for.
    changes_->count(audio::SoundSource::microphone);
  }
  if (output != output_) {
    output_ = output;
    changes_->count(audio::SoundSource::system_audio);
  }
}

}  // namespace sonarel::listening
