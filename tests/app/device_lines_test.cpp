#include "app/device_lines.h"

#include <gtest/gtest.h>

#include <vector>

#include "settings/device_list.h"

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

// A driver's name with a tab, a line feed or a carriage return stays on its one line, and
// --device finds the device by the name as listed.
TEST(DeviceLines, ANameWithControlCharactersStaysOnOneLine) {
  const std::vector<settings::ConnectedDevice> inputs = {{{"1", "USB\tMic\nFront\r"}, true}};
  EXPECT_EQ(device_lines(inputs, {}), "input\tUSB Mic Front \tdefault\n");
  const auto found = settings::find_device_by_name(inputs, "usb mic front", "input");
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(*found, 0u);
  const auto missing = settings::find_device_by_name(inputs, "Studio", "input");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "There is no input \"Studio\"; the inputs are \"USB Mic Front \".");
}

}  // namespace
}  // namespace sonarel::app
