#include "recognition/answer.h"

#include <gtest/gtest.h>

#include <vector>

#include "recognition/messages.h"

namespace sonarel::recognition {
namespace {

constexpr const char* stamp = "2026-05-04T03:02:01";

RecognitionOutcome found(std::string title, std::string artist = "", std::string album = "", std::string year = "",
                         std::string url = "") {
  return Found{{std::move(title), std::move(artist), std::move(album), std::move(year), std::move(url), stamp}};
}
RecognitionOutcome found_at(double offset) {
  return Found{{"T", "", "", "", "", stamp}, offset};
}
RecognitionOutcome failed(std::string_view message) { return Failed{std::string(message)}; }
std::expected<HttpsResponse, TransportFailure> ok(std::string body) { return HttpsResponse{200, std::move(body)}; }

struct Case {
  const char* name;
  std::expected<HttpsResponse, TransportFailure> answer;
  RecognitionOutcome expected;
};

TEST(ReadAnswer, TableOfAnswers) {
  using namespace std::string_literals;
  const std::vector<Case> cases = {
      {"empty object", ok("{}"), NoMatch{}},
      {"array", ok("[{\"track\": {}}]"), NoMatch{}},
      {"string", ok("\"track\""), NoMatch{}},
      {"null", ok("null"), NoMatch{}},
      {"number", ok("42"), NoMatch{}},
      {"other members only", ok("{\"matches\": [], \"tagid\": \"x\"}"), NoMatch{}},
      {"full track",
       ok(R"({"track": {"title": "Song", "subtitle": "Band", "url": "https://www.shazam.com/track/1",
           "sections": [{"metadata": [{"title": "Album", "text": "Record"}, {"title": "Released", "text": "1999"}]}]}})"),
       found("Song", "Band", "Record", "1999", "https://www.shazam.com/track/1")},
      {"empty title", ok(R"({"track": {"title": "", "subtitle": "Band"}})"), found("Unknown title", "Band")},
      {"title not a string", ok(R"({"track": {"title": 7}})"), found("Unknown title")},
      {"empty subtitle stays empty", ok(R"({"track": {"title": "T", "subtitle": ""}})"), found("T")},
      {"subtitle and url not strings", ok(R"({"track": {"title": "T", "subtitle": null, "url": 3}})"), found("T")},
      {"track not an object", ok(R"({"track": "yes"})"), found("Unknown title")},
      {"track null", ok(R"({"track": null})"), found("Unknown title")},
      {"last album of all sections wins",
       ok(R"({"track": {"title": "T", "sections": [{"metadata": [{"title": "Album", "text": "A"}]},
                                                   {"metadata": [{"title": "Album", "text": "B"}]}]}})"),
       found("T", "", "B")},
      {"later album entry without text clears it",
       ok(R"({"track": {"title": "T", "sections": [{"metadata": [{"title": "Album", "text": "A"}]},
                                                   {"metadata": [{"title": "Album"}]}]}})"),
       found("T")},
      {"album text not a string clears it",
       ok(R"({"track": {"title": "T", "sections": [{"metadata": [{"title": "Album", "text": "A"},
                                                                  {"title": "Album", "text": 5}]}]}})"),
       found("T")},
      {"lower-case album ignored",
       ok(R"({"track": {"title": "T", "sections": [{"metadata": [{"title": "album", "text": "A"}]}]}})"), found("T")},
      {"released text taken whole",
       ok(R"({"track": {"title": "T", "sections": [{"metadata": [{"title": "Released", "text": "c. 1999, remaster"}]}]}})"),
       found("T", "", "", "c. 1999, remaster")},
      {"odd sections and metadata skipped",
       ok(R"({"track": {"title": "T", "sections": [1, "s", null, {"metadata": "m"}, {"type": "SONG"},
           {"metadata": [2, null, {"text": "no title"}, {"title": 3, "text": "x"}, {"title": "Label", "text": "L"},
                         {"title": "Released", "text": "2001"}]}]}})"),
       found("T", "", "", "2001")},
      {"sections not an array", ok(R"({"track": {"title": "T", "sections": {"metadata": []}}})"), found("T")},
      {"match offset read", ok(R"({"matches": [{"id": "1", "offset": 83.52}], "track": {"title": "T"}})"),
       found_at(83.52)},
      {"offset of the first match", ok(R"({"matches": [{"offset": -1.5}, {"offset": 9}], "track": {"title": "T"}})"),
       found_at(-1.5)},
      {"offset not a number", ok(R"({"matches": [{"offset": "83"}], "track": {"title": "T"}})"), found("T")},
      {"matches empty or odd", ok(R"({"matches": [7], "track": {"title": "T"}})"), found("T")},
      {"matches not an array", ok(R"({"matches": {"offset": 3}, "track": {"title": "T"}})"), found("T")},
      {"unicode kept", ok(R"({"track": {"title": "Caf\u00e9", "subtitle": "Sigur R\u00f3s"}})"),
       found("Caf\xc3\xa9", "Sigur R\xc3\xb3s")},
      {"status 404", HttpsResponse{404, "{}"}, failed("Shazam refused the request (error 404). Try again later.")},
      {"status 429", HttpsResponse{429, ""},
       Failed{"Shazam refused the request (error 429). Try again later.", ServiceWait{}}},
      {"status 429 with Retry-After", HttpsResponse{429, "", " 120 "},
       Failed{"Shazam refused the request (error 429). Try again later.", ServiceWait{120}}},
      {"status 503 with a date for Retry-After", HttpsResponse{503, "", "Wed, 21 Oct 2026 07:28:00 GMT"},
       Failed{"Shazam refused the request (error 503). Try again later.", ServiceWait{}}},
      {"status 500 with Retry-After is no request to wait", HttpsResponse{500, "", "30"},
       failed("Shazam refused the request (error 500). Try again later.")},
      {"status 400", HttpsResponse{400, ""}, failed("Shazam refused the request (error 400). Try again later.")},
      {"status 599", HttpsResponse{599, ""}, failed("Shazam refused the request (error 599). Try again later.")},
      {"status 399 is readable", HttpsResponse{399, "{}"}, NoMatch{}},
      {"status 600 is readable", HttpsResponse{600, "{}"}, NoMatch{}},
      {"status 200 with body OK", ok("OK"), failed(kNotUnderstoodMessage)},
      {"empty body", ok(""), failed(kNotUnderstoodMessage)},
      {"cut-off JSON", ok(R"({"track": {"title": "T")"), failed(kNotUnderstoodMessage)},
      {"trailing garbage", ok("{} x"), failed(kNotUnderstoodMessage)},
      {"invalid UTF-8", ok("{\"track\": {\"title\": \"\xff\"}}"), failed(kNotUnderstoodMessage)},
      {"NUL after the document", ok("{\"track\":{\"title\":\"T\"}}\0garbage"s), failed(kNotUnderstoodMessage)},
      {"NUL before the end", ok("{\"track\":{\"title\":\"T\"}\0}"s), failed(kNotUnderstoodMessage)},
      {"raw NUL in a string", ok("{\"track\":{\"title\":\"T\0\"}}"s), failed(kNotUnderstoodMessage)},
      {"escaped NUL in a string is text", ok(R"({"track":{"title":"T\u0000"}})"), found("T\0"s)},
      {"unreachable", std::unexpected(TransportFailure::unreachable), failed(kUnreachableMessage)},
      {"body unreadable", std::unexpected(TransportFailure::unreadable_body), failed(kNotUnderstoodMessage)},
      {"no thread for the request", std::unexpected(TransportFailure::no_thread),
       failed("Could not ask Shazam: Windows could not start a thread.")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_answer(c.answer, [] { return std::string(stamp); }), c.expected) << c.name;
  }
}

TEST(RetryAfterSeconds, ReadsDelaySecondsOnly) {
  const std::pair<std::optional<std::string>, std::optional<std::int64_t>> cases[] = {
      {std::nullopt, std::nullopt}, {"0", 0},       {"7", 7},          {"\t3600 ", 3600},
      {"", std::nullopt},          {"-5", std::nullopt}, {"1.5", std::nullopt}, {"12a", std::nullopt},
      {"1000000000", std::nullopt}, {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
  };
  for (const auto& [header, expected] : cases) {
    EXPECT_EQ(retry_after_seconds(header), expected) << header.value_or("(none)");
  }
}

TEST(ReadAnswer, StampsOnlyAFoundSong) {
  int calls = 0;
  const auto now = [&] {
    ++calls;
    return std::string(stamp);
  };
  read_answer(HttpsResponse{200, "{}"}, now);
  read_answer(HttpsResponse{500, ""}, now);
  EXPECT_EQ(calls, 0);
  read_answer(HttpsResponse{200, R"({"track": {}})"}, now);
  EXPECT_EQ(calls, 1);
}

TEST(ReadAnswer, SurvivesDeeplyNestedDocuments) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(read_answer(ok(deep), [] { return std::string(stamp); }), RecognitionOutcome(NoMatch{}));
}

}  // namespace
}  // namespace sonarel::recognition
