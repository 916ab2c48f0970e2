#pragma once

// Finding songs in the history by words, as the list shows them: every word somewhere in
// the song's list line, without regard to case or accents.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/track.h"

namespace sonarel::history {

// The words of a query, folded as the lines are; none empty.
struct SearchWords {
  std::vector<std::string> folded;  // longest first: the rarest word rejects a line soonest

  bool empty() const { return folded.empty(); }
};

// The query split at white space. Only spaces, or nothing: no words, which find nothing.
SearchWords search_words(std::string_view query);

// The text as the search compares it: ASCII, Latin-1 and Latin Extended-A letters small and
// without accents ("É" gives "e", "ß" "ss", "Œ" "oe", "ı" "i"), Greek and Cyrillic capitals
// small (Greek also without its accents, and "ё" as "е"), combining accents dropped; every
// other code point, and any byte that is not well-formed UTF-8, as it is.
// Written into `out`, whose storage is reused.
void fold_for_search(std::string_view text, std::string& out);
std::string fold_for_search(std::string_view text);

// Whether the line holds every word.
bool line_holds(std::string_view line, const SearchWords& words);

// Towards the older songs (greater indexes) or the newer ones (smaller).
enum class SearchDirection { older, newer };

// The first entry from `start` (itself included) in that direction whose display_line
// holds the words; nothing when none does, when there are no words, or when `start` is
// not an index of the entries.
std::optional<std::size_t> find_track(const std::vector<Track>& entries, const SearchWords& words, std::size_t start,
                                      SearchDirection direction);

}  // namespace sonarel::history
