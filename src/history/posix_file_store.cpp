// The history's file operations on POSIX systems (the native build).

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <system_error>
#include <utility>

#include "history/file_names.h"
#include "history/file_store.h"

namespace sonarel::history {
namespace {

std::string describe(const char* operation, const std::filesystem::path& path, int error) {
  return std::string(operation) + " " + path_to_utf8(path) + ": " + std::strerror(error);
}

// The default argument reads errno at the call, so call this straight after the failed operation,
// or pass the error when something else may run in between.
std::unexpected<std::string> failure(const char* operation, const std::filesystem::path& path, int error = errno) {
  return std::unexpected(describe(operation, path, error));
}

// Owns one file descriptor and closes it on every way out of a scope. A negative number means
// there is none, so the result of a failed open can be held as well.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Hands the descriptor to the caller, who must close it; the destructor then does nothing.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// flock locks belong to one open file description, so two holders in one process
// exclude each other as two processes do.
class PosixHeldLock final : public HeldLock {
 public:
  explicit PosixHeldLock(int fd) : file_(fd) {}
  // Runs before file_ closes the descriptor. The explicit unlock frees the lock even if a forked
  // child still holds a copy of the descriptor, where closing ours would not.
  ~PosixHeldLock() override { ::flock(file_.get(), LOCK_UN); }

 private:
  Descriptor file_;
};

class PosixFileStore final : public FileStore {
 public:
  std::expected<std::string, ReadFailure> read_all(const std::filesystem::path& path) const override {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
      // Saved first, because building the message may change errno.
      const int error = errno;
      // ENOTDIR counts as missing too: a parent in the path is a plain file, so nothing can exist
      // below it.
      return std::unexpected(ReadFailure{error == ENOENT || error == ENOTDIR, describe("open", path, error)});
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return std::unexpected(ReadFailure{false, describe("stat", path, errno)});
    // Opening a folder for reading succeeds on POSIX, so it is refused here with the error that
    // read would give.
    if (S_ISDIR(info.st_mode)) return std::unexpected(ReadFailure{false, describe("read", path, EISDIR)});
    std::string bytes;
    // The size is only a hint for the reservation; the loop reads until the end, even if the file
    // has grown or shrunk since.
    if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
      const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
      if (count == 0) break;
      if (count < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(ReadFailure{false, describe("read", path, errno)});
      }
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
  }

  Presence presence(const std::filesystem::path& path) const override {
    struct stat info {};
    // lstat looks at the name itself, so a symbolic link with a missing target still counts as
    // present. The stat below follows the link, so a link to a folder counts as a folder.
    if (::lstat(path.c_str(), &info) == 0) {
      struct stat target {};
      const bool folder = ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
      return folder ? Presence::folder : Presence::present;
    }
    // Any other error, such as a parent that may not be searched, says nothing about whether the
    // file exists.
    return errno == ENOENT || errno == ENOTDIR ? Presence::absent : Presence::unknown;
  }

  FileStatus copy_to_new(const std::filesystem::path& from, const std::filesystem::path& to) const override {
    std::error_code error;
    // With no copy option set, an existing target is an error and is left as it was.
    if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, error)) {
      return std::unexpected("copy " + path_to_utf8(from) + " to " + path_to_utf8(to) + ": " + error.message());
    }
    return {};
  }

  FileStatus create_folders(const std::filesystem::path& folder) const override {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected("create " + path_to_utf8(folder) + ": " + error.message());
    // Confirms that the path now leads to a folder, whatever was there before.
    if (!std::filesystem::is_directory(folder, error)) return failure("create", folder, ENOTDIR);
    return {};
  }

  FileStatus write_durably(const std::filesystem::path& path, std::string_view bytes) const override {
    // An existing file is emptied at once, so its old content is gone even if a later step fails.
    // The umask narrows the 0666.
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0) return failure("create", path);
    while (!bytes.empty()) {
      const ssize_t count = ::write(file.get(), bytes.data(), bytes.size());
      if (count < 0) {
        if (errno == EINTR) continue;
        return failure("write", path);
      }
      // write may take only part: if 60 of 100 bytes go out, the next round offers the remaining
      // 40.
      bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    // On the disk before the rename, so that a power cut cannot leave an empty file behind it.
    if (::fsync(file.get()) != 0) return failure("flush", path);
    // close can report a late write error, so it is checked. Releasing first keeps the destructor
    // from closing the same number again, which by then could belong to another file.
    if (::close(file.release()) != 0) return failure("close", path);
    return {};
  }

  FileStatus rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) const override {
    // Replaces the target in one step, so a reader finds either the old file or the new one. Both
    // paths must be on the same file system.
    if (::rename(from.c_str(), to.c_str()) != 0) return failure("rename to", to);
    // Make the new name itself durable; a failure here changes nothing already done.
    const std::filesystem::path folder = to.parent_path().empty() ? std::filesystem::path(".") : to.parent_path();
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) ::fsync(directory.get());
    return {};
  }

  FileStatus remove_file(const std::filesystem::path& path) const override {
    // unlink, unlike std::filesystem::remove, never takes an empty folder.
    if (::unlink(path.c_str()) != 0) return failure("delete", path);
    return {};
  }

  LockResult lock_exclusive(const std::filesystem::path& path, std::chrono::milliseconds wait) const override {
    Descriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (file.get() < 0) return failure("open", path);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      // Ownership moves into the lock object; if the descriptor stayed here, its closing on return
      // would drop the lock again.
      if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) return std::make_unique<PosixHeldLock>(file.release());
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return failure("lock", path);
      // Checked after an attempt, so a wait of zero still tries once. With a wait of 50 ms the
      // attempts come at about 0, 20, 40 and 60 ms, and the last one gives up.
      if (std::chrono::steady_clock::now() >= deadline) {
        return std::unexpected("lock " + path_to_utf8(path) + ": another sonarel kept it for longer than " +
                               std::to_string(wait.count()) + " ms");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
};

}  // namespace

const FileStore& system_file_store() {
  // Never destroyed, so that a save still running when the process ends outlives the statics.
  static const PosixFileStore* const store = new PosixFileStore;
  return *store;
}

}  // namespace sonarel::history
