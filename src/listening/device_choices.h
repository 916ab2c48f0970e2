#pragma once

// The devices the window's runs record from, as the Settings dialog changes them while
// runs go on. Portable.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "audio/device.h"
#include "audio/sound_source.h"

namespace sonarel::listening {

// How often the user chose another device for each source while runs went on. A run
// follows the count of its own source only: another microphone is no reason to open the
// output again.
class DeviceChanges {
 public:
  [[nodiscard]] std::uint64_t of(audio::SoundSource source) const;
  void count(audio::SoundSource source);

 private:
  std::atomic<std::uint64_t> microphone_{0};
  std::atomic<std::uint64_t> output_{0};
};

// The choice for each source, shared by every run and the Settings dialog. A choice that
// differs from the one held counts as a change of its own source.
class DeviceChoices {
 public:
  [[nodiscard]] audio::DeviceChoice choice_for(audio::SoundSource source) const;
  void choose(const audio::DeviceChoice& microphone, const audio::DeviceChoice& output);
  [[nodiscard]] std::shared_ptr<const DeviceChanges> changes() const { return changes_; }

 private:
  mutable std::mutex mutex_;
  audio::DeviceChoice microphone_;
  audio::DeviceChoice output_;
  std::shared_ptr<DeviceChanges> changes_ = std::make_shared<DeviceChanges>();
};

}  // namespace sonarel::listening
