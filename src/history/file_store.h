#pragma once

// The few file operations the history needs, done the platform's own way. The history
// logic is written against this interface so that tests can make any step fail.

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace sonarel::history {

using FileStatus = std::expected<void, std::string>;  // the error text is for diagnostics

struct ReadFailure {
  bool missing = false;  // nothing at the path (or a folder on the way is missing)
  std::string message;
};

// What is at a path: nothing, a folder (or a link to one), something else, or unknown
// because the test itself failed.
enum class Presence { absent, folder, present, unknown };

// An exclusive lock on a lock file, held until this object is destroyed.
class HeldLock {
 public:
  virtual ~HeldLock() = default;
};

using LockResult = std::expected<std::unique_ptr<HeldLock>, std::string>;

class FileStore {
 public:
  virtual ~FileStore() = default;

  // The whole file as bytes.
  [[nodiscard]] virtual std::expected<std::string, ReadFailure> read_all(const std::filesystem::path& path) const = 0;
  // Whether anything (file, folder, link) exists at the path, and whether it is a folder.
  [[nodiscard]] virtual Presence presence(const std::filesystem::path& path) const = 0;
  // Copies a file to a new name; never replaces an existing target.
  [[nodiscard]] virtual FileStatus copy_to_new(const std::filesystem::path& from,
                                               const std::filesystem::path& to) const = 0;
  // Creates the folder and every missing folder above it; an existing folder is fine.
  [[nodiscard]] virtual FileStatus create_folders(const std::filesystem::path& folder) const = 0;
  // Creates or truncates the file, writes the bytes and flushes them to the disk.
  [[nodiscard]] virtual FileStatus write_durably(const std::filesystem::path& path, std::string_view bytes) const = 0;
  // Renames `from` to `to`, replacing an existing `to`.
  [[nodiscard]] virtual FileStatus rename_replacing(const std::filesystem::path& from,
                                                    const std::filesystem::path& to) const = 0;
  // Deletes a file; never a folder.
  [[nodiscard]] virtual FileStatus remove_file(const std::filesystem::path& path) const = 0;
  // Locks the file (created when missing, never deleted) for this holder alone, between
  // processes as well as within one; waits at most `wait` for another holder to let go.
  [[nodiscard]] virtual LockResult lock_exclusive(const std::filesystem::path& path,
                                                  std::chrono::milliseconds wait) const = 0;
  // Waits before trying a failed operation again; tests pass the time without waiting.
  virtual void pause(std::chrono::milliseconds duration) const { std::this_thread::sleep_for(duration); }
};

// The running platform's file operations.
const FileStore& system_file_store();

}  // namespace sonarel::history
