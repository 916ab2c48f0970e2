/*
 * Builds a video search address from a track's label. The label is split into words, each word is
 * percent-encoded byte by byte, and the words are joined with "+". Encoding comes after splitting,
 * so a "+" inside a word becomes %2B and can't be taken for a separator.
 */
#include "ui/commands/video_search.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "history/list_lines.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace sonarel::ui {
namespace {

// Compares ASCII ranges directly, so the locale plays no part and bytes from 0x80 up are encoded.
bool is_unreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
         byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// The words of text: pieces between White_Space characters and en dashes, none empty.
std::vector<std::string_view> search_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word_start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // A byte that starts no well-formed sequence is a character of its own, never a separator.
    const auto [c, length, well_formed] = platform::decode_utf8(text, at);
    if (c == platform::kEnDash || platform::is_unicode_white_space(c)) {
      // Adjacent separators add no empty word: "A – B" has three in a row and gives just "A" and
      // "B".
      if (at > word_start) words.push_back(text.substr(word_start, at - word_start));
      word_start = at + length;
    }
    at += length;
  }
  // The last word has no separator after it, so it is added here.
  if (at > word_start) words.push_back(text.substr(word_start, at - word_start));
  return words;
}

}  // namespace

std::string percent_encode(std::string_view word) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  // The worst case is three characters for each byte.
  encoded.reserve(word.size() * 3);
  for (const char ch : word) {
    // Where char is signed, a byte such as 0xC3 would be negative and index outside kHex;
    // unsigned, it splits into 12 and 3, giving %C3.
    const auto byte = static_cast<unsigned char>(ch);
    if (is_unreserved(byte)) {
      encoded.push_back(ch);
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[byte >> 4]);
      encoded.push_back(kHex[byte & 0x0F]);
    }
  }
  return encoded;
}

std::string video_search_url(const history::Track& track) {
  std::string url = "https://";
  url += kVideoSiteHost;
  url += "/results?search_query=";
  const std::string label = history::song_label(track);
  bool first = true;
  for (const std::string_view word : search_words(label)) {
    if (!first) url.push_back('+');
    url += percent_encode(word);
    first = false;
  }
  return url;
}

}  // namespace sonarel::ui
