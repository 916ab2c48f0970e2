#pragma once

// What a second start of the window asks the first one to do, as the bytes that travel
// between the two processes. Anything may arrive, so reading checks every byte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sonarel::app {

struct WindowRequest {
  enum class Kind { show, recognise_file };
  Kind kind = Kind::show;
  std::string file;  // UTF-8, for recognise_file

  friend bool operator==(const WindowRequest&, const WindowRequest&) = default;
};

// Tells a window request apart from any other data sent the same way ("SNR1").
inline constexpr std::uintptr_t kWindowRequestTag = 0x534E5231;

// The longest file path a request carries, in bytes (Windows paths are at most 32 767
// UTF-16 units, each at most 3 UTF-8 bytes).
inline constexpr std::size_t kMaxRequestPathBytes = 32767 * 3;

std::string encode_window_request(const WindowRequest& request);

// The request, or none for bytes that are not one: an unknown kind, a path that is
// empty, too long, not UTF-8 or holds a NUL, or a show request with trailing bytes.
std::optional<WindowRequest> decode_window_request(std::string_view bytes);

}  // namespace sonarel::app
