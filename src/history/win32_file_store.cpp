#include "history/win32_file_store.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "history/file_names.h"
#include "platform/windows/long_path.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/utf16.h"
#include "platform/windows/windows_error.h"

namespace sonarel::history {
namespace {

using platform::UniqueFileHandle;
using platform::win32_path;

// "<the system's message> (error <number>)"
std::string system_message(DWORD error) {
  // Win32 error codes never have the NT facility bit, so this is the system's own table.
  return platform::system_error_description(static_cast<HRESULT>(error)) + " (error " + std::to_string(error) + ")";
}

std::string describe(const char* operation, const std::filesystem::path& path, DWORD error) {
  return std::string(operation) + " " + path_to_utf8(path) + ": " + system_message(error);
}

std::unexpected<std::string> failure(const char* operation, const std::filesystem::path& path,
                                     DWORD error = GetLastError()) {
  return std::unexpected(describe(operation, path, error));
}

bool is_missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Errors that another program holding the file open for a moment produces.
bool is_passing_lock(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

bool is_folder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Creates the folder after its missing parents. Returns 0 or the Windows error.
DWORD create_folder_chain(const std::wstring& folder, int depth) {
  if (is_folder(folder)) return ERROR_SUCCESS;
  if (CreateDirectoryW(folder.c_str(), nullptr)) return ERROR_SUCCESS;
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) return is_folder(folder) ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS;
  if (error != ERROR_PATH_NOT_FOUND || depth > 512) return error;
  const std::filesystem::path parent = std::filesystem::path(folder).parent_path();
  if (parent.empty() || parent.native() == folder) return error;
  if (const DWORD parent_error = create_folder_chain(parent.native(), depth + 1); parent_error != ERROR_SUCCESS) {
    return parent_error;
  }
  if (CreateDirectoryW(folder.c_str(), nullptr)) return ERROR_SUCCESS;
  error = GetLastError();
  return error == ERROR_ALREADY_EXISTS && is_folder(folder) ? ERROR_SUCCESS : error;
}

}  // namespace

Win32FileStore::Win32FileStore(Sleep sleep) : sleep_(std::move(sleep)) {
  if (!sleep_) sleep_ = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
}

std::expected<std::string, ReadFailure> Win32FileStore::read_all(const std::filesystem::path& path) const {
  // Shared as widely as possible: a backup or sync program that has the file open must not
  // make the history look unreadable.
  UniqueFileHandle file(CreateFileW(win32_path(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    return std::unexpected(ReadFailure{is_missing(error), describe("open", path, error)});
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return std::unexpected(ReadFailure{false, describe("size", path, GetLastError())});
  std::string bytes;
  if (size.QuadPart > 0) bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  char buffer[65536];
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) {
      return std::unexpected(ReadFailure{false, describe("read", path, GetLastError())});
    }
    if (count == 0) break;
    bytes.append(buffer, count);
  }
  return bytes;
}

Presence Win32FileStore::presence(const std::filesystem::path& path) const {
  const DWORD attributes = GetFileAttributesW(win32_path(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Presence::folder : Presence::present;
  }
  return is_missing(GetLastError()) ? Presence::absent : Presence::unknown;
}

FileStatus Win32FileStore::copy_to_new(const std::filesystem::path& from, const std::filesystem::path& to) const {
  if (!CopyFileW(win32_path(from).c_str(), win32_path(to).c_str(), TRUE)) return failure("copy to", to);
  return {};
}

FileStatus Win32FileStore::create_folders(const std::filesystem::path& folder) const {
  if (const DWORD error = create_folder_chain(win32_path(folder), 0); error != ERROR_SUCCESS) {
    return failure("create", folder, error);
  }
  return {};
}

FileStatus Win32FileStore::write_durably(const std::filesystem::path& path, std::string_view bytes) const {
  UniqueFileHandle file(CreateFileW(win32_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return failure("create", path);
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) return failure("write", path);
    bytes.remove_prefix(written);
  }
  // On the disk before the rename, so that a power cut cannot leave an empty file behind it.
  if (!FlushFileBuffers(file.get())) return failure("flush", path);
  if (!CloseHandle(file.release())) return failure("close", path);
  return {};
}

FileStatus Win32FileStore::rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) const {
  const std::wstring source = win32_path(from);
  const std::wstring target = win32_path(to);
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 1; attempt <= kRenameTries; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
    error = GetLastError();
    if (!is_passing_lock(error) || attempt == kRenameTries) break;
    sleep_(kRenamePause);
  }
  return failure("rename to", to, error);
}

FileStatus Win32FileStore::remove_file(const std::filesystem::path& path) const {
  if (!DeleteFileW(win32_path(path).c_str())) return failure("delete", path);
  return {};
}

namespace {

// A byte-range lock on the first byte of an open lock file; closing the handle would
// release it too, the explicit unlock only makes it prompt.
class Win32HeldLock final : public HeldLock {
 public:
  explicit Win32HeldLock(UniqueFileHandle file) : file_(std::move(file)) {}
  ~Win32HeldLock() override {
    OVERLAPPED where{};
    UnlockFileEx(file_.get(), 0, 1, 0, &where);
  }

 private:
  UniqueFileHandle file_;
};

}  // namespace

LockResult Win32FileStore::lock_exclusive(const std::filesystem::path& path, std::chrono::milliseconds wait) const {
  UniqueFileHandle file(CreateFileW(win32_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return failure("open", path);
  // Polled rather than waited for, so that the wait has a limit without overlapped I/O.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    OVERLAPPED where{};
    if (LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
      return std::make_unique<Win32HeldLock>(std::move(file));
    }
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) return failure("lock", path, error);
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected("lock " + path_to_utf8(path) + ": another sonarel kept it for longer than " +
                             std::to_string(wait.count()) + " ms");
    }
    sleep_(kLockPause);
  }
}

const FileStore& system_file_store() {
  // Never destroyed: a save still running on the window's history thread when the process
  // ends (the window waits for it only so long) keeps using it while the statics go.
  static const Win32FileStore* const store = new Win32FileStore;
  return *store;
}

}  // namespace sonarel::history
