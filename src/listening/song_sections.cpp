#include "listening/song_sections.h"

#include <algorithm>
#include <cmath>

namespace sonarel::listening {

void SongSections::add(const std::string& song, double into) {
  Places& places = sections_[song];
  places.shown = ++shown_;
  places.into.push_back(into);
  if (places.into.size() > kPerSong) places.into.erase(places.into.begin());
  if (sections_.size() <= kSongsKept) return;
  // Once a song at most, past the rotation's size: a scan is cheaper than keeping an order.
  const auto oldest = std::ranges::min_element(
      sections_, [](const auto& a, const auto& b) { return a.second.shown < b.second.shown; });
  sections_.erase(oldest);
}

std::span<const double> SongSections::of(const std::string& song) const {
  const auto found = sections_.find(song);
  if (found == sections_.end()) return {};
  return found->second.into;
}

bool at_section(std::span<const double> sections, double into, double reach) {
  return std::ranges::any_of(sections, [&](double at) { return std::abs(at - into) <= reach; });
}

}  // namespace sonarel::listening
