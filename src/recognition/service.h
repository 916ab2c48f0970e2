#pragma once

#include <chrono>
#include <string_view>

namespace sonarel::recognition {

// The recognition service's HTTPS host: the one place that names it.
inline constexpr std::string_view kServiceHost = "amp.shazam.com";

// The whole-call limit of one request.
inline constexpr std::chrono::milliseconds kRequestDeadline{15'000};

}  // namespace sonarel::recognition
