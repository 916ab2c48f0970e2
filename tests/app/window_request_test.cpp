/*
 * Checks that requests survive encoding and decoding unchanged, including non-ASCII and very long
 * paths, and that malformed bytes give no request.
 */
#include "app/window_request.h"

#include <gtest/gtest.h>

#include <string>

namespace sonarel::app {
namespace {

TEST(WindowRequest, TravelsUnchanged) {
  const WindowRequest requests[] = {
      {},
      {WindowRequest::Kind::recognise_file, "C:\\Music\\S\xC3\xA4nger \xE6\xAD\x8C.flac"},
      {WindowRequest::Kind::recognise_file, "\\\\?\\D:\\" + std::string(5000, 'a') + ".mp3"},
  };
  for (const WindowRequest& request : requests) {
    EXPECT_EQ(decode_window_request(encode_window_request(request)), request) << request.file;
  }
}

TEST(WindowRequest, AnythingElseIsRefused) {
  // The explicit length 8 keeps the zero byte inside the path; without it the string would end at
  // "Fa". The longest row is one byte over the limit.
  const std::string cases[] = {
      "",
      "X",
      "S extra",
      "F",
      std::string("Fa\0b.mp3", 8),
      "Fbad \xC3(.mp3",
      "F" + std::string(kMaxRequestPathBytes + 1, 'a'),
      "s",
  };
  for (const std::string& bytes : cases) {
    EXPECT_FALSE(decode_window_request(bytes)) << bytes.substr(0, 20);
  }
}

}  // namespace
}  // namespace sonarel::app
