#pragma once

// The calling thread registered with the multimedia class scheduler as an audio thread,
// for as long as this object lives: the scheduler then runs it ahead of ordinary work,
// so that a busy machine delays its wake-ups less. Made and destroyed on that thread.

#include <windows.h>

namespace sonarel::audio {

class AudioThreadPriority {
 public:
  AudioThreadPriority();
  ~AudioThreadPriority();
  AudioThreadPriority(const AudioThreadPriority&) = delete;
  AudioThreadPriority& operator=(const AudioThreadPriority&) = delete;

  // False where the scheduler refused (its service stopped, say): the thread then runs
  // at its ordinary priority, which still works.
  [[nodiscard]] bool registered() const { return task_ != nullptr; }

 private:
  HANDLE task_ = nullptr;
};

}  // namespace sonarel::audio
