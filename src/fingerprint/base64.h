#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sonarel::fingerprint {

// Base64 with the standard alphabet and "=" padding, no line breaks, appended to `out`.
void append_base64(std::span<const std::uint8_t> bytes, std::string& out);

}  // namespace sonarel::fingerprint
