// Runs the keep-listening policy over a recorded mix offline, as fast as the machine goes:
// each request is answered from the mix's list of segments (the play that fills most of the
// window, with where in its song the window starts, a play's "from" counted: the part of a
// song already on when the mix begins; no match when anything else, speech, adverts,
// jingles or silence, fills most of it). Prints the requests, the songs logged and the changes the detector found, to
// tune the detector and the policy without a 20-minute run, then one line of figures:
//   figures: plays P logged L requests R silence S speech P duplicates D median M worst X hour H
// (requests during silence and speech; the median and worst delay from a play's start to the
// request that logged it, in seconds; the most requests within any hour). A change the
// detector took is printed with its novelty. Wrong songs need a real matcher: bench/keep_listening.
//
// Several mixes are played one after the other to one policy, as a station's hours follow
// one another: a song of the same title in two of them is the same song.
//
// Usage: keep_listening_sim MIX.raw MIX.json [MIX.raw MIX.json ...] [--novelty] [--quiet]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "listening/keep_listening_policy.h"
#include "listening/sound_features.h"

using namespace sonarel::listening;

namespace {

struct Segment {
  std::string kind, title;
  double start, end;
  double from = 0;  // where in its song the play begins (a song already on when the mix starts)
  int lines = 0;
  double first_line = 0;
};

// The play whose sound fills most of [from, to), or none when speech or silence fills more.
std::optional<std::size_t> heard(const std::vector<Segment>& segments, double from, double to) {
  std::optional<std::size_t> best;
  double most = 0;
  double other = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const double overlap = std::min(to, segments[i].end) - std::max(from, segments[i].start);
    if (overlap <= 0) continue;
    if (segments[i].kind != "song") {
      other += overlap;
    } else if (overlap > most) {
      most = overlap;
      best = i;
    }
  }
  if (most <= other) return std::nullopt;
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  bool print_curve = false;
  bool quiet = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    print_curve = print_curve || arg == "--novelty";
    quiet = quiet || arg == "--quiet";
    if (!arg.starts_with("--")) files.push_back(arg);
  }
  if (files.empty() || files.size() % 2 != 0) {
    std::fprintf(stderr, "usage: keep_listening_sim MIX.raw MIX.json [MIX.raw MIX.json ...] [--novelty] [--quiet]\n");
    return 2;
  }
  std::vector<std::int16_t> samples;
  std::vector<Segment> segments;
  for (std::size_t f = 0; f < files.size(); f += 2) {
    // The next mix begins where the sound so far ends, on a whole step.
    samples.resize(samples.size() / kFeatureStepSamples * kFeatureStepSamples);
    const double offset =
        static_cast<double>(samples.size() / kFeatureStepSamples) * kFeatureStepSeconds;
    std::ifstream raw(files[f], std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(raw), std::istreambuf_iterator<char>()};
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      samples.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                                                                          static_cast<std::uint8_t>(bytes[i]))));
    }
    const nlohmann::json mix = nlohmann::json::parse(std::ifstream(files[f + 1]));
    for (const auto& s : mix["segments"]) {
      segments.push_back({s["kind"].get<std::string>(), s.value("title", std::string()),
                          offset + s["start"].get<double>(), offset + s["end"].get<double>(), s.value("from", 0.0)});
    }
  }

  KeepListeningPolicy policy([] { return 0.5; });
  FeatureExtractor extractor;
  // The novelty curve, for choosing the detector's threshold: "novelty <seconds> <value>".
  SongChangeDetector curve(1e9);
  int requests = 0, in_silence = 0, in_speech = 0, duplicates = 0;
  std::vector<double> request_times;
  std::size_t changes_seen = 0;
  for (std::size_t at = 0; at + kFeatureStepSamples <= samples.size(); at += kFeatureStepSamples) {
    const SoundFeatures step = extractor.features(std::span(samples).subspan(at, kFeatureStepSamples));
    policy.add_step(step);
    if (!quiet && policy.changes().size() != changes_seen) {
      changes_seen = policy.changes().size();
      std::printf("%7.1f s  change at %.1f s, novelty %.2f\n", policy.now(), policy.changes().back(),
                  policy.last_change_novelty());
    }
    curve.add(step);
    if (print_curve && !curve.recent_novelty().empty()) {
      const double centre = static_cast<double>(at / kFeatureStepSamples + 1 - SongChangeDetector::kHalfWidth) * kFeatureStepSeconds;
      std::printf("novelty %.1f %.3f\n", centre, curve.recent_novelty().back());
    }
    const auto window = policy.take_request();
    if (!window) continue;
    ++requests;
    const double now = policy.now();
    request_times.push_back(now);
    for (const Segment& s : segments) {
      if (s.start <= now && now < s.end) {
        in_silence += s.kind == "silence";
        in_speech += s.kind == "speech";
      }
    }
    const auto play = heard(segments, now - *window, now);
    if (!quiet) {
      std::printf("%7.1f s  request (%4.1f s window): %s", now, *window,
                  play ? segments[*play].title.c_str() : "(no song)");
    }
    policy.answer(play ? AnswerKind::found : AnswerKind::no_match);
    const double offset = play ? now - *window - segments[*play].start + segments[*play].from : 0.0;
    if (play && policy.log_if_new(segments[*play].title, "", offset)) {
      Segment& s = segments[*play];
      if (s.lines++ == 0) {
        s.first_line = now;
      } else {
        ++duplicates;
      }
      if (!quiet) std::printf("  -> logged (+%.1f s)", now - s.start);
    }
    if (!quiet) std::printf("\n");
  }
  int plays = 0, logged = 0;
  std::vector<double> delays;
  for (const Segment& s : segments) {
    if (s.kind != "song") continue;
    ++plays;
    if (s.lines > 0) {
      ++logged;
      delays.push_back(s.first_line - s.start);
    } else if (!quiet) {
      std::printf("not logged: %s, %.1f s to %.1f s\n", s.title.c_str(), s.start, s.end);
    }
  }
  std::sort(delays.begin(), delays.end());
  const double median = delays.empty() ? NAN
                        : delays.size() % 2 ? delays[delays.size() / 2]
                                            : (delays[delays.size() / 2 - 1] + delays[delays.size() / 2]) / 2;
  if (!quiet) {
    std::printf("requests: %d\nchanges found at:", requests);
    for (double c : policy.changes()) std::printf(" %.1f", c);
    std::printf("\n");
  }
  // The most requests within any hour.
  std::size_t hour_peak = 0;
  for (std::size_t i = 0, j = 0; i < request_times.size(); ++i) {
    while (request_times[i] - request_times[j] >= 3600.0) ++j;
    hour_peak = std::max(hour_peak, i - j + 1);
  }
  std::printf("figures: plays %d logged %d requests %d silence %d speech %d duplicates %d median %.1f worst %.1f "
              "hour %zu\n",
              plays, logged, requests, in_silence, in_speech, duplicates, median, delays.empty() ? NAN : delays.back(),
              hour_peak);
  return 0;
}
