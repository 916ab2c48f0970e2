/*
 * Turns a track's label into the address of a video search. The label is cut into words at white
 * space and en dashes, each word is percent-encoded byte by byte, and the words are joined with
 * '+'. Decoding serves only to find the separators: the words stay views into the label, so
 * malformed bytes reach the encoder unchanged.
 */
#include "ui/video_search.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "history/list_lines.h"

namespace sonarel::ui {
namespace {

constexpr char32_t kEnDash = U'\u2013';

bool is_unreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
         byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the well-formed UTF-8 sequence at the start of text and its code point; a byte
// that starts no well-formed sequence counts as one character of its own (never a separator).
std::size_t decode(std::string_view text, char32_t& code_point) {
  // The text must not be empty; search_words keeps to this by calling only while at is below the
  // size.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    code_point = 0xFFFD;
    return 1;
  }
  if (text.size() < length) {
    code_point = 0xFFFD;
    return 1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) {
      code_point = 0xFFFD;
      return 1;
    }
    // Each continuation byte adds six bits: E2 80 93 gives 0x2, then 0x80, then 0x2013, the en
    // dash.
    value = (value << 6) | (next & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past Unicode's end. C0 AF would give 0x2F, below
  // the two-byte minimum of 0x80, so C0 counts as one character by itself.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    code_point = 0xFFFD;
    return 1;
  }
  code_point = value;
  return length;
}

// The words of text: pieces between White_Space characters and en dashes, none empty.
std::vector<std::string_view> search_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word_start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t c = 0;
    const std::size_t length = decode(text.substr(at), c);
    if (c == kEnDash || is_white_space(c)) {
      // Separators in a row leave at equal to word_start, so no empty word is added between them.
      if (at > word_start) words.push_back(text.substr(word_start, at - word_start));
      word_start = at + length;
    }
    at += length;
  }
  if (at > word_start) words.push_back(text.substr(word_start, at - word_start));
  return words;
}

}  // namespace

std::string percent_encode(std::string_view word) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  // An escaped byte takes three characters, so the string never has to grow in the loop.
  encoded.reserve(word.size() * 3);
  for (const char ch : word) {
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
  // The words are views into this string, so it has to outlive the loop.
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
