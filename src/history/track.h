#pragma once

#include <string>

namespace sonarel::history {

// One recognised song. Six UTF-8 texts, in this order.
struct Track {
  std::string title;
  std::string artist;
  std::string album;
  std::string year;
  std::string url;
  std::string recognized_at;  // local wall-clock time, "%Y-%m-%dT%H:%M:%S"

  friend bool operator==(const Track&, const Track&) = default;
};

}  // namespace sonarel::history
