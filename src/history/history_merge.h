#pragma once

// Merging this process's history with the file as another process left it, so that
// several sonarels (a window and console runs) writing one file lose no song and bring
// back none that was deleted.

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "history/track.h"

namespace sonarel::history {

// What makes two entries the same song: when it was recognised, its title and artist.
struct TrackKey {
  std::string recognized_at;
  std::string title;
  std::string artist;

  friend auto operator<=>(const TrackKey&, const TrackKey&) = default;
};

TrackKey key_of(const Track& track);

// Every entry this process has seen in the file (read or written by it).
using SeenTracks = std::set<TrackKey>;

void remember(SeenTracks& seen, const std::vector<Track>& entries);

// The list to show and to write: this process's entries, less those it had seen in the file
// that are gone from it now (another process deleted or cleared them), together with the
// entries of the file it has never seen (another process added them). Entries this process
// deleted stay deleted, since it has seen them. Both lists keep their own order and are
// interleaved newest first by `recognized_at`.
std::vector<Track> merge_histories(const std::vector<Track>& ours, const std::vector<Track>& in_file,
                                   const SeenTracks& seen);

}  // namespace sonarel::history
