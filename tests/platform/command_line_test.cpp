/*
 * Checks that wants_listen_once needs one whole argument equal to --listen-once, at whatever
 * position; other case, a trailing space, an attached value or a single dash do not match.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  std::vector<std::string> arguments;
  bool listen_once;
};

TEST(CommandLine, ListenOnceIsAnExactArgumentAnywhere) {
  const Case cases[] = {
      {{"sonarel.exe"}, false},
      {{"sonarel.exe", "--listen-once"}, true},
      {{"sonarel.exe", "x", "--listen-once", "y"}, true},
      {{"--listen-once"}, true},  // the program path counts too
      {{"sonarel.exe", "--LISTEN-ONCE"}, false},
      {{"sonarel.exe", "--listen-once "}, false},
      {{"sonarel.exe", "--listen-once=1"}, false},
      {{"sonarel.exe", "-listen-once"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    // Calling back() on an empty vector is undefined, so that case prints a placeholder.
    EXPECT_EQ(sonarel::platform::wants_listen_once(c.arguments), c.listen_once)
        << (c.arguments.empty() ? std::string("<none>") : c.arguments.back());
  }
}

}  // namespace
