#pragma once

namespace sonarel::console {

// General categories Cc, Cf, Cs, Co, Cn, Zl, Zp, and Zs other than U+0020.
bool is_not_printable(char32_t code_point);
// The Unicode property Grapheme_Extend.
bool is_grapheme_extend(char32_t code_point);

}  // namespace sonarel::console
