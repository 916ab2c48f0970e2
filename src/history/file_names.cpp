#include "history/file_names.h"

#include <string>

#include "platform/utf8.h"

namespace sonarel::history {

std::filesystem::path with_extension(const std::filesystem::path& path, std::string_view extension) {
  // Worked on the native string so that names in any script keep their exact form.
  using Native = std::filesystem::path::string_type;
  Native name = path.filename().native();
  const auto dot = name.rfind(static_cast<Native::value_type>('.'));
  if (dot == Native::npos || dot == 0) {
    name.push_back(static_cast<Native::value_type>('.'));
  } else {
    name.erase(dot + 1);
  }
  for (const char c : extension) name.push_back(static_cast<Native::value_type>(c));
  return path.parent_path() / std::filesystem::path(name);
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
  const std::string valid = platform::is_valid_utf8(utf8) ? std::string(utf8) : platform::valid_utf8(utf8);
  const std::u8string text(reinterpret_cast<const char8_t*>(valid.data()), valid.size());
  try {
    return std::filesystem::path(text);
  } catch (...) {
    return {};  // only reached if the conversion rejects valid UTF-8
  }
}

std::string path_to_utf8(const std::filesystem::path& path) {
  try {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
  } catch (...) {
    return "(a name that is not valid Unicode)";  // Windows names may hold lone surrogates
  }
}

}  // namespace sonarel::history
