/*
 * Packs a window request into one kind byte followed by the path's bytes, and unpacks it again.
 * Encoding checks nothing, so an empty or overlong path still encodes; decoding applies the rules
 * and gives none for it.
 */
#include "app/window_request.h"

#include "platform/utf8.h"

namespace sonarel::app {
namespace {

constexpr char kShow = 'S';
constexpr char kRecogniseFile = 'F';

}  // namespace

std::string encode_window_request(const WindowRequest& request) {
  if (request.kind == WindowRequest::Kind::show) return std::string(1, kShow);
  // The path follows its kind byte directly: "C:\a.mp3" travels as the 9 bytes "FC:\a.mp3".
  return kRecogniseFile + request.file;
}

std::optional<WindowRequest> decode_window_request(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const std::string_view rest = bytes.substr(1);
  switch (bytes.front()) {
    case kShow:
      if (!rest.empty()) return std::nullopt;
      return WindowRequest{};
    case kRecogniseFile:
      if (rest.empty() || rest.size() > kMaxRequestPathBytes) return std::nullopt;
      if (rest.find('\0') != std::string_view::npos || !platform::is_valid_utf8(rest)) return std::nullopt;
      return WindowRequest{WindowRequest::Kind::recognise_file, std::string(rest)};
    default:
      return std::nullopt;
  }
}

}  // namespace sonarel::app
