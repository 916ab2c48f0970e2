/*
 * Turns the recognition service's HTTP answer, or the failure to get one, into Found, NoMatch or
 * Failed. read_answer deals with transport failures first, then refusing statuses, then a body
 * that is not JSON; only after that does it look for a track, and a valid document without one is
 * NoMatch. The member readers give nullptr for a missing or wrongly typed member, so odd JSON
 * leaves a field at its default instead of throwing.
 */
#include "recognition/answer.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/json_text.h"
#include "platform/text.h"
#include "recognition/messages.h"

namespace sonarel::recognition {

namespace {

using nlohmann::json;

// The member `key` of `object` if it is a string, else nullptr.
const std::string* string_member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  // Points into the document without copying, so it is good only while the document lives.
  return found->get_ptr<const std::string*>();
}

const json* array_member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_array()) return nullptr;
  return &*found;
}

// The offset of the first match, in seconds, if it is a finite number.
std::optional<double> match_offset(const json& document) {
  const json* matches = array_member(document, "matches");
  if (!matches || matches->empty()) return std::nullopt;
  const json& first = matches->front();
  if (!first.is_object()) return std::nullopt;
  const auto offset = first.find("offset");
  if (offset == first.end() || !offset->is_number()) return std::nullopt;
  const double seconds = offset->get<double>();
  if (!std::isfinite(seconds)) return std::nullopt;
  return seconds;
}

// Album and release year from the sections' metadata; the last matching entry wins.
void read_album_and_year(const json& track, history::Track& out) {
  const json* sections = array_member(track, "sections");
  if (!sections) return;
  for (const json& section : *sections) {
    const json* metadata = array_member(section, "metadata");
    if (!metadata) continue;
    for (const json& entry : *metadata) {
      const std::string* title = string_member(entry, "title");
      if (!title) continue;
      std::string* target = nullptr;
      if (*title == "Album") target = &out.album;
      else if (*title == "Released") target = &out.year;
      else continue;
      // A later entry without a string text still wins and empties the field.
      const std::string* text = string_member(entry, "text");
      *target = text ? *text : std::string();
    }
  }
}

history::Track read_track(const json& track) {
  history::Track out;
  read_album_and_year(track, out);
  const std::string* title = string_member(track, "title");
  // An empty title gets the placeholder just as a missing one does; artist and link have no
  // placeholder.
  out.title = (title && !title->empty()) ? *title : std::string("Unknown title");
  if (const std::string* subtitle = string_member(track, "subtitle")) out.artist = *subtitle;
  if (const std::string* url = string_member(track, "url")) out.url = *url;
  return out;
}

}  // namespace

std::optional<std::int64_t> retry_after_seconds(const std::optional<std::string>& header) {
  if (!header) return std::nullopt;
  const std::string_view text = platform::trim_ascii_space(*header);
  // At most nine digits pass, so the sum below stays within 999999999 and cannot overflow.
  if (text.empty() || text.size() > 9) return std::nullopt;  // more than 30 years is no answer
  std::int64_t seconds = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;  // an HTTP date: the caller backs off on its own
    // "120" goes from 1 to 12 to 120.
    seconds = seconds * 10 + (c - '0');
  }
  return seconds;
}

RecognitionOutcome read_answer(const std::expected<HttpsResponse, TransportFailure>& answer,
                               const std::function<std::string()>& recognized_now) {
  if (!answer) {
    switch (answer.error()) {
      case TransportFailure::unreachable:
        return Failed{std::string(kUnreachableMessage)};
      case TransportFailure::unreadable_body:
        return Failed{std::string(kNotUnderstoodMessage)};
      case TransportFailure::no_thread:
        return Failed{std::string(kNoThreadMessage)};
    }
    // A failure that matches no case above counts as unreachable; going on would read a response
    // that `answer` does not hold.
    return Failed{std::string(kUnreachableMessage)};
  }
  // Tested before the general range below, which covers both codes but attaches no ServiceWait.
  // The wait is attached even when the header gives no usable number; its seconds are then empty.
  if (answer->status == 429 || answer->status == 503) {
    return Failed{refused_message(answer->status), ServiceWait{retry_after_seconds(answer->retry_after)}};
  }
  // Other statuses, redirects included, are judged by their body.
  if (answer->status >= 400 && answer->status <= 599) return Failed{refused_message(answer->status)};

  if (platform::holds_nul_byte(answer->body)) return Failed{std::string(kNotUnderstoodMessage)};
  // With exceptions off, a syntax error comes back as a discarded value, tested next.
  const json document = json::parse(answer->body, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return Failed{std::string(kNotUnderstoodMessage)};
  if (!document.is_object()) return NoMatch{};
  const auto track = document.find("track");
  if (track == document.end()) return NoMatch{};

  history::Track found = read_track(*track);
  // Called only once a track is there; the other outcomes never use it.
  found.recognized_at = recognized_now();
  // A missing or unusable offset does not spoil the match: it is still Found, with the offset
  // empty.
  return Found{std::move(found), match_offset(document)};
}

}  // namespace sonarel::recognition
