#pragma once

// The few line insertions and removals that turn the list as shown into the list as it
// should be: a window showing a long history changes the lines that changed instead of
// filling its list again, which takes seconds.

#include <cstddef>
#include <optional>
#include <vector>

#include "history/track.h"

namespace sonarel::history {

struct ListEdit {
  enum class Kind { insert, remove };
  Kind kind;
  // Where the line goes or is taken from, in the list as the edits before this one left it.
  // An insertion's line is that of the entry of `wanted` at the same index.
  std::size_t position;

  friend bool operator==(const ListEdit&, const ListEdit&) = default;
};

// The edits, in order, that make a list of `shown` show `wanted`; none when more than
// `most` are needed (filling the list again is then as quick).
std::optional<std::vector<ListEdit>> list_edits(const std::vector<Track>& shown, const std::vector<Track>& wanted,
                                                std::size_t most);

}  // namespace sonarel::history
