/*
 * Gives the history tests a disposable folder, byte-exact file access and a way to cause disk
 * failures on demand. Tests write files with these helpers, run the history code on them and
 * compare bytes or whole folder listings afterwards. The faulty store wraps a real one: it notes
 * most calls by file name, fails the steps its public switches select and passes the rest on, so
 * everything not chosen still happens on the disk.
 */
#pragma once

// Small helpers shared by the history tests: a scratch folder, whole-file read and write,
// and a file store that makes chosen steps fail.

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "history/file_names.h"
#include "history/file_store.h"
#include "history/history.h"

namespace sonarel::history::testing {

inline std::filesystem::path u8path(std::string_view utf8) { return path_from_utf8(utf8); }

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
      path_ = base / ("sonarel-history-test-" + std::to_string(random()));
      // Creating the folder is also the test for a free name: the call returns false if the folder
      // already exists, and the loop draws another number. Other errors throw.
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  // A copy would own the same folder, and the first destructor to run would delete it under the
  // other.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, error)) {
      // Gives the owner full rights again, since entries a test made read-only could otherwise
      // stop the removal. Errors go to the error code because a destructor must not throw.
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(path_, error);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view utf8) const { return path_ / u8path(utf8); }

 private:
  std::filesystem::path path_;
};

// Returns void because the ASSERT macros need it. A failed one leaves just this helper; the
// calling test is marked as failed but runs on.
inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(file) << path_to_utf8(path);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings out write errors that would go unnoticed if the destructor closed the
  // file.
  ASSERT_TRUE(file.flush()) << path_to_utf8(path);
}

// A missing file gives an empty string, just as an empty file does. Use file_exists where the
// difference matters.
inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

inline bool file_exists(const std::filesystem::path& path) {
  std::error_code error;
  // Looks at the entry itself without following links, so a dangling link counts as existing. If
  // the status cannot be found out, the answer is false.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

inline std::string fixture(std::string_view name) {
  // Without the variable, the fixtures folder is looked for in the current directory.
  const char* folder = std::getenv("SONAREL_TEST_DATA");
  const std::filesystem::path base = folder != nullptr ? u8path(folder) : std::filesystem::path(".");
  return read_bytes(base / "fixtures" / u8path(name));
}

// The real file operations, with chosen steps made to fail and every call written down.
class FaultyFileStore final : public FileStore {
 public:
  // Keeps a reference and not a copy, so the given store must outlive this one.
  explicit FaultyFileStore(const FileStore& real = system_file_store()) : real_(real) {}

  bool read_unreadable = false;        // an existing file cannot be read
  // The counters and the list of calls are mutable because the interface's methods are const and
  // still have to update them.
  mutable int unreadable_reads = 0;    // the next reads of an existing file fail, then it frees
  mutable int rename_to_broken_failures = 0;  // the next moves aside fail
  bool write_fails = false;
  bool rename_fails = false;  // every rename but the moves aside
  bool lock_fails = false;    // another holder keeps the lock
  mutable std::vector<std::string> calls;

  std::expected<std::string, ReadFailure> read_all(const std::filesystem::path& path) const override {
    calls.push_back("read " + name(path));
    // Only a present file can fail here. A missing one goes to the real store, so its absence is
    // reported in the usual way. With unreadable_reads at 2, two reads fail and the third returns
    // the content.
    if (real_.presence(path) == Presence::present && (read_unreadable || unreadable_reads > 0)) {
      if (unreadable_reads > 0) --unreadable_reads;
      return std::unexpected(ReadFailure{false, "locked by another program"});
    }
    return real_.read_all(path);
  }
  // Passed on without an entry in calls, as is create_folders, so expected call lists must not
  // contain them.
  Presence presence(const std::filesystem::path& path) const override { return real_.presence(path); }
  FileStatus copy_to_new(const std::filesystem::path& from, const std::filesystem::path& to) const override {
    calls.push_back("copy " + name(from) + " " + name(to));
    return real_.copy_to_new(from, to);
  }
  FileStatus create_folders(const std::filesystem::path& folder) const override {
    return real_.create_folders(folder);
  }
  FileStatus write_durably(const std::filesystem::path& path, std::string_view bytes) const override {
    calls.push_back("write " + name(path));
    // Leaves the first half of the bytes behind before failing, 5 of 10 for example, as a full
    // disk might. Tests can so check that a partial write never replaces a good file.
    if (write_fails) {
      (void)real_.write_durably(path, bytes.substr(0, bytes.size() / 2));  // a part on the disk
      return std::unexpected("write " + name(path) + ": disk full");
    }
    return real_.write_durably(path, bytes);
  }
  FileStatus rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) const override {
    calls.push_back("rename " + name(from) + " " + name(to));
    // Moves of a damaged file to its broken name have their own counter and are exempt from
    // rename_fails. A test can thus fail the final replacement while setting aside still works, or
    // the reverse.
    if (is_broken_name(to) && rename_to_broken_failures > 0) {
      --rename_to_broken_failures;
      return std::unexpected("sharing violation");
    }
    if (rename_fails && !is_broken_name(to)) {
      return std::unexpected("rename to " + name(to) + ": access denied");
    }
    return real_.rename_replacing(from, to);
  }
  FileStatus remove_file(const std::filesystem::path& path) const override {
    calls.push_back("remove " + name(path));
    return real_.remove_file(path);
  }
  LockResult lock_exclusive(const std::filesystem::path& path, std::chrono::milliseconds wait) const override {
    calls.push_back("lock " + name(path));
    // Fails at once and ignores the waiting time, so tests of a busy lock do not slow down.
    if (lock_fails) return std::unexpected("held by another sonarel");
    return real_.lock_exclusive(path, wait);
  }
  // Notes the pause without sleeping, which keeps retry tests fast and lets them check the waiting
  // times.
  void pause(std::chrono::milliseconds duration) const override {
    calls.push_back("pause " + std::to_string(duration.count()) + " ms");
  }

  // A damaged file's own name: "<name>.broken-<date>-<time>[-n].json".
  static bool is_broken_name(const std::filesystem::path& path) {
    const std::string file = path_to_utf8(path.filename());
    // Both parts are needed: "h.broken-1.json" matches, while "h.json" and "h.broken-1.tmp" do
    // not.
    return file.find(".broken-") != std::string::npos && file.ends_with(".json");
  }

 private:
  static std::string name(const std::filesystem::path& path) { return path_to_utf8(path.filename()); }
  const FileStore& real_;
};

// Every name in a folder with its bytes, sorted: a folder left exactly as it was compares equal.
inline std::vector<std::pair<std::string, std::string>> folder_listing(const std::filesystem::path& folder) {
  std::vector<std::pair<std::string, std::string>> listing;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // A subfolder is listed by name with empty content and is not entered, so changes inside it go
    // unseen.
    listing.emplace_back(path_to_utf8(entry.path().filename()), entry.is_regular_file() ? read_bytes(entry.path()) : "");
  }
  // Directory iteration has no fixed order, so without sorting two equal folders could compare as
  // different.
  std::sort(listing.begin(), listing.end());
  return listing;
}

// The damaged files kept beside the history, by name.
inline std::vector<std::filesystem::path> broken_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (FaultyFileStore::is_broken_name(entry.path())) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace sonarel::history::testing
