/*
 * Trims what both lists share at their start and end, then walks the rest in step and turns each
 * mismatch into a removal or an insertion. A hash set of the wanted middle part decides which.
 */
#include "history/list_edits.h"

#include <functional>
#include <unordered_set>

namespace sonarel::history {
namespace {

// Two fields are enough: equal tracks still hash alike, and TrackEqual compares whole tracks when
// hashes collide.
struct TrackHash {
  std::size_t operator()(const Track* track) const noexcept {
    const std::size_t title = std::hash<std::string>{}(track->title);
    const std::size_t when = std::hash<std::string>{}(track->recognized_at);
    return title ^ (when + 0x9e3779b97f4a7c15ULL + (title << 6) + (title >> 2));
  }
};

struct TrackEqual {
  bool operator()(const Track* a, const Track* b) const noexcept { return *a == *b; }
};

}  // namespace

std::optional<std::vector<ListEdit>> list_edits(const std::vector<Track>& shown, const std::vector<Track>& wanted,
                                                std::size_t most) {
  // What stays at both ends (the usual change is a few songs at the top, or one deleted)
  // needs no look-up.
  std::size_t first = 0;
  while (first < shown.size() && first < wanted.size() && shown[first] == wanted[first]) ++first;
  std::size_t shown_end = shown.size();
  std::size_t wanted_end = wanted.size();
  // Stopping at `first` keeps an entry from matching at both ends: [A] to [A, A] leaves one
  // insertion at 1.
  while (shown_end > first && wanted_end > first && shown[shown_end - 1] == wanted[wanted_end - 1]) {
    --shown_end;
    --wanted_end;
  }

  std::unordered_set<const Track*, TrackHash, TrackEqual> still_wanted;
  still_wanted.reserve(wanted_end - first);
  for (std::size_t j = first; j < wanted_end; ++j) still_wanted.insert(&wanted[j]);

  // Throughout, the list shows wanted[0, j) followed by shown[i, end).
  std::vector<ListEdit> edits;
  std::size_t i = first;
  std::size_t j = first;
  while (i < shown_end || j < wanted_end) {
    if (edits.size() > most) return std::nullopt;
    if (i < shown_end && j < wanted_end && shown[i] == wanted[j]) {
      ++i;
      ++j;
    } else if (i < shown_end && (j == wanted_end || !still_wanted.contains(&shown[i]))) {
      edits.push_back({ListEdit::Kind::remove, j});
      ++i;
    } else {
      // A moved entry is inserted first and its old line removed later: [A, B] to [B, A] gives
      // insert 0, remove 2.
      edits.push_back({ListEdit::Kind::insert, j});
      ++j;
    }
  }
  // The loop checks before it pushes, so the last edit is counted only here.
  if (edits.size() > most) return std::nullopt;
  return edits;
}

}  // namespace sonarel::history
