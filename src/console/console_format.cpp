/*
 * Builds the console's text: quoted strings, outcomes in a nested Ok/Err notation, and lines that
 * start with the elapsed time. Everything here returns a new string and keeps no state, so the
 * callers decide where and when it is written. Text from tracks and failures passes through
 * quote_text, which keeps line breaks and control characters from splitting an output line.
 */
#include "console/console_format.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

#include "console/unicode_classes.h"
#include "platform/utf8.h"

namespace sonarel::console {
namespace {

// Decodes one UTF-8 sequence at `at`; malformed bytes count as one U+FFFD each.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  const platform::DecodedUtf8 decoded = platform::decode_utf8(text, at);
  // The loop in quote_text has no step of its own, so this advance is what brings it to an end.
  at += decoded.length;
  return decoded.code_point;
}

void append_field(std::string& out, std::string_view name, const std::string& value, bool first = false) {
  if (!first) out += ", ";
  out += name;
  out += ": ";
  out += quote_text(value);
}

}  // namespace

std::string quote_text(std::string_view utf8) {
  std::string out = "\"";
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t c = next_code_point(utf8, at);
    switch (c) {
      // Each continue goes on to the next character, past the printing step below, so an escaped
      // character is not added twice.
      case U'\\': out += "\\\\"; continue;
      case U'"': out += "\\\""; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\0': out += "\\0"; continue;
      default: break;
    }
    if (is_not_printable(c) || is_grapheme_extend(c)) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%lx}", static_cast<unsigned long>(c));
      out += escape;
    } else {
      platform::append_utf8(out, c);
    }
  }
  out += '"';
  return out;
}

std::string outcome_text(const recognition::RecognitionOutcome& outcome) {
  if (const auto* found = std::get_if<recognition::Found>(&outcome)) {
    const history::Track& track = found->track;
    std::string out = "Ok(Some(Track { ";
    append_field(out, "title", track.title, true);
    append_field(out, "artist", track.artist);
    append_field(out, "album", track.album);
    append_field(out, "year", track.year);
    append_field(out, "url", track.url);
    append_field(out, "recognized_at", track.recognized_at);
    out += " }))";
    return out;
  }
  if (const auto* failed = std::get_if<recognition::Failed>(&outcome)) return "Err(" + quote_text(failed->message) + ")";
  return "Ok(None)";
}

std::string elapsed_text(std::chrono::nanoseconds elapsed) {
  // Whole seconds and the remainder are converted apart: 1 250 000 000 ns gives 1 and 250 000 000,
  // hence 1.25, which prints as 1.2 because the tie goes to the even digit.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = (elapsed - whole).count();
  const double seconds = static_cast<double>(whole.count()) + static_cast<double>(nanos) / 1e9;
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 1);
  // to_chars writes no terminator, so the end pointer sets the length.
  return std::string(text, result.ptr);
}

std::string console_line(std::chrono::nanoseconds elapsed, std::string_view text) {
  std::string line = elapsed_text(elapsed);
  line += "s ";
  line += text;
  line += '\n';
  return line;
}

}  // namespace sonarel::console
