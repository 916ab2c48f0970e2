#pragma once

// Recognising a song in an audio file: which parts of it to send, in which order, and
// what the run reports. Portable; the decoder is given as an environment.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "listening/recognition_loop.h"
#include "recognition/outcome.h"

namespace sonarel::listening {

// One opened audio file, decoded on demand.
class FileSound {
 public:
  virtual ~FileSound() = default;
  // The file's length in seconds, when the file tells it.
  [[nodiscard]] virtual std::optional<double> duration_seconds() const = 0;
  // False when the file can only be read from its start (a stream that cannot seek).
  [[nodiscard]] virtual bool can_seek() const = 0;
  // The sound from `start` for at most `length` seconds as 16 000 Hz mono 16-bit samples,
  // decoding only that part; a lower-case reason when it cannot be read.
  virtual std::expected<std::vector<std::int16_t>, std::string> samples(double start, double length) = 0;
};

// The outside world of file runs, passed in.
struct FileEnvironment {
  // Opens the file at a UTF-8 path; a lower-case reason when it cannot be read.
  std::function<std::expected<std::unique_ptr<FileSound>, std::string>(const std::string& path)> open;
  std::function<recognition::RecognitionOutcome(std::span<const std::int16_t>)> recognize;
};

// The longest part of a file one attempt sends: what one listening attempt sends.
inline constexpr double kFileWindowSeconds = kAttemptWindow;

// A part of the file, in seconds from its start.
struct FileWindow {
  double start = 0;
  double length = 0;
  friend bool operator==(const FileWindow&, const FileWindow&) = default;
};

// The parts to try, in order: 12 s centred at 1/3 and at 2/3 of the length, then the
// first 12 s, each kept inside the file and none twice. A file of 12 s or less, of
// unknown length or that cannot seek is one attempt from its start.
std::vector<FileWindow> file_windows(std::optional<double> duration_seconds, bool can_seek);

// The name a message shows for a path: its last component.
std::string file_display_name(std::string_view path);

// "Recognising <name>…"
std::string recognising_text(std::string_view path);
// "Still recognising <name>…", the progress between attempts.
std::string still_recognising_text(std::string_view path);
// "No song found in <name>."
std::string no_song_in_file_text(std::string_view path);

// How a file run ended. `read` is false when no part of the file could be read; the
// outcome is then Failed with "Could not read <name>: <reason>.", the reason of the first
// part that failed.
struct FileRunResult {
  recognition::RecognitionOutcome outcome;
  bool read = true;
};

// One file run on the calling thread: the windows in order until a song, the last window
// or a stop (then NoMatch). A window that cannot be decoded or holds no sound is passed
// over. `progress` runs after each unsuccessful attempt that is not the last. A failed
// request is reported only when the last attempt fails.
FileRunResult recognise_file(const std::string& path, const std::atomic<bool>& stop_flag,
                             const std::function<void()>& progress, const FileEnvironment& environment);

}  // namespace sonarel::listening
