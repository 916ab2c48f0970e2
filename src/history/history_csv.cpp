#include "history/history_csv.h"

#include <array>
#include <string_view>

#include "platform/utf8.h"

namespace sonarel::history {
namespace {

// Spreadsheet programs read a file that starts with it as UTF-8 rather than the
// computer's ANSI code page.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

void append_field(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out.push_back('"');
  for (const char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void append_line(std::string& out, const Track& track) {
  const std::array<const std::string*, 6> fields{&track.recognized_at, &track.artist, &track.title,
                                                 &track.album, &track.year, &track.url};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(',');
    // The file says it is UTF-8: a stray byte becomes U+FFFD, as in the history file.
    const std::string& text = *fields[i];
    if (platform::is_valid_utf8(text)) {
      append_field(out, text);
    } else {
      append_field(out, platform::valid_utf8(text));
    }
  }
  out += kLineEnd;
}

}  // namespace

std::string format_history_csv(const std::vector<Track>& entries) {
  std::string out;
  out += kByteOrderMark;
  out += kHistoryCsvHeader;
  out += kLineEnd;
  for (const Track& track : entries) append_line(out, track);
  return out;
}

}  // namespace sonarel::history
