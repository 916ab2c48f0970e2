#include "app/device_lines.h"

#include <gtest/gtest.h>

#include <vector>

namespace sonarel::app {
namespace {

TEST(DeviceLines, InputsThenOutputsEachDefaultMarked) {
  const std::vector<settings::ConnectedDevice> inputs = {{{"1", "Microphone"}, true}, {{"2", "Monitor of Studio"}, false}};
  const std::vector<settings::ConnectedDevice> outputs = {{{"3", "Speakers"}, false}, {{"4", "Studio"}, true}};
  EXPECT_EQ(device_lines(inputs, outputs),
            "input\tMicrophone\tdefault\n"
            "input\tMonitor of Studio\n"
            "output\tSpeakers\n"
            "output\tStudio\tdefault\n");
  EXPECT_EQ(device_lines({}, {}), "");
}

}  // namespace
}  // namespace sonarel::app
