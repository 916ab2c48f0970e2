/*
 * Merges the songs held in memory with those in the file, using the keys seen earlier to tell
 * deletions from additions. A seen key missing on one side was deleted there; an unseen one is
 * new. So the file's keys must join `seen` only after the merge.
 */
#include "history/history_merge.h"

#include <cstddef>

namespace sonarel::history {

TrackKey key_of(const Track& track) { return {track.recognized_at, track.title, track.artist}; }

void remember(SeenTracks& seen, const std::vector<Track>& entries) {
  for (const Track& track : entries) seen.insert(key_of(track));
}

std::vector<Track> merge_histories(const std::vector<Track>& ours, const std::vector<Track>& in_file,
                                   const SeenTracks& seen) {
  SeenTracks in_file_keys;
  remember(in_file_keys, in_file);
  SeenTracks ours_keys;
  remember(ours_keys, ours);

  std::vector<const Track*> kept;
  for (const Track& track : ours) {
    const TrackKey key = key_of(track);
    if (!seen.contains(key) || in_file_keys.contains(key)) kept.push_back(&track);
  }
  std::vector<const Track*> added;
  for (const Track& track : in_file) {
    const TrackKey key = key_of(track);
    if (!seen.contains(key) && !ours_keys.contains(key)) {
      added.push_back(&track);
      ours_keys.insert(key);  // a song twice in the file comes once
    }
  }

  std::vector<Track> merged;
  merged.reserve(kept.size() + added.size());
  std::size_t k = 0;
  std::size_t a = 0;
  while (k < kept.size() || a < added.size()) {
    // Both lists must be newest first. On equal times ours goes first: kept 10:05, 10:01 and added
    // 10:03 give 10:05, 10:03, 10:01.
    const bool take_added =
        k == kept.size() || (a < added.size() && added[a]->recognized_at > kept[k]->recognized_at);
    merged.push_back(take_added ? *added[a++] : *kept[k++]);
  }
  return merged;
}

}  // namespace sonarel::history
