// Runs the keep-listening policy over a recorded mix offline, as fast as the machine goes:
// each request is answered from the mix's list of segments (the song that fills most of the
// window, or no match for speech and silence). Prints the requests, the songs logged and the
// changes the detector found, to tune the detector and the policy without a 20-minute run.
//
// Usage: keep_listening_sim MIX.raw MIX.json [--novelty]
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "listening/keep_listening_policy.h"
#include "listening/sound_features.h"

using namespace sonarel::listening;

struct Segment {
  std::string kind, title;
  double start, end;
};

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: keep_listening_sim MIX.raw MIX.json [--novelty]\n");
    return 2;
  }
  std::ifstream raw(argv[1], std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(raw), std::istreambuf_iterator<char>()};
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8 |
                                                                    static_cast<std::uint8_t>(bytes[2 * i])));
  }
  std::vector<Segment> segments;
  const nlohmann::json mix = nlohmann::json::parse(std::ifstream(argv[2]));
  for (const auto& s : mix["segments"]) {
    segments.push_back({s["kind"].get<std::string>(), s.value("title", std::string()), s["start"].get<double>(),
                        s["end"].get<double>()});
  }
  const auto heard = [&](double from, double to) {
    std::map<std::string, double> share;
    for (const Segment& s : segments) {
      const double overlap = std::min(to, s.end) - std::max(from, s.start);
      if (overlap > 0) share[s.kind == "song" ? s.title : ""] += overlap;
    }
    std::string best;
    double most = 0;
    for (const auto& [title, seconds] : share) {
      if (seconds > most) {
        most = seconds;
        best = title;
      }
    }
    return best;
  };

  KeepListeningPolicy policy([] { return 0.5; });
  FeatureExtractor extractor;
  // The novelty curve, for choosing the detector's threshold: "novelty <seconds> <value>".
  SongChangeDetector curve(1e9);
  const bool print_curve = argc > 3 && std::string(argv[3]) == "--novelty";
  int requests = 0;
  for (std::size_t at = 0; at + kFeatureStepSamples <= samples.size(); at += kFeatureStepSamples) {
    const SoundFeatures step = extractor.features(std::span(samples).subspan(at, kFeatureStepSamples));
    policy.add_step(step);
    curve.add(step);
    if (print_curve && !curve.recent_novelty().empty()) {
      const double centre = static_cast<double>(at / kFeatureStepSamples + 1 - SongChangeDetector::kHalfWidth) * kFeatureStepSeconds;
      std::printf("novelty %.1f %.3f\n", centre, curve.recent_novelty().back());
    }
    if (const auto window = policy.take_request()) {
      ++requests;
      const std::string title = heard(policy.now() - *window, policy.now());
      std::printf("%7.1f s  request (%4.1f s window): %s", policy.now(), *window, title.empty() ? "(no song)" : title.c_str());
      policy.answer(title.empty() ? AnswerKind::no_match : AnswerKind::found);
      if (!title.empty() && policy.log_if_new(title, "")) std::printf("  -> logged");
      std::printf("\n");
    }
  }
  std::printf("requests: %d\nchanges found at:", requests);
  for (double c : policy.changes()) std::printf(" %.1f", c);
  std::printf("\n");
  return 0;
}
