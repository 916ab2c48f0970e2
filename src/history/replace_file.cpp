#include "history/replace_file.h"

namespace sonarel::history {

FileStatus replace_file(const std::filesystem::path& target, const std::filesystem::path& temporary,
                        std::string_view bytes, const FileStore& files) {
  FileStatus done = files.write_durably(temporary, bytes);
  if (done) done = files.rename_replacing(temporary, target);
  // A partial or stranded temporary file is of no use; the write would have truncated
  // whatever had that name anyway. A folder there is never deleted.
  if (!done) (void)files.remove_file(temporary);
  return done;
}

}  // namespace sonarel::history
