#pragma once

// Giving a file new bytes so that no reader, crash or power cut ever finds it half
// written: the history's own save and the CSV export both write this way.

#include <filesystem>
#include <string_view>

#include "history/file_store.h"

namespace sonarel::history {

// Writes the bytes to `temporary`, flushed to the disk, then renames it over `target`.
// On failure `target` is as it was and the temporary file is deleted; the error is the
// failed file operation's own text.
FileStatus replace_file(const std::filesystem::path& target, const std::filesystem::path& temporary,
                        std::string_view bytes, const FileStore& files);

}  // namespace sonarel::history
