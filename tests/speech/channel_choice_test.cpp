// The channel each announcement takes, through the router with a JAWS of the test's own:
// JAWS running or not, its object creatable or not, sonarel in front or not, and what is
// announced.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "speech/channel_choice.h"
#include "speech/speech_router.h"

namespace sonarel::speech {

std::ostream& operator<<(std::ostream& out, Channel channel) { return out << channel_name(channel); }

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

struct FakeJaws final : JawsPort {
  bool is_running = false;
  bool creatable = false;
  bool say_works = true;
  int connects = 0;
  std::vector<std::string> said;  // "flush<TAB>text", as the fake JAWS of the end-to-end tests writes them

  bool running() override { return is_running; }
  std::expected<void, std::string> connect() override {
    ++connects;
    if (!creatable) return std::unexpected(std::string("CoCreateInstance returned 0x80040154"));
    return {};
  }
  std::expected<void, std::string> say(std::string_view text, bool flush) override {
    if (!say_works) return std::unexpected(std::string("SayString returned 0x80010108"));
    said.push_back((flush ? "1\t" : "0\t") + std::string(text));
    return {};
  }
  void disconnect() override {}
};

struct Router {
  FakeJaws jaws;
  std::vector<std::string> notified;
  std::vector<std::string> debug;
  SpeechRouter router{jaws, [this](std::string_view t) { notified.emplace_back(t); },
                      [this](std::string_view t) { debug.emplace_back(t); }};
};

constexpr auto P = Announcement::progress;
constexpr auto G = Announcement::started_by_global_key;
constexpr auto R = Announcement::result;

struct ChannelCase {
  bool jaws_running;
  bool jaws_creatable;
  bool in_front;
  Announcement what;
  Channel expected;
};

// Every combination.
const ChannelCase kChannelCases[] = {
    // JAWS runs and its object is there: JAWS takes everything, in front or not.
    {true, true, true, P, Channel::jaws},
    {true, true, true, G, Channel::jaws},
    {true, true, true, R, Channel::jaws},
    {true, true, false, P, Channel::jaws},
    {true, true, false, G, Channel::jaws},
    {true, true, false, R, Channel::jaws},
    // JAWS runs without an object: the notification, even for a start from elsewhere.
    {true, false, true, P, Channel::uia_notification},
    {true, false, true, G, Channel::uia_notification},
    {true, false, true, R, Channel::uia_notification},
    {true, false, false, P, Channel::uia_notification},
    {true, false, false, G, Channel::uia_notification},
    {true, false, false, R, Channel::uia_notification},
    // No JAWS (a registered class alone does not count): the notification, except that a
    // start from elsewhere is left to its cue.
    {false, true, true, P, Channel::uia_notification},
    {false, true, true, G, Channel::uia_notification},
    {false, true, true, R, Channel::uia_notification},
    {false, true, false, P, Channel::uia_notification},
    {false, true, false, G, Channel::none},
    {false, true, false, R, Channel::uia_notification},
    {false, false, true, P, Channel::uia_notification},
    {false, false, true, G, Channel::uia_notification},
    {false, false, true, R, Channel::uia_notification},
    {false, false, false, P, Channel::uia_notification},
    {false, false, false, G, Channel::none},
    {false, false, false, R, Channel::uia_notification},
};

const char* name_of(Announcement what) {
  switch (what) {
    case P:
      return "progress";
    case G:
      return "started by a global key";
    case R:
      return "result";
    case Announcement::kept_elsewhere:
      return "kept elsewhere";
  }
  return "?";
}

TEST(ChannelChoice, EachAnnouncementTakesTheChannelOfItsSituation) {
  for (const ChannelCase& c : kChannelCases) {
    SCOPED_TRACE(std::string("JAWS ") + (c.jaws_running ? "running" : "not running") + ", object " +
                 (c.jaws_creatable ? "creatable" : "not creatable") + ", " + (c.in_front ? "in front" : "behind") +
                 ", " + name_of(c.what));
    Router r;
    r.jaws.is_running = c.jaws_running;
    r.jaws.creatable = c.jaws_creatable;
    EXPECT_EQ(r.router.say("Listening\u2026", c.what, c.in_front), c.expected);
    // The text went exactly where the channel says, once.
    EXPECT_THAT(r.jaws.said, SizeIs(c.expected == Channel::jaws ? 1 : 0));
    EXPECT_THAT(r.notified, SizeIs(c.expected == Channel::uia_notification ? 1 : 0));
    // The pure choice agrees with the router.
    EXPECT_EQ(choose_channel({c.jaws_running, c.jaws_running && c.jaws_creatable, c.in_front, c.what}), c.expected);
    // The object is asked for only while JAWS runs.
    EXPECT_EQ(r.jaws.connects, c.jaws_running ? 1 : 0);
  }
}

TEST(ChannelChoice, ProgressQueuesBehindJawsSpeechAndAResultFlushesIt) {
  Router r;
  r.jaws.is_running = true;
  r.jaws.creatable = true;
  r.router.say("Listening\u2026", P, true);
  r.router.say("Song \u2013 Artist", R, true);
  r.router.say("Listening\u2026", G, false);
  EXPECT_THAT(r.jaws.said, ElementsAre("0\tListening\u2026", "1\tSong \u2013 Artist", "0\tListening\u2026"));
  EXPECT_THAT(r.notified, IsEmpty());
  EXPECT_EQ(r.jaws.connects, 1) << "the object is made once and kept";
}

TEST(ChannelChoice, AFailingCallFallsBackToTheNotificationAndIsWrittenOnce) {
  Router r;
  r.jaws.is_running = true;
  r.jaws.creatable = true;
  r.jaws.say_works = false;
  EXPECT_EQ(r.router.say("first", R, false), Channel::uia_notification);
  EXPECT_EQ(r.router.say("second", P, true), Channel::uia_notification);
  EXPECT_THAT(r.notified, ElementsAre("first", "second"));
  ASSERT_THAT(r.debug, SizeIs(1));
  EXPECT_THAT(r.debug[0], ::testing::HasSubstr("SayString returned 0x80010108"));
  EXPECT_EQ(r.jaws.connects, 4) << "after a failed call a new object is tried at once, and at the next";

  // JAWS recovers: it takes the announcements again, with nothing more written.
  r.jaws.say_works = true;
  EXPECT_EQ(r.router.say("third", R, false), Channel::jaws);
  EXPECT_THAT(r.debug, SizeIs(1));
}

TEST(ChannelChoice, AnObjectThatCannotBeCreatedIsWrittenOnceAndAskedForAgainLater) {
  Router r;
  r.jaws.is_running = true;
  r.jaws.creatable = false;
  EXPECT_EQ(r.router.say("first", P, true), Channel::uia_notification);
  EXPECT_EQ(r.router.say("second", G, false), Channel::uia_notification);
  ASSERT_THAT(r.debug, SizeIs(1));
  EXPECT_THAT(r.debug[0], ::testing::HasSubstr("0x80040154"));
  r.jaws.creatable = true;
  EXPECT_EQ(r.router.say("third", R, false), Channel::jaws);
  EXPECT_THAT(r.jaws.said, ElementsAre("1\tthird"));
  EXPECT_EQ(r.jaws.connects, 3);
}

// JAWS restarted: the object of the JAWS that quit is let go, and the new JAWS gets a new
// one, whether the quit was seen between announcements or only as a failing call.
TEST(ChannelChoice, AJawsThatRestartedGetsANewObjectAndMissesNothing) {
  Router r;
  r.jaws.is_running = true;
  r.jaws.creatable = true;
  r.router.say("first", R, true);
  r.jaws.is_running = false;  // JAWS quits
  EXPECT_EQ(r.router.say("while it is gone", R, true), Channel::uia_notification);
  r.jaws.is_running = true;
  EXPECT_EQ(r.router.say("back", R, true), Channel::jaws);
  EXPECT_EQ(r.jaws.connects, 2);

  // A restart between two announcements: the old object fails once, a new one says it.
  int failures = 1;
  struct Restarting final : JawsPort {
    int* failures;
    int connects = 0;
    std::vector<std::string> said;
    bool running() override { return true; }
    std::expected<void, std::string> connect() override { ++connects; return {}; }
    std::expected<void, std::string> say(std::string_view text, bool) override {
      if (*failures > 0) { --*failures; return std::unexpected(std::string("RPC_E_DISCONNECTED")); }
      said.emplace_back(text);
      return {};
    }
    void disconnect() override {}
  } restarting;
  restarting.failures = &failures;
  std::vector<std::string> debug;
  SpeechRouter router(restarting, {}, [&](std::string_view t) { debug.emplace_back(t); });
  EXPECT_EQ(router.say("song", R, false), Channel::jaws);
  EXPECT_THAT(restarting.said, ElementsAre("song"));
  EXPECT_EQ(restarting.connects, 2);
  EXPECT_THAT(debug, IsEmpty());
}

// Whatever keeping listening reports from behind (a song, the sound that stopped, the service
// out of reach) queues behind JAWS; in front, or from a run the user just started, it is a
// result and interrupts.
TEST(ChannelChoice, OnlyKeepingListeningFromBehindWaitsForTheScreenReader) {
  struct Case {
    bool keeping;
    bool in_front;
    Announcement expected;
  };
  const Case cases[] = {
      {true, false, Announcement::kept_elsewhere},
      {true, true, R},
      {false, false, R},
      {false, true, R},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keeping ? "keeping" : "once") + (c.in_front ? ", in front" : ", behind"));
    EXPECT_EQ(report_announcement(c.keeping, c.in_front), c.expected);
    EXPECT_EQ(flushes(report_announcement(c.keeping, c.in_front)), c.expected == R);
  }
}

TEST(ChannelChoice, ASongLoggedElsewhereWaitsForJawsAndAResultInterruptsIt) {
  Router r;
  r.jaws.is_running = true;
  r.jaws.creatable = true;
  EXPECT_EQ(r.router.say("Logged – Band", Announcement::kept_elsewhere, false), Channel::jaws);
  EXPECT_EQ(r.router.say("Found – Band", R, false), Channel::jaws);
  EXPECT_THAT(r.jaws.said, ElementsAre("0	Logged – Band", "1	Found – Band"));
  // Without JAWS it is a notification like any result.
  Router plain;
  EXPECT_EQ(plain.router.say("Logged – Band", Announcement::kept_elsewhere, false), Channel::uia_notification);
}

}  // namespace
}  // namespace sonarel::speech
