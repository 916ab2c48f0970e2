#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sonarel::recognition {

// The most a gzip answer may inflate to. A real answer is a few kilobytes; a small
// stream can inflate to gigabytes.
inline constexpr std::size_t kMaxInflatedBytes = std::size_t{8} << 20;

// The content of a gzip stream (one or more members); nullopt if it is damaged, cut
// short, or would be longer than `max_output` (inflating stops there).
std::optional<std::string> gunzip(std::string_view compressed, std::size_t max_output = kMaxInflatedBytes);

}  // namespace sonarel::recognition
