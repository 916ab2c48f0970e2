/*
 * Pins the rules for device choices, working on plain values with no real devices. stored_choice
 * turns a stored ID and name into a choice, device_entries builds the list to pick from with the
 * selected position, and find_device_by_name resolves a typed name to an index or an error
 * sentence. Most checks run through tables of cases, and the texts are compared word for word, so
 * a change of wording has to be made here too.
 */
#include "settings/device_list.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sonarel::settings {
namespace {

ConnectedDevice connected(std::string id, std::string name, bool is_default = false) {
  return {Device{std::move(id), std::move(name)}, is_default};
}

TEST(StoredChoice, AnIdMakesAChoiceAndItsNameFallsBackToTheId) {
  struct Case {
    std::optional<std::string> id;
    std::optional<std::string> name;
    DeviceChoice expected;
  };
  // The ID decides: missing or empty, it gives no choice even when there is a name. A missing or
  // empty name is replaced by the ID, so a choice has something to show.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "USB Microphone", std::nullopt},
      {"", "USB Microphone", std::nullopt},
      {"{0.0.1}.{a}", "USB Microphone", Device{"{0.0.1}.{a}", "USB Microphone"}},
      {"{0.0.1}.{a}", std::nullopt, Device{"{0.0.1}.{a}", "{0.0.1}.{a}"}},
      {"{0.0.1}.{a}", "", Device{"{0.0.1}.{a}", "{0.0.1}.{a}"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stored_choice(c.id, c.name), c.expected) << c.id.value_or("<none>") << " / " << c.name.value_or("<none>");
  }
}

std::vector<std::string> texts(const DeviceEntries& entries) {
  std::vector<std::string> result;
  for (const DeviceEntry& entry : entries.entries) result.push_back(entry.text);
  return result;
}

TEST(DeviceEntries, TheDefaultComesFirstThenTheDevicesByName) {
  // Given out of order, so that the sorting shows. The device flagged as default gets no mark in
  // its text.
  const std::vector<ConnectedDevice> devices = {connected("c", "webcam"), connected("a", "Microphone Array", true),
                                                connected("b", "USB Microphone")};
  const DeviceEntries entries = device_entries(devices, std::nullopt);
  EXPECT_EQ(texts(entries), (std::vector<std::string>{"Default (as Windows chooses)", "Microphone Array",
                                                       "USB Microphone", "webcam"}));
  // With no choice made, the first entry is selected, and that entry holds no device.
  EXPECT_EQ(entries.selected, 0u);
  EXPECT_EQ(entries.entries[0].choice, std::nullopt);
  // Checks that a device moves together with its text when the list is sorted.
  EXPECT_EQ(entries.entries[2].choice, (Device{"b", "USB Microphone"}));
}

TEST(DeviceEntries, TheChoiceIsSelectedAndAMissingOneKeepsItsPlaceMarked) {
  const std::vector<ConnectedDevice> devices = {connected("a", "Microphone Array", true), connected("c", "Webcam")};
  struct Case {
    DeviceChoice chosen;
    std::vector<std::string> texts;
    std::size_t selected;
  };
  // Devices are matched by ID, so a changed name still selects the right one. A missing device is
  // sorted in by its name: "USB Microphone" lands at index 2, before "Webcam", and "Zoom H1" at
  // index 3, after it.
  const Case cases[] = {
      {Device{"c", "Webcam"}, {"Default (as Windows chooses)", "Microphone Array", "Webcam"}, 2},
      // Connected under another name now: shown by the name it has.
      {Device{"c", "Old webcam name"}, {"Default (as Windows chooses)", "Microphone Array", "Webcam"}, 2},
      {Device{"b", "USB Microphone"},
       {"Default (as Windows chooses)", "Microphone Array", "USB Microphone (not connected)", "Webcam"}, 2},
      {Device{"z", "Zoom H1"}, {"Default (as Windows chooses)", "Microphone Array", "Webcam", "Zoom H1 (not connected)"}, 3},
  };
  for (const Case& c : cases) {
    const DeviceEntries entries = device_entries(devices, c.chosen);
    // Every row has a choice, so chosen can be dereferenced here.
    EXPECT_EQ(texts(entries), c.texts) << c.chosen->name;
    EXPECT_EQ(entries.selected, c.selected) << c.chosen->name;
    EXPECT_EQ(entries.entries[entries.selected].choice->id, c.chosen->id);
  }
}

TEST(DeviceEntries, WithNothingConnectedTheDefaultAndTheMissingChoiceRemain) {
  // The missing choice stays in the list and selected, so an unplugged device does not silently
  // turn into the default.
  const DeviceEntries entries = device_entries({}, Device{"b", "USB Microphone"});
  EXPECT_EQ(texts(entries), (std::vector<std::string>{"Default (as Windows chooses)", "USB Microphone (not connected)"}));
  EXPECT_EQ(entries.selected, 1u);
}

TEST(FindDeviceByName, AWholeNameFirstThenTheOneNameThatContainsIt) {
  // The result is an index into this list, not an ID: "usb" finds index 3, whose ID is "4".
  const std::vector<ConnectedDevice> inputs = {connected("1", "Microphone", true), connected("2", "Monitor of Studio"),
                                               connected("3", "Monitor of Built-in Audio"),
                                               connected("4", "Microphone (USB)")};
  struct Case {
    std::string wanted;
    std::optional<std::size_t> found;
    std::string error;
  };
  // Case is ignored throughout. "Monitor" is part of two names and is nobody's whole name, so the
  // error lists both. An empty name is part of every name, yet it must be reported as not found,
  // not as ambiguous.
  const Case cases[] = {
      {"Monitor of Studio", 1, ""},
      {"monitor of studio", 1, ""},
      {"STUDIO", 1, ""},
      // The whole name wins over names that contain it.
      {"microphone", 0, ""},
      {"usb", 3, ""},
      {"built-in", 2, ""},
      {"Monitor", std::nullopt,
       "\"Monitor\" names more than one input: \"Monitor of Studio\" and \"Monitor of Built-in Audio\". Give more of the "
       "name."},
      {"Headset", std::nullopt,
       "There is no input \"Headset\"; the inputs are \"Microphone\", \"Monitor of Studio\", \"Monitor of Built-in "
       "Audio\" and \"Microphone (USB)\"."},
      {"", std::nullopt,
       "There is no input \"\"; the inputs are \"Microphone\", \"Monitor of Studio\", \"Monitor of Built-in Audio\" and "
       "\"Microphone (USB)\"."},
  };
  for (const Case& c : cases) {
    // The last argument is the word that the error sentences use for the kind of device.
    const auto found = find_device_by_name(inputs, c.wanted, "input");
    if (c.found) {
      ASSERT_TRUE(found.has_value()) << c.wanted << ": " << found.error();
      EXPECT_EQ(*found, *c.found) << c.wanted;
    } else {
      ASSERT_FALSE(found.has_value()) << c.wanted;
      EXPECT_EQ(found.error(), c.error);
    }
  }
}

TEST(FindDeviceByName, TwoDevicesOfTheSameNameAndNoneAtAll) {
  // The names differ only in case, so both count as whole matches. Typing one of them exactly does
  // not settle it, and the answer is an error.
  const std::vector<ConnectedDevice> twins = {connected("1", "Speakers"), connected("2", "speakers")};
  const auto twin = find_device_by_name(twins, "Speakers", "output");
  ASSERT_FALSE(twin.has_value());
  EXPECT_EQ(twin.error(), "\"Speakers\" names more than one output: \"Speakers\" and \"speakers\". Give more of the name.");
  // With no devices there are no names to list, so the sentence has a different ending.
  const auto none = find_device_by_name({}, "Speakers", "output");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), "There is no output \"Speakers\"; there are no outputs.");
}

}  // namespace
}  // namespace sonarel::settings
