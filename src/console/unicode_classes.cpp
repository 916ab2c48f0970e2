/*
 * Answers both questions by binary search in range tables, which must be sorted by first and must
 * not overlap.
 */
#include "console/unicode_classes.h"

#include <algorithm>
#include <span>

namespace sonarel::console {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "console/unicode_tables.inc"

bool in_ranges(std::span<const CodePointRange> ranges, char32_t code_point) {
  auto after = std::upper_bound(ranges.begin(), ranges.end(), code_point,
                                [](char32_t value, const CodePointRange& range) { return value < range.first; });
  // Only the last range starting at or before the code point can hold it; begin() means there is
  // none.
  return after != ranges.begin() && code_point <= std::prev(after)->last;
}

}  // namespace

bool is_not_printable(char32_t code_point) {
  return code_point > 0x10FFFF || in_ranges(kNotPrintable, code_point);
}

bool is_grapheme_extend(char32_t code_point) { return in_ranges(kGraphemeExtend, code_point); }

}  // namespace sonarel::console
