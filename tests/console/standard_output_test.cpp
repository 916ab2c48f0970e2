/*
 * Runs StandardOutput against a pipe, a file, missing handles and a pipe without a reader. Each
 * test redirects the process's standard output first and builds the StandardOutput afterwards; the
 * pipe and file tests then read everything back and compare it with kLines.
 */
#include "console/standard_output.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/windows/unique_handle.h"

namespace sonarel::console {
namespace {

using platform::UniqueHandleNull;

// Swaps the process's standard output for the length of one test.
class StandardOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = GetStdHandle(STD_OUTPUT_HANDLE); }
  // Without this, the process-wide setting would keep naming a handle the test has already closed.
  void TearDown() override { SetStdHandle(STD_OUTPUT_HANDLE, saved_); }

  // Reads until ReadFile fails or gives no bytes. An empty pipe keeps it waiting while a write end
  // is open, so the pipe test closes its writer first.
  static std::string read_all(HANDLE from) {
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(from, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
    return text;
  }

 private:
  HANDLE saved_ = nullptr;
};

const std::string kLines = "4.1s Still listening\xE2\x80\xA6\n21.3s Err(\"Caf\xC3\xA9 \\\"x\\\"\")\n";

TEST_F(StandardOutputTest, PipeGetsTheUtf8BytesUnchanged) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  // Nothing reads during the writes, so both lines have to fit in the 65,536-byte buffer.
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 1 << 16));
  UniqueHandleNull reader(read_end);
  UniqueHandleNull writer(write_end);
  SetStdHandle(STD_OUTPUT_HANDLE, writer.get());
  {
    StandardOutput output;
    output.write("4.1s Still listening\xE2\x80\xA6\n");
    output.write("21.3s Err(\"Caf\xC3\xA9 \\\"x\\\"\")\n");
  }
  writer.reset();
  EXPECT_EQ(read_all(reader.get()), kLines);
}

TEST_F(StandardOutputTest, FileGetsTheUtf8BytesUnchanged) {
  wchar_t folder[MAX_PATH];
  wchar_t path[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
  ASSERT_NE(GetTempFileNameW(folder, L"son", 0, path), 0u);
  {
    UniqueHandleNull file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(file.get(), INVALID_HANDLE_VALUE);
    SetStdHandle(STD_OUTPUT_HANDLE, file.get());
    StandardOutput output;
    output.write("4.1s Still listening\xE2\x80\xA6\n");
    output.write("21.3s Err(\"Caf\xC3\xA9 \\\"x\\\"\")\n");
  }
  // The writing handle had share mode 0, so this open works only after the block above has closed
  // it.
  UniqueHandleNull file(CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_NE(file.get(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(read_all(file.get()), kLines);
  file.reset();
  DeleteFileW(path);
}

TEST_F(StandardOutputTest, NoHandleDropsTheText) {
  // Nothing is compared: the test passes when the writes return for both forms of a missing
  // handle.
  for (HANDLE none : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    SetStdHandle(STD_OUTPUT_HANDLE, none);
    StandardOutput output;
    output.write("0.0s Ok(None)\n");
    output.write("");
  }
}

TEST_F(StandardOutputTest, ReaderThatWentAwayDoesNotStopTheRun) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  UniqueHandleNull writer(write_end);
  // With no reader left the writes fail, and the second one shows that output can still be called
  // after a failure.
  CloseHandle(read_end);
  SetStdHandle(STD_OUTPUT_HANDLE, writer.get());
  StandardOutput output;
  output.write("4.1s Still listening\xE2\x80\xA6\n");
  output.write("21.3s Ok(None)\n");
}

}  // namespace
}  // namespace sonarel::console
