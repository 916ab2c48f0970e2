/*
 * Turns a list of tracks into the indented JSON text that parse_history reads back. Entries keep
 * their order, and each one is written with all six members, empty ones included, so the required
 * "title" is there. Each value passes through a UTF-8 check and then the escaping, and everything
 * is appended to one string reserved up front.
 */
#include <array>
#include <string_view>

#include "history/history_format.h"
#include "platform/utf8.h"

namespace sonarel::history {
namespace {

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // escaped as control characters, breaking UTF-8 sequences.
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out.push_back(kHex[(c >> 4) & 0xF]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
}

void append_string(std::string& out, std::string_view text) {
  out.push_back('"');
  // A text that is not UTF-8 would make the whole file unreadable: replace the stray bytes.
  if (platform::is_valid_utf8(text)) {
    append_escaped(out, text);
  } else {
    append_escaped(out, platform::valid_utf8(text));
  }
  out.push_back('"');
}

}  // namespace

std::string format_history(const std::vector<Track>& entries) {
  if (entries.empty()) return "[]";
  std::size_t estimate = 2;
  for (const Track& track : entries) {
    // The fixed text of a record comes to 116 bytes, so 150 leaves 34 for escapes; with more of
    // them the string just grows.
    estimate += 150 + track.title.size() + track.artist.size() + track.album.size() + track.year.size() +
                track.url.size() + track.recognized_at.size();
  }
  std::string out;
  out.reserve(estimate);
  out += "[\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Track& track = entries[i];
    const std::array<std::pair<std::string_view, const std::string*>, 6> members{{
        {"title", &track.title},
        {"artist", &track.artist},
        {"album", &track.album},
        {"year", &track.year},
        {"url", &track.url},
        {"recognized_at", &track.recognized_at},
    }};
    out += "  {\n";
    for (std::size_t m = 0; m < members.size(); ++m) {
      out += "    \"";
      out += members[m].first;
      out += "\": ";
      append_string(out, *members[m].second);
      // JSON allows no comma after the last member, nor after the last record below.
      out += m + 1 < members.size() ? ",\n" : "\n";
    }
    out += i + 1 < entries.size() ? "  },\n" : "  }\n";
  }
  out += "]";
  return out;
}

}  // namespace sonarel::history
