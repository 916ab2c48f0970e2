#include "history/line_search.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "history/list_lines.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace sonarel::history {
namespace {

// What one two-byte UTF-8 sequence folds to: at most two bytes, so a folded text is never
// longer than the text.
struct Fold {
  std::uint8_t size = 0;
  char bytes[2] = {};
};

constexpr Fold two_byte_form(char32_t c) {
  return {2, {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))}};
}

// U+00C0 to U+017F, one word each: its ASCII form, or "-" for a code point kept as it is.
constexpr std::string_view kLatinFolds =
    "a a a a a a ae c e e e e i i i i "     // U+00C0 À Á Â Ã Ä Å Æ Ç È É Ê Ë Ì Í Î Ï
    "d n o o o o o - o u u u u y th ss "    // U+00D0 Ð Ñ Ò Ó Ô Õ Ö × Ø Ù Ú Û Ü Ý Þ ß
    "a a a a a a ae c e e e e i i i i "     // U+00E0 à á â ã ä å æ ç è é ê ë ì í î ï
    "d n o o o o o - o u u u u y th y "     // U+00F0 ð ñ ò ó ô õ ö ÷ ø ù ú û ü ý þ ÿ
    "a a a a a a c c c c c c c c d d "      // U+0100 Ā ā Ă ă Ą ą Ć ć Ĉ ĉ Ċ ċ Č č Ď ď
    "d d e e e e e e e e e e g g g g "      // U+0110 Đ đ Ē ē Ĕ ĕ Ė ė Ę ę Ě ě Ĝ ĝ Ğ ğ
    "g g g g h h h h i i i i i i i i "      // U+0120 Ġ ġ Ģ ģ Ĥ ĥ Ħ ħ Ĩ ĩ Ī ī Ĭ ĭ Į į
    "i i ij ij j j k k - l l l l l l l "    // U+0130 İ ı Ĳ ĳ Ĵ ĵ Ķ ķ ĸ Ĺ ĺ Ļ ļ Ľ ľ Ŀ
    "l l l n n n n n n n - - o o o o "      // U+0140 ŀ Ł ł Ń ń Ņ ņ Ň ň ŉ Ŋ ŋ Ō ō Ŏ ŏ
    "o o oe oe r r r r r r s s s s s s "    // U+0150 Ő ő Œ œ Ŕ ŕ Ŗ ŗ Ř ř Ś ś Ŝ ŝ Ş ş
    "s s t t t t t t u u u u u u u u "      // U+0160 Š š Ţ ţ Ť ť Ŧ ŧ Ũ ũ Ū ū Ŭ ŭ Ů ů
    "u u u u w w y y y z z z z z z s ";     // U+0170 Ű ű Ų ų Ŵ ŵ Ŷ ŷ Ÿ Ź ź Ż ż Ž ž ſ

constexpr char32_t kFirstFolded = 0xC0;  // the table covers the sequences from C3 80 ...
constexpr char32_t kLastFolded = 0x4FF;  // ... to D3 BF

// Greek and Cyrillic: the small letter of a capital, and the plain letter of an accented one.
constexpr char32_t greek_or_cyrillic_fold(char32_t c) {
  switch (c) {
    case 0x386: case 0x3AC: return 0x3B1;                          // Ά ά: α
    case 0x388: case 0x3AD: return 0x3B5;                          // Έ έ: ε
    case 0x389: case 0x3AE: return 0x3B7;                          // Ή ή: η
    case 0x38A: case 0x3AA: case 0x3AF: case 0x390: case 0x3CA: return 0x3B9;  // Ί Ϊ ί ΐ ϊ: ι
    case 0x38C: case 0x3CC: return 0x3BF;                          // Ό ό: ο
    case 0x38E: case 0x3AB: case 0x3B0: case 0x3CB: case 0x3CD: return 0x3C5;  // Ύ Ϋ ΰ ϋ ύ: υ
    case 0x38F: case 0x3CE: return 0x3C9;                          // Ώ ώ: ω
    case 0x3C2: return 0x3C3;                                      // final ς: σ
    case 0x400: case 0x401: case 0x450: case 0x451: return 0x435;  // Ѐ Ё ѐ ё: е
    case 0x40D: case 0x45D: return 0x438;                          // Ѝ ѝ: и
    case 0x4C0: return 0x4CF;                                      // Ӏ: ӏ
    default: break;
  }
  if (c >= 0x391 && c <= 0x3A9) return c + 0x20;                  // Α..Ω
  if (c >= 0x3D8 && c <= 0x3EF) return c | 1;                     // archaic letters and Coptic, in pairs
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;                  // Ђ..Џ
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;                  // А..Я
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x4FF)) return c | 1;
  if (c >= 0x4C1 && c <= 0x4CE && c % 2 == 1) return c + 1;
  return c;
}

constexpr std::array<Fold, kLastFolded - kFirstFolded + 1> make_two_byte_folds() {
  std::array<Fold, kLastFolded - kFirstFolded + 1> folds{};
  for (char32_t c = kFirstFolded; c <= kLastFolded; ++c) folds[c - kFirstFolded] = two_byte_form(greek_or_cyrillic_fold(c));
  // Combining accents (U+0300 to U+036F), as a decomposed "é" carries its accent.
  for (char32_t c = 0x300; c <= 0x36F; ++c) folds[c - kFirstFolded] = Fold{};
  std::size_t at = 0;
  for (char32_t c = 0xC0; c <= 0x17F; ++c) {
    const std::size_t end = kLatinFolds.find(' ', at);
    const std::string_view word = kLatinFolds.substr(at, end - at);
    at = end + 1;
    if (word == "-") continue;
    Fold& fold = folds[c - kFirstFolded];
    fold.size = static_cast<std::uint8_t>(word.size());
    fold.bytes[0] = word[0];
    fold.bytes[1] = word.size() > 1 ? word[1] : '\0';
  }
  folds[0x14A - kFirstFolded] = two_byte_form(0x14B);  // Ŋ: ŋ, which has no ASCII form
  return folds;
}

constexpr bool latin_folds_complete() {
  return static_cast<std::size_t>(std::ranges::count(kLatinFolds, ' ')) == 0x17F - 0xC0 + 1;
}
static_assert(latin_folds_complete(), "kLatinFolds needs one word for each code point U+00C0 to U+017F");

constexpr std::array<Fold, kLastFolded - kFirstFolded + 1> kTwoByteFolds = make_two_byte_folds();

constexpr std::array<char, 128> make_ascii_lower() {
  std::array<char, 128> lower{};
  for (int c = 0; c < 128; ++c) lower[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  return lower;
}
constexpr std::array<char, 128> kAsciiLower = make_ascii_lower();

// Folds lines into one buffer, reused for every line of a scan.
class LineMatcher {
 public:
  explicit LineMatcher(const SearchWords& words) : words_(words) {}

  bool holds(std::string_view line) {
    fold_for_search(line, folded_);
    const std::string_view folded = folded_;
    return std::ranges::all_of(words_.folded, [folded](const std::string& word) {
      return folded.find(word) != std::string_view::npos;
    });
  }

 private:
  const SearchWords& words_;
  std::string folded_;
};

}  // namespace

void fold_for_search(std::string_view text, std::string& out) {
  out.resize(text.size());
  char* write = out.data();
  const auto* read = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = read + text.size();
  while (read != end) {
    const unsigned char lead = *read;
    if (lead < 0x80) {
      *write++ = kAsciiLower[lead];
      ++read;
    } else if (lead >= 0xC3 && lead <= 0xD3 && end - read >= 2 && (read[1] & 0xC0) == 0x80) {
      const Fold& fold = kTwoByteFolds[static_cast<std::size_t>((lead - 0xC3) << 6 | (read[1] & 0x3F))];
      // Two bytes were read, so two may be written whatever the fold's size.
      write[0] = fold.bytes[0];
      write[1] = fold.bytes[1];
      write += fold.size;
      read += 2;
    } else {
      // Longer sequences and stray bytes alike: byte by byte, unchanged.
      *write++ = static_cast<char>(lead);
      ++read;
    }
  }
  out.resize(static_cast<std::size_t>(write - out.data()));
}

std::string fold_for_search(std::string_view text) {
  std::string folded;
  fold_for_search(text, folded);
  return folded;
}

SearchWords search_words(std::string_view query) {
  SearchWords words;
  std::size_t word_start = 0;
  const auto end_word = [&](std::size_t at) {
    if (at > word_start) {
      std::string folded = fold_for_search(query.substr(word_start, at - word_start));
      if (!folded.empty()) words.folded.push_back(std::move(folded));  // a lone accent is no word
    }
  };
  for (std::size_t at = 0; at < query.size();) {
    const platform::DecodedUtf8 decoded = platform::decode_utf8(query, at);
    if (decoded.well_formed && platform::is_unicode_white_space(decoded.code_point)) {
      end_word(at);
      word_start = at + decoded.length;
    }
    at += decoded.length;
  }
  end_word(query.size());
  std::ranges::stable_sort(words.folded, std::ranges::greater{}, [](const std::string& word) { return word.size(); });
  return words;
}

bool line_holds(std::string_view line, const SearchWords& words) {
  if (words.empty()) return false;
  return LineMatcher(words).holds(line);
}

std::optional<std::size_t> find_track(const std::vector<Track>& entries, const SearchWords& words, std::size_t start,
                                      SearchDirection direction) {
  if (words.empty() || start >= entries.size()) return std::nullopt;
  LineMatcher matcher(words);
  if (direction == SearchDirection::older) {
    for (std::size_t i = start; i < entries.size(); ++i) {
      if (matcher.holds(display_line(entries[i]))) return i;
    }
  } else {
    for (std::size_t i = start + 1; i-- > 0;) {
      if (matcher.holds(display_line(entries[i]))) return i;
    }
  }
  return std::nullopt;
}

}  // namespace sonarel::history
