#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonarel::app {
namespace {

struct Case {
  std::vector<std::string> arguments;
  bool listen_once;
};

TEST(Options, ListenOnceIsAnExactArgumentAnywhere) {
  const Case cases[] = {
      {{"sonarel.exe"}, false},
      {{"sonarel.exe", "--listen-once"}, true},
      {{"sonarel.exe", "x", "--listen-once", "y"}, true},
      {{"--listen-once"}, true},  // the program path counts too
      {{"sonarel.exe", "--listen-once", "--listen-once"}, true},
      {{"sonarel.exe", "--LISTEN-ONCE"}, false},
      {{"sonarel.exe", "--listen-once "}, false},
      {{"sonarel.exe", "--listen-once=1"}, false},
      {{"sonarel.exe", "-listen-once"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    const Options options = parse_options(c.arguments);
    EXPECT_EQ(options.mode == Mode::listen_once, c.listen_once)
        << (c.arguments.empty() ? std::string("<none>") : c.arguments.back());
    EXPECT_EQ(options.source, audio::SoundSource::microphone);
  }
}

}  // namespace
}  // namespace sonarel::app
