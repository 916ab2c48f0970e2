/*
 * Checks that device choices and the sound cue flag survive a round trip through the registry. The
 * tests write through the store's own functions, then look at the result twice: through the
 * store's readers and directly with RegGetValueW, which pins the value names and types on disk.
 * All of it happens under one key per process, which the fixture deletes around each test.
 */
#include "settings/registry_store.h"

#include <gtest/gtest.h>

#include <string>

namespace sonarel::settings {
namespace {

// A key of the test's own under HKEY_CURRENT_USER, removed before and after.
class RegistryStore : public ::testing::Test {
 protected:
  // Removes what an interrupted run with the same process ID may have left. If the key does not
  // exist the call merely returns an error, which is ignored.
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }

  RegistryPlace place() const { return {HKEY_CURRENT_USER, key_.c_str()}; }

  bool has_value(const wchar_t* value) const {
    // With no buffers given, this asks only whether the value exists, whatever its type.
    return RegGetValueW(HKEY_CURRENT_USER, key_.c_str(), value, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  }
  std::wstring text(const wchar_t* value) const {
    wchar_t buffer[512] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, key_.c_str(), value, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
      return L"<none>";
    }
    return buffer;
  }

  // The process ID gives test programs running at the same time separate keys.
  std::wstring key_ = L"Software\\sonarel-tests\\settings-" + std::to_wstring(GetCurrentProcessId());
};

TEST_F(RegistryStore, NothingStoredGivesTheDefaults) {
  const Settings settings = read_stored_settings(place());
  EXPECT_EQ(settings, Settings{});
  EXPECT_TRUE(settings.sound_cues);
}

TEST_F(RegistryStore, ChosenDevicesAreKeptByIdWithTheirNames) {
  Settings settings;
  settings.microphone = Device{"{0.0.1.00000000}.{1111}", "Monitor of Studio"};
  // The settings hold UTF-8, where these two bytes are one character; the registry must hold it as
  // the single UTF-16 unit U+00E9.
  settings.output = Device{"{0.0.0.00000000}.{2222}", "Studio \xC3\xA9"};
  ASSERT_TRUE(write_device_choices(settings, place()).has_value());
  EXPECT_EQ(text(L"MicrophoneId"), L"{0.0.1.00000000}.{1111}");
  EXPECT_EQ(text(L"MicrophoneName"), L"Monitor of Studio");
  EXPECT_EQ(text(L"OutputName"), L"Studio \u00E9");
  EXPECT_EQ(read_stored_settings(place()), settings);
}

TEST_F(RegistryStore, TheDefaultRemovesTheDeviceValuesAndLeavesTheOthers) {
  Settings settings;
  settings.microphone = Device{"mic-id", "USB Microphone"};
  settings.output = Device{"out-id", "Headphones"};
  ASSERT_TRUE(write_device_choices(settings, place()).has_value());
  // An empty choice has to delete both the ID and the name. If the old ID stayed behind, the next
  // read would bring the microphone back.
  settings.microphone.reset();
  ASSERT_TRUE(write_device_choices(settings, place()).has_value());
  EXPECT_FALSE(has_value(L"MicrophoneId"));
  EXPECT_FALSE(has_value(L"MicrophoneName"));
  EXPECT_TRUE(has_value(L"OutputId"));
  EXPECT_EQ(read_stored_settings(place()), settings);
}

TEST_F(RegistryStore, WritingTheDevicesLeavesTheSoundCuesAlone) {
  ASSERT_TRUE(write_sound_cues(false, place()));
  Settings settings;
  settings.microphone = Device{"mic-id", "USB Microphone"};
  ASSERT_TRUE(write_device_choices(settings, place()).has_value());
  EXPECT_FALSE(read_stored_settings(place()).sound_cues);
}

TEST_F(RegistryStore, SoundCuesKeepTheirValueAsBefore) {
  EXPECT_TRUE(read_sound_cues(place()));
  ASSERT_TRUE(write_sound_cues(false, place()));
  // Starts at 7 so that the 0 checked below can only have come from the registry.
  DWORD value = 7;
  DWORD size = sizeof value;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key_.c_str(), L"SoundCues", RRF_RT_REG_DWORD, nullptr, &value, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 0u);
  EXPECT_FALSE(read_sound_cues(place()));
  EXPECT_FALSE(read_stored_settings(place()).sound_cues);
}

TEST_F(RegistryStore, AValueOfAnotherTypeCountsAsMissing) {
  const DWORD number = 5;
  // Creates the key if needed and stores a number where the store expects a string.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), L"MicrophoneId", REG_DWORD, &number, sizeof number),
            ERROR_SUCCESS);
  EXPECT_EQ(read_stored_settings(place()).microphone, std::nullopt);
}

}  // namespace
}  // namespace sonarel::settings
