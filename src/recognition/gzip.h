#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sonarel::recognition {

// The content of a gzip stream (one or more members); nullopt if it is damaged or cut short.
std::optional<std::string> gunzip(std::string_view compressed);

}  // namespace sonarel::recognition
