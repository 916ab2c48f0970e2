#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sonarel::history {

// The file name with its extension replaced: the extension is what follows the name's
// last dot unless that dot starts the name; a name without one gets ".<extension>".
// with_extension("sonarel-history.json", "tmp") is "sonarel-history.tmp".
std::filesystem::path with_extension(const std::filesystem::path& path, std::string_view extension);

// UTF-8 text <-> path, on Windows through UTF-16. Invalid UTF-8 is replaced, never thrown on.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace sonarel::history
