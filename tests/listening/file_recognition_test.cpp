/*
 * Checks how a sound file is recognised: which 12-second windows are tried, what is decoded and
 * sent, and which outcome and message come back. A scripted FakeFile supplies the decoder and the
 * service through a FileEnvironment and logs each step in order, so the tests compare whole event
 * sequences. The last test passes the same fake to the console runner and checks its lines and
 * exit status.
 */
#include "listening/file_recognition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "console/console_mode.h"

namespace sonarel::listening {
namespace {

using recognition::Failed;
using recognition::Found;
using recognition::NoMatch;
using recognition::RecognitionOutcome;

const history::Track kSong{"Title", "Artist", "", "", "", ""};

TEST(FileWindows, TwelveSecondsAtAThirdAndTwoThirdsThenTheStartEachInsideTheFileAndNoneTwice) {
  struct Case {
    std::optional<double> duration;
    bool can_seek;
    std::vector<FileWindow> windows;
  };
  // Windows are centred on a third and two thirds of the length: 60 seconds gives 20 - 6 = 14 and
  // 40 - 6 = 34, then the start. Starts are held between 0 and length - 12: for 15 seconds, 5 - 6
  // becomes 0 and 10 - 6 = 4 becomes 3, and the final start at 0 is dropped as a repeat. An
  // unknown or zero length leaves just the start.
  const Case cases[] = {
      {std::nullopt, true, {{0, 12}}},
      {0.0, true, {{0, 12}}},
      {5.0, true, {{0, 12}}},
      {12.0, true, {{0, 12}}},
      {15.0, true, {{0, 12}, {3, 12}}},
      {18.0, true, {{0, 12}, {6, 12}}},
      {60.0, true, {{14, 12}, {34, 12}, {0, 12}}},
      {240.0, true, {{74, 12}, {154, 12}, {0, 12}}},
      {7200.0, true, {{2394, 12}, {4794, 12}, {0, 12}}},
      // A stream that cannot seek is read from its start only, whatever its length.
      {std::nullopt, false, {{0, 12}}},
      {60.0, false, {{0, 12}}},
      {7200.0, false, {{0, 12}}},
  };
  for (const Case& c : cases) {
    // An unknown duration shows as -1 in the trace.
    SCOPED_TRACE(testing::Message() << c.duration.value_or(-1) << (c.can_seek ? " seekable" : " not seekable"));
    EXPECT_EQ(file_windows(c.duration, c.can_seek), c.windows);
  }
}

TEST(FileTexts, NameTheFileByItsLastPathComponent) {
  EXPECT_EQ(file_display_name("C:\\Music\\song.mp3"), "song.mp3");
  EXPECT_EQ(file_display_name("/music/Sigur R\xC3\xB3s.flac"), "Sigur R\xC3\xB3s.flac");
  EXPECT_EQ(file_display_name("song.wav"), "song.wav");
  // Nothing follows the last separator here, so the whole path is expected back instead of an
  // empty name.
  EXPECT_EQ(file_display_name("C:\\Music\\"), "C:\\Music\\");
  EXPECT_EQ(recognising_text("C:\\a\\b.ogg"), "Recognising b.ogg\xE2\x80\xA6");
  EXPECT_EQ(still_recognising_text("b.ogg"), "Still recognising b.ogg\xE2\x80\xA6");
  EXPECT_EQ(no_song_in_file_text("d/b.ogg"), "No song found in b.ogg.");
}

// A file of a given length whose parts decode to a second's worth of samples per second,
// unless told otherwise; every request is recorded.
struct FakeFile {
  std::optional<double> duration = 60.0;
  bool can_seek = true;
  std::optional<std::string> open_failure;
  // Looked up by exact start, so the keys have to match the windows for the duration in use: 14,
  // 34 and 0 for the default 60 seconds. With another duration a scripted failure may never be
  // met, and the test would then exercise something else.
  std::map<double, std::string> read_failures;  // by window start
  std::map<double, std::size_t> sample_counts;   // by window start; default length × 16000
  std::function<RecognitionOutcome(int attempt)> answer = [](int) { return NoMatch{}; };
  // When set, the request itself raises this flag, which imitates a stop arriving while the
  // service is being asked. The flag must outlive the run.
  std::atomic<bool>* stop_during_request = nullptr;

  std::vector<std::string> events;
  std::vector<FileWindow> decoded;
  std::vector<std::size_t> sent;

  class Sound final : public FileSound {
   public:
    explicit Sound(FakeFile& file) : file_(file) {}
    std::optional<double> duration_seconds() const override { return file_.duration; }
    bool can_seek() const override { return file_.can_seek; }
    std::expected<std::vector<std::int16_t>, std::string> samples(double start, double length) override {
      // Logged before the failure lookup, so decoded also counts windows that could not be read.
      file_.decoded.push_back({start, length});
      file_.events.push_back("decode");
      if (auto failure = file_.read_failures.find(start); failure != file_.read_failures.end()) {
        return std::unexpected(failure->second);
      }
      auto count = file_.sample_counts.find(start);
      // A full window is 12 × 16000 = 192,000 samples, even when the scripted duration is shorter;
      // a test for a short file must set its own count.
      return std::vector<std::int16_t>(count != file_.sample_counts.end() ? count->second
                                                                          : static_cast<std::size_t>(length * 16000));
    }

   private:
    FakeFile& file_;
  };

  // The callbacks and the Sound they create point back to this object, so it must stay in place
  // and outlive the environment.
  FileEnvironment environment() {
    FileEnvironment environment;
    environment.open = [this](const std::string&) -> std::expected<std::unique_ptr<FileSound>, std::string> {
      events.push_back("open");
      if (open_failure) return std::unexpected(*open_failure);
      return std::make_unique<Sound>(*this);
    };
    environment.recognize = [this](std::span<const std::int16_t> samples) {
      sent.push_back(samples.size());
      events.push_back("attempt");
      if (stop_during_request) stop_during_request->store(true);
      // The size is taken after the push, so the first request is attempt 1. Windows that fail or
      // are empty send nothing and use up no number, and the count carries on across files that
      // share this fake.
      return answer(static_cast<int>(sent.size()));
    };
    return environment;
  }

  FileRunResult run(const std::atomic<bool>& stop) {
    return recognise_file("C:\\Music\\song.mp3", stop, [this] { events.push_back("progress"); }, environment());
  }
  FileRunResult run() {
    std::atomic<bool> stop{false};
    return run(stop);
  }
};

TEST(RecogniseFile, NoMatchAnywhereTriesThreePartsWithProgressBetween) {
  FakeFile file;
  const FileRunResult result = file.run();
  EXPECT_EQ(result.outcome, RecognitionOutcome{NoMatch{}});
  EXPECT_TRUE(result.read);
  EXPECT_EQ(file.decoded, (std::vector<FileWindow>{{14, 12}, {34, 12}, {0, 12}}));
  EXPECT_EQ(file.sent, (std::vector<std::size_t>{192'000, 192'000, 192'000}));
  // Progress comes after a request without a match while another window remains, hence two for
  // three attempts and none at the end.
  EXPECT_EQ(file.events, (std::vector<std::string>{"open", "decode", "attempt", "progress", "decode", "attempt",
                                                   "progress", "decode", "attempt"}));
}

TEST(RecogniseFile, TheFirstMatchEndsTheRun) {
  FakeFile file;
  file.answer = [](int attempt) -> RecognitionOutcome {
    if (attempt == 2) return Found{kSong};
    return NoMatch{};
  };
  // The match comes from the window at 34, so the start is never decoded and the single progress
  // is the one after the first attempt.
  EXPECT_EQ(file.run().outcome, RecognitionOutcome{Found{kSong}});
  EXPECT_EQ(file.sent.size(), 2u);
  EXPECT_EQ(std::ranges::count(file.events, "progress"), 1);
}

TEST(RecogniseFile, AShortFileIsOneAttemptWithAllOfIt) {
  FakeFile file;
  file.duration = 4.5;
  // 4.5 seconds × 16000 samples; the window still asks for 12 seconds and the decoder hands over
  // what there is.
  file.sample_counts[0] = 72'000;
  EXPECT_EQ(file.run().outcome, RecognitionOutcome{NoMatch{}});
  EXPECT_EQ(file.sent, (std::vector<std::size_t>{72'000}));
  EXPECT_EQ(std::ranges::count(file.events, "progress"), 0);
}

// A failed request does not end the run. When the first fails and the later two find no match, the
// outcome is NoMatch; a failure on the third has no later answer to replace it. Either way the
// sound was decoded, so read stays true.
TEST(RecogniseFile, OnlyTheLastAttemptsFailureIsReportedAndTheFileCountsAsRead) {
  FakeFile failing_last;
  failing_last.answer = [](int attempt) -> RecognitionOutcome {
    if (attempt == 3) return Failed{"No connection."};
    return NoMatch{};
  };
  const FileRunResult last = failing_last.run();
  EXPECT_EQ(last.outcome, RecognitionOutcome{Failed{"No connection."}});
  EXPECT_TRUE(last.read);

  FakeFile failing_first;
  failing_first.answer = [](int attempt) -> RecognitionOutcome {
    if (attempt == 1) return Failed{"No connection."};
    return NoMatch{};
  };
  EXPECT_EQ(failing_first.run().outcome, RecognitionOutcome{NoMatch{}});
}

TEST(RecogniseFile, UnreadableFilesNameTheFileAndTheFirstReason) {
  struct Case {
    const char* name;
    std::function<void(FakeFile&)> arrange;
    const char* message;
    // Windows tried before giving up: none if the file does not open, one if it cannot seek,
    // otherwise all three.
    std::size_t decoded;
  };
  const Case cases[] = {
      {"cannot be opened", [](FakeFile& f) { f.open_failure = "Windows returned an error: Access is denied. (0x80070005)"; },
       "Could not read song.mp3: Windows returned an error: Access is denied. (0x80070005).", 0},
      {"every part fails",
       [](FakeFile& f) {
         // The three reasons differ so that the message shows which one was kept: the first in the
         // order tried, 14 before 34 before 0, not in order of position in the file.
         f.read_failures[14] = "the sound data is damaged";
         f.read_failures[34] = "the seek failed";
         f.read_failures[0] = "the start is damaged";
       },
       "Could not read song.mp3: the sound data is damaged.", 3},
      {"the parts fail or are silent",
       [](FakeFile& f) {
         // An empty window gives no reason of its own, so the later seek failure is reported; "it
         // holds no sound" is left for files where no window failed.
         f.sample_counts[14] = 0;
         f.read_failures[34] = "the seek failed";
         f.read_failures[0] = "the start is damaged";
       },
       "Could not read song.mp3: the seek failed.", 3},
      {"no part holds sound",
       [](FakeFile& f) {
         f.sample_counts[14] = 0;
         f.sample_counts[34] = 0;
         f.sample_counts[0] = 0;
       },
       "Could not read song.mp3: it holds no sound.", 3},
      {"a stream that cannot seek fails at its start",
       [](FakeFile& f) {
         f.can_seek = false;
         f.read_failures[0] = "the stream is damaged";
       },
       "Could not read song.mp3: the stream is damaged.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFile file;
    c.arrange(file);
    const FileRunResult result = file.run();
    EXPECT_EQ(result.outcome, RecognitionOutcome{Failed{c.message}});
    EXPECT_FALSE(result.read);
    EXPECT_EQ(file.decoded.size(), c.decoded);
    // With no samples decoded there is nothing to send, so the service must not be asked.
    EXPECT_TRUE(file.sent.empty());
    EXPECT_EQ(std::ranges::count(file.events, "progress"), 0);
  }
}

// A part that cannot be decoded or holds no sound costs no request and no progress line;
// the run goes on with the next part.
TEST(RecogniseFile, APartThatFailsOrHoldsNoSoundIsPassedOver) {
  struct Case {
    const char* name;
    std::function<void(FakeFile&)> arrange;
    RecognitionOutcome outcome;
    std::vector<FileWindow> decoded;
    std::vector<std::string> events;
  };
  // A decoding failure decides the outcome only when no window could be used. When the start fails
  // last, the two earlier requests still make the result NoMatch with read true. That case also
  // shows two progress events, since progress is reported before the next window is decoded and
  // cannot know that it will fail.
  const Case cases[] = {
      {"the part at a third fails", [](FakeFile& f) { f.read_failures[14] = "the seek failed"; }, NoMatch{},
       {{14, 12}, {34, 12}, {0, 12}},
       {"open", "decode", "decode", "attempt", "progress", "decode", "attempt"}},
      {"the part at two thirds fails", [](FakeFile& f) { f.read_failures[34] = "the sound data is damaged"; },
       NoMatch{},
       {{14, 12}, {34, 12}, {0, 12}},
       {"open", "decode", "attempt", "progress", "decode", "decode", "attempt"}},
      {"the start fails", [](FakeFile& f) { f.read_failures[0] = "the sound data is damaged"; }, NoMatch{},
       {{14, 12}, {34, 12}, {0, 12}},
       {"open", "decode", "attempt", "progress", "decode", "attempt", "progress", "decode"}},
      {"a song after a failed part",
       [](FakeFile& f) {
         // The failed window uses no attempt, so the song is found by the first request, at 34,
         // and the start is left alone.
         f.read_failures[14] = "the seek failed";
         f.answer = [](int) -> RecognitionOutcome { return Found{kSong}; };
       },
       Found{kSong},
       {{14, 12}, {34, 12}},
       {"open", "decode", "decode", "attempt"}},
      {"two parts without sound",
       [](FakeFile& f) {
         f.sample_counts[14] = 0;  // a length the file claims but does not hold
         f.sample_counts[34] = 0;
       },
       NoMatch{},
       {{14, 12}, {34, 12}, {0, 12}},
       {"open", "decode", "decode", "decode", "attempt"}},
      {"a stream that cannot seek", [](FakeFile& f) { f.can_seek = false; }, NoMatch{}, {{0, 12}},
       {"open", "decode", "attempt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFile file;
    c.arrange(file);
    const FileRunResult result = file.run();
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_TRUE(result.read);
    EXPECT_EQ(file.decoded, c.decoded);
    EXPECT_EQ(file.events, c.events);
  }
}

TEST(RecogniseFile, AStopEndsTheRunWithNoMatchEvenAfterAFoundSong) {
  FakeFile stopped_before;
  std::atomic<bool> stop{true};
  // A stop that is already set is honoured before the file is even opened, so the event log stays
  // empty.
  EXPECT_EQ(stopped_before.run(stop).outcome, RecognitionOutcome{NoMatch{}});
  EXPECT_TRUE(stopped_before.events.empty());

  FakeFile stopped_during;
  std::atomic<bool> stop_later{false};
  stopped_during.stop_during_request = &stop_later;
  stopped_during.answer = [](int) -> RecognitionOutcome { return Found{kSong}; };
  // The service does answer Found, but the flag was raised during that request, so the song is
  // discarded and no second request follows.
  EXPECT_EQ(stopped_during.run(stop_later).outcome, RecognitionOutcome{NoMatch{}});
  EXPECT_EQ(stopped_during.sent.size(), 1u);
}

TEST(ConsoleFiles, EachFileGetsItsFinalLinePrefixedByItsPathAndTheStatusSaysWhetherAllWereRead) {
  FakeFile file;
  file.answer = [](int attempt) -> RecognitionOutcome {
    // Attempts are numbered across the whole list: the first file uses 1 to 3, the missing one
    // sends nothing, and the second song's first window is attempt 4.
    if (attempt == 4) return Found{kSong};
    return NoMatch{};
  };
  FileEnvironment environment = file.environment();
  // Keeps a copy of the original callback, because environment.open is replaced on the next line
  // and the wrapper still has to reach the fake.
  const auto open = environment.open;
  environment.open = [open](const std::string& path) -> std::expected<std::unique_ptr<FileSound>, std::string> {
    if (path == "missing.mp3") return std::unexpected("Windows returned an error: not found (0x80070002)");
    return open(path);
  };
  const std::vector<std::string> paths{"a/first.wav", "missing.mp3", "b\\second.ogg"};
  std::vector<std::string> lines;
  // The clock never moves, so each line reads 0.0s.
  const auto start = std::chrono::steady_clock::time_point{};
  const int status = console::run_console_files(paths, environment, [&] { return start; },
                                       [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(status, 1);
  const std::string still_first = "0.0s Still recognising first.wav\xE2\x80\xA6\n";
  // Progress lines carry no path; final lines start with the path as given and a tab. b\second.ogg
  // has no progress line because its first request finds the song.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       still_first, still_first, "a/first.wav\t0.0s Ok(None)\n",
                       "missing.mp3\t0.0s Err(\"Could not read missing.mp3: Windows returned an error: not found "
                       "(0x80070002).\")\n",
                       "b\\second.ogg\t0.0s Ok(Some(Track { title: \"Title\", artist: \"Artist\", album: \"\", year: "
                       "\"\", url: \"\", recognized_at: \"\" }))\n"}));

  lines.clear();
  const std::vector<std::string> readable{"a/first.wav"};
  // The same fake goes on with attempts 5 to 7, which all answer NoMatch. The status is still 0,
  // because it reflects whether the files could be read, not whether a song was found.
  EXPECT_EQ(console::run_console_files(readable, file.environment(), [&] { return start; },
                              [&](std::string_view line) { lines.emplace_back(line); }),
            0);
}

}  // namespace
}  // namespace sonarel::listening
