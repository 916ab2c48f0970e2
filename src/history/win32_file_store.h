#pragma once

// The history's file operations on Windows: wide-character calls, paths longer than
// MAX_PATH, the temporary file flushed to the disk, and a rename that retries while
// another program (a virus scanner, the search indexer) briefly holds the file.

#include <chrono>
#include <functional>
#include <string>

#include "history/file_store.h"

namespace sonarel::history {

class Win32FileStore final : public FileStore {
 public:
  using Sleep = std::function<void(std::chrono::milliseconds)>;

  static constexpr int kRenameTries = 5;
  static constexpr std::chrono::milliseconds kRenamePause{100};
  static constexpr std::chrono::milliseconds kLockPause{20};

  // `sleep` waits between two tries of a read, a rename or a lock; tests pass their own.
  explicit Win32FileStore(Sleep sleep = {});

  std::expected<std::string, ReadFailure> read_all(const std::filesystem::path& path) const override;
  Presence presence(const std::filesystem::path& path) const override;
  FileStatus copy_to_new(const std::filesystem::path& from, const std::filesystem::path& to) const override;
  FileStatus create_folders(const std::filesystem::path& folder) const override;
  FileStatus write_durably(const std::filesystem::path& path, std::string_view bytes) const override;
  FileStatus rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) const override;
  FileStatus remove_file(const std::filesystem::path& path) const override;
  LockResult lock_exclusive(const std::filesystem::path& path, std::chrono::milliseconds wait) const override;
  void pause(std::chrono::milliseconds duration) const override { sleep_(duration); }

 private:
  Sleep sleep_;
};

}  // namespace sonarel::history
