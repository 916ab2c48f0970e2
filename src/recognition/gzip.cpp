/*
 * Inflates a whole gzip body held in memory into a string through a fixed 16 KiB buffer, giving up
 * at the first error or once the size limit would be passed. No partial output is returned.
 */
#include "recognition/gzip.h"

#include <algorithm>
#include <array>
#include <climits>

#include <zlib.h>

namespace sonarel::recognition {

std::optional<std::string> gunzip(std::string_view compressed, std::size_t max_output) {
  if (compressed.empty()) return std::nullopt;
  z_stream stream{};
  // Adding 16 to the window bits makes zlib accept only a gzip wrapper.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  struct End {
    z_stream* stream;
    ~End() { inflateEnd(stream); }
  } end{&stream};

  std::string out;
  std::array<unsigned char, 16384> buffer{};
  const auto* next = reinterpret_cast<const unsigned char*>(compressed.data());
  std::size_t left = compressed.size();
  bool member_open = false;
  // An open member keeps the loop going after the input is used up, because zlib may still hold
  // output that did not fit the buffer.
  while (left > 0 || member_open) {
    const uInt chunk = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX));
    stream.next_in = const_cast<unsigned char*>(next);
    stream.avail_in = chunk;
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    const int result = inflate(&stream, Z_NO_FLUSH);
    const std::size_t consumed = chunk - stream.avail_in;
    next += consumed;
    left -= consumed;
    const std::size_t produced = buffer.size() - stream.avail_out;
    // Cannot wrap, since out never grows past max_output.
    if (produced > max_output - out.size()) return std::nullopt;
    out.append(reinterpret_cast<const char*>(buffer.data()), produced);
    if (result == Z_STREAM_END) {
      member_open = false;
      // More input must be another member, so the decoder starts afresh.
      if (left > 0 && inflateReset(&stream) != Z_OK) return std::nullopt;
      continue;
    }
    if (result != Z_OK) return std::nullopt;  // damaged, or cut short (Z_BUF_ERROR without progress)
    member_open = true;
    if (left == 0 && stream.avail_out != 0) return std::nullopt;  // input ended inside a member
  }
  return out;
}

}  // namespace sonarel::recognition
