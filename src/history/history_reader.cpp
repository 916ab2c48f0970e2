/*
 * Parses the JSON text of a history into tracks in one streaming pass, without building a tree.
 * The parser reports what it meets to a handler whose state, moved on by keys, values and
 * brackets, decides whether a piece is stored, ignored or refused. A callback that returns false
 * stops the parse, and the message it left becomes the caller's error. A handler serves one
 * document, since its state never goes back to the first one.
 */
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <utility>

#include "history/history_format.h"
#include "platform/json_text.h"

namespace sonarel::history {
namespace {

using json = nlohmann::json;

// Reads the records with the checks a tree parse would not make: each of the six members
// at most once and only as a string, "title" required, nothing but records in the array.
class HistoryReader {
 public:
  bool null() { return scalar("null"); }
  bool boolean(bool) { return scalar("a boolean"); }
  bool number_integer(json::number_integer_t) { return scalar("a number"); }
  bool number_unsigned(json::number_unsigned_t) { return scalar("a number"); }
  bool number_float(json::number_float_t, const json::string_t&) { return scalar("a number"); }
  bool binary(json::binary_t&) { return scalar("binary data"); }

  bool string(json::string_t& value) {
    if (state_ == State::known_value) {
      *field_ = std::move(value);
      // Back to the record, so the next event has to be another key or the closing brace.
      state_ = State::record;
      return true;
    }
    return scalar("a string");
  }

  bool start_object(std::size_t) { return open_container(true); }
  bool start_array(std::size_t) { return open_container(false); }
  bool end_object() { return close_container(true); }
  bool end_array() { return close_container(false); }

  bool key(json::string_t& name) {
    // Keys inside an ignored value must not reach the table: a nested "title" would otherwise be
    // taken for the record's own.
    if (state_ == State::skipping) return true;
    static constexpr std::pair<std::string_view, std::string Track::*> members[] = {
        {"title", &Track::title}, {"artist", &Track::artist}, {"album", &Track::album},
        {"year", &Track::year},   {"url", &Track::url},       {"recognized_at", &Track::recognized_at},
    };
    for (unsigned i = 0; i < std::size(members); ++i) {
      if (name == members[i].first) {
        if (seen_ & (1u << i)) return fail("the member \"" + name + "\" occurs twice in one record");
        // The bit is the member's place in the table: "title" sets 1 and "year" sets 8, so a
        // record with both holds 9. close_container tests bit 0 for the title, so "title" must
        // stay first.
        seen_ |= 1u << i;
        // Points into record_, which is reused for each record; string() fills it when the value
        // arrives.
        field_ = &(record_.*members[i].second);
        state_ = State::known_value;
        return true;
      }
    }
    // A member with another name is let through and its value dropped, so a file with additional
    // members still loads.
    state_ = State::unknown_value;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    // A message already set by fail() is the more precise one and is kept.
    if (error_.empty()) error_ = error.what();
    return false;
  }

  void reserve(std::size_t records) { records_.reserve(records); }
  std::vector<Track> take_records() { return std::move(records_); }
  const std::string& error() const { return error_; }

 private:
  enum class State { document, records, record, known_value, unknown_value, skipping, done };

  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // Handles a value that cannot be stored: ignored inside a skipped container, dropped after an
  // unknown key, an error anywhere else.
  bool scalar(const char* what) {
    switch (state_) {
      case State::skipping: return true;
      case State::unknown_value: state_ = State::record; return true;
      case State::known_value: return fail(std::string("a member of the record holds ") + what + ", not a string");
      default: return fail(std::string("unexpected ") + what);
    }
  }

  bool open_container(bool object) {
    switch (state_) {
      case State::skipping: ++skip_depth_; return true;
      // The depth counts open brackets of either kind. For "x": {"a": [1]} it goes 1, 2, 1, 0, and
      // at 0 the reader is back in the record that holds "x".
      case State::unknown_value: state_ = State::skipping; skip_depth_ = 1; return true;
      case State::document:
        if (object) return fail("the document is not an array");
        state_ = State::records;
        return true;
      case State::records:
        if (!object) return fail("a record is not an object");
        // Starts from empty texts, since the last record was moved away and a member missing here
        // must read as empty.
        record_ = Track{};
        seen_ = 0;
        state_ = State::record;
        return true;
      case State::known_value: return fail("a member of the record holds a container, not a string");
      default: return fail("unexpected container");
    }
  }

  bool close_container(bool object) {
    switch (state_) {
      case State::skipping:
        if (--skip_depth_ == 0) state_ = State::record;
        return true;
      case State::record:
        if (!object) return fail("unexpected end of array");
        // Only presence counts: an empty title passes.
        if ((seen_ & 1u) == 0) return fail("a record has no \"title\"");
        records_.push_back(std::move(record_));
        state_ = State::records;
        return true;
      case State::records:
        if (object) return fail("unexpected end of object");
        state_ = State::done;
        return true;
      default: return fail("unexpected end of container");
    }
  }

  State state_ = State::document;
  std::size_t skip_depth_ = 0;
  unsigned seen_ = 0;
  Track record_;
  std::string* field_ = nullptr;
  std::vector<Track> records_;
  std::string error_;
};

}  // namespace

std::expected<std::vector<Track>, std::string> parse_history(std::string_view bytes) {
  if (platform::holds_nul_byte(bytes)) return std::unexpected("the file is not valid JSON: it holds a NUL byte");
  HistoryReader reader;
  // A written record takes at least 130 bytes; reserving for that many saves the moves of
  // a growing vector (a hand-edited, compact file just grows as usual).
  reader.reserve(bytes.size() / 130);
  // strict: only whitespace may follow the document.
  const bool parsed = json::sax_parse(bytes.begin(), bytes.end(), &reader, json::input_format_t::json, true);
  if (!parsed) {
    return std::unexpected(reader.error().empty() ? std::string("the file is not valid JSON") : reader.error());
  }
  // Moves the list out, so the reader has nothing left to give after this.
  return reader.take_records();
}

}  // namespace sonarel::history
