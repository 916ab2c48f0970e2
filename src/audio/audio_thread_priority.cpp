/*
 * Registers the calling thread under the "Audio" task and undoes that on destruction; the handle
 * is the only state, and a refusal leaves it null, which the destructor takes as nothing to
 * revert.
 */
#include "audio/audio_thread_priority.h"

#include <avrt.h>

#include <string>

namespace sonarel::audio {

AudioThreadPriority::AudioThreadPriority() {
  DWORD task_index = 0;
  task_ = AvSetMmThreadCharacteristicsW(L"Audio", &task_index);
  if (task_ == nullptr) {
    OutputDebugStringA(("sonarel: capture: AvSetMmThreadCharacteristicsW failed with error " +
                        std::to_string(GetLastError()) + "; the capture thread keeps its priority\n")
                           .c_str());
  }
}

AudioThreadPriority::~AudioThreadPriority() {
  if (task_ != nullptr) AvRevertMmThreadCharacteristics(task_);
}

}  // namespace sonarel::audio
