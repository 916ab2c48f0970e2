#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "audio/sound_source.h"
#include "listening/file_recognition.h"
#include "listening/recognition_loop.h"

namespace sonarel::listening {

using MonotonicNow = std::function<std::chrono::steady_clock::time_point()>;
using LineWriter = std::function<void(std::string_view line)>;

// The console mode's one-shot run: a stop flag that is never set, one progress line per
// unsuccessful attempt and the final outcome line, each with the time elapsed since the
// start. Returns the exit status, always 0.
int run_console_once(audio::SoundSource source, const LoopEnvironment& environment, const MonotonicNow& now,
                     const LineWriter& write_line);

// The console mode's file runs: each file in turn, its progress lines, then its final
// line prefixed by its path and a tab. Exit status 0 when every file could be read, 1
// when any could not.
int run_console_files(std::span<const std::string> paths, const FileEnvironment& environment, const MonotonicNow& now,
                      const LineWriter& write_line);

}  // namespace sonarel::listening
