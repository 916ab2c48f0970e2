// JAWS's API as sonarel reaches it, against the test suite's fake JAWS (fake_jaws.dll,
// registered by its DllRegisterServer): "running" is JAWS's main window,
// the object comes from the ProgID, and SayString gets the text and the flush flag.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/windows/utf16.h"
#include "speech/announcer.h"
#include "speech/jaws_api.h"

namespace sonarel::speech {
namespace {

std::wstring beside_this_program(const wchar_t* file) {
  wchar_t path[MAX_PATH] = {};
  std::wstring program(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
  return program.substr(0, program.find_last_of(L"\\/") + 1) + file;
}

// The fake's registration, undone at the end.
class FakeJawsRegistration {
 public:
  // A constructor can't use ASSERT, so a missing DLL, a missing export or a failing call just
  // leaves registered_ false, and the tests assert on registered() before going on.
  FakeJawsRegistration() {
    module_ = LoadLibraryW(beside_this_program(L"fake_jaws.dll").c_str());
    if (module_ == nullptr) return;
    auto function = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void*>(GetProcAddress(module_, "DllRegisterServer")));
    registered_ = function != nullptr && SUCCEEDED(function());
  }
  // Unregistering comes before FreeLibrary because the function's code lives in the module.
  ~FakeJawsRegistration() {
    if (module_ == nullptr) return;
    auto function = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void*>(GetProcAddress(module_, "DllUnregisterServer")));
    if (function != nullptr) function();
    FreeLibrary(module_);
  }
  bool registered() const { return registered_; }

 private:
  HMODULE module_ = nullptr;
  bool registered_ = false;
};

// A top-level window of JAWS's main window class: JAWS "runs" while it exists.
class JawsWindow {
 public:
  // Every JawsWindow registers the class again. From the second one on RegisterClassW fails
  // because the class exists, which doesn't matter: CreateWindowExW finds the earlier
  // registration. The window isn't WS_VISIBLE, so running() has to find a hidden one too.
  JawsWindow() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kJawsWindowClass;
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(0, kJawsWindowClass, L"JAWS", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                              window_class.hInstance, nullptr);
  }
  ~JawsWindow() { DestroyWindow(window_); }

 private:
  HWND window_ = nullptr;
};

class JawsApiTest : public ::testing::Test {
 protected:
  // COM is set up on this thread before a test calls connect(). The process id in the log's name
  // keeps parallel test programs apart, and a leftover file is removed so that said() starts out
  // empty.
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    log_ = std::filesystem::path(folder) / ("sonarel-fake-jaws-" + std::to_string(GetCurrentProcessId()) + ".txt");
    std::filesystem::remove(log_);
    SetEnvironmentVariableW(L"SONAREL_FAKE_JAWS_LOG", log_.wstring().c_str());
  }
  // The test body's objects are already destroyed here, so WindowsJaws is gone before
  // CoUninitialize.
  void TearDown() override {
    std::filesystem::remove(log_);
    SetEnvironmentVariableW(L"SONAREL_FAKE_JAWS_LOG", nullptr);
    CoUninitialize();
  }
  // Binary mode keeps the bytes as written, so UTF-8 text and line feeds compare exactly. A log
  // that doesn't exist reads as an empty string.
  std::string said() const {
    std::ifstream in(log_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path log_;
};

// One WindowsJaws object answers all three times, so running() must look for the window on each
// call and not remember an answer.
TEST_F(JawsApiTest, RunningMeansJawsMainWindowIsThere) {
  WindowsJaws jaws;
  EXPECT_FALSE(jaws.running());
  {
    JawsWindow window;
    EXPECT_TRUE(jaws.running());
  }
  EXPECT_FALSE(jaws.running());
}

TEST_F(JawsApiTest, WithoutTheRegisteredClassTheObjectCannotBeCreated) {
  WindowsJaws jaws;
  const auto connected = jaws.connect();
  ASSERT_FALSE(connected);
  // The error has to name the step that failed, here the ProgID lookup.
  EXPECT_NE(connected.error().find("CLSIDFromProgID"), std::string::npos) << connected.error();
}

TEST_F(JawsApiTest, SayStringGetsTheTextAndTheFlushFlag) {
  FakeJawsRegistration fake;
  ASSERT_TRUE(fake.registered());
  WindowsJaws jaws;
  const auto connected = jaws.connect();
  ASSERT_TRUE(connected) << connected.error();
  EXPECT_TRUE(jaws.say("Listening\u2026", false));
  EXPECT_TRUE(jaws.say("Lumi\u00e8re d\u2019\u00e9t\u00e9 \u2013 Les Fr\u00e9quences Carr\u00e9es", true));
  // One line per call: the flag as 0 or 1, a tab, the text. The accents, dash and ellipsis show
  // that the text survives conversion.
  EXPECT_EQ(said(), "0\tListening\u2026\n1\tLumi\u00e8re d\u2019\u00e9t\u00e9 \u2013 Les Fr\u00e9quences Carr\u00e9es\n");
  jaws.disconnect();
  EXPECT_FALSE(jaws.say("after", false));
}

TEST_F(JawsApiTest, TheAnnouncerSpeaksThroughJawsWhileItRunsAndNotifiesOtherwise) {
  FakeJawsRegistration fake;
  ASSERT_TRUE(fake.registered());
  HWND main = CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  HWND status = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20, main, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  create_announcer(main, status);
  {
    JawsWindow window;
    // The announcer was created before this window existed, so the channel is chosen at each
    // announcement. A plain announcement arrives with flag 0, a result with flag 1.
    EXPECT_EQ(announce("Listening\u2026"), Channel::jaws);
    EXPECT_EQ(announce("Song \u2013 Artist", Announcement::result), Channel::jaws);
  }
  EXPECT_EQ(announce("Stopped."), Channel::uia_notification);
  // "Stopped." is absent: it went out as a notification and never reached the fake.
  EXPECT_EQ(said(), "0\tListening\u2026\n1\tSong \u2013 Artist\n");
  DestroyWindow(main);
}

}  // namespace
}  // namespace sonarel::speech
