#pragma once

// Where in each song what the sound showed proved to be a section of it: the service heard
// the same song after it, at the place where it would be had no other song started (after a
// change the detector found; after sound unlike the song, in a check). A song plays its
// sections at the same places each time (a station's one edit of it, a song played again from
// its start), so the same sign there in a later play is that section again, and no request
// needs to ask. Kept for the kSongsKept songs that showed a section last, kPerSong places
// each.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace sonarel::listening {

class SongSections {
 public:
  // More songs than a station's rotation holds; the song that showed a section longest ago goes first.
  static constexpr std::size_t kSongsKept = 2000;
  // More sections than a song has changes strong enough to be taken; the earliest shown goes first.
  static constexpr std::size_t kPerSong = 8;

  // A section of `song`, `into` seconds from its start.
  void add(const std::string& song, double into);
  // The places of `song`'s sections, in the order they were shown; valid until the next add().
  [[nodiscard]] std::span<const double> of(const std::string& song) const;
  [[nodiscard]] std::size_t songs() const { return sections_.size(); }

 private:
  struct Places {
    std::vector<double> into;
    std::uint64_t shown = 0;  // when the last one was, in the order of add()
  };
  std::unordered_map<std::string, Places> sections_;
  std::uint64_t shown_ = 0;
};

// Whether the place `into` seconds into the song is one of `sections` (within `reach` seconds).
bool at_section(std::span<const double> sections, double into, double reach);

}  // namespace sonarel::listening
