/*
 * Checks the stream and whole-file transfer functions against real files in a scratch directory.
 * Streams come from file_holding, which writes the bytes first and then reopens the path, or from
 * unreadable_stream, whose reads fail in the system call. Buffers are filled with fill and read
 * back with contents. read_input is probed at the buffer's limit and one byte past it, and
 * write_output at bad paths, a full device and an overflowed buffer, checking that no file is
 * created or replaced.
 */
#include "file_transfer.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <filesystem>

#include "process.h"
#include "test_util.h"

namespace {

// A file opened with `mode` ("rb" or "wb") holding `bytes`, at its start.
UniqueFile file_holding(const TempDir& dir, const Bytes& bytes,
                        const char* mode) {
  const std::string path = dir.file("stream");
  if (!write_file(path, bytes)) return nullptr;
  // The path is reopened after write_file closes it, so the stream starts at byte 0; "wb"
  // truncates, so such a stream always starts empty.
  return UniqueFile(std::fopen(path.c_str(), mode));
}

using StreamTest = ScratchDirTest;

TEST_F(StreamTest, ReadTakesEveryByteValueUnformatted) {
  const Bytes all = counting_bytes(256);
  const UniqueFile in = file_holding(dir_, all, "rb");
  ASSERT_NE(in, nullptr);
  ByteBuffer buffer(BUFFER_CAPACITY);
  EXPECT_TRUE(read_stream(in.get(), buffer));
  EXPECT_EQ(contents(buffer), all);
  EXPECT_EQ(std::feof(in.get()), 0);  // the indicators are cleared afterwards
}

TEST_F(StreamTest, ReadStopsAtTheFirstByteThatDoesNotFit) {
  const UniqueFile in =
      file_holding(dir_, {'a', 'b', 'c', 'd', 'e', 'f'}, "rb");
  ASSERT_NE(in, nullptr);
  // Capacity 4 with 'x' already in leaves room 3: fread takes a, b, c, and since got equals room,
  // the extra one-byte read takes d, which overflows.
  ByteBuffer buffer(4);
  buffer.append_byte('x');
  EXPECT_FALSE(read_stream(in.get(), buffer));
  EXPECT_EQ(contents(buffer), (Bytes{'x', 'a', 'b', 'c'}));
  EXPECT_TRUE(buffer.overflow());
  // "d" told that the input does not fit; nothing after it was read.
  EXPECT_EQ(std::ftell(in.get()), 4);
}

// A stream that reads from a descriptor open for writing only: every read
// fails in the system call. (Windows' C runtime refuses to read a "wb" stream
// without calling the system, and without flagging an error.)
UniqueFile unreadable_stream(const TempDir& dir) {
  const std::string path = dir.file("stream");
  if (!write_file(path, {1, 2, 3})) return nullptr;
#ifdef _WIN32
  const int fd = _wopen(fs_path(path).c_str(), _O_WRONLY | _O_BINARY);
  return UniqueFile(fd < 0 ? nullptr : _fdopen(fd, "rb"));
#else
  // On POSIX "wb" opens the file write-only, so fread sets the stream's error flag.
  return UniqueFile(std::fopen(path.c_str(), "wb"));
#endif
}

TEST_F(StreamTest, ReadErrorIsAFailure) {
  const UniqueFile write_only = unreadable_stream(dir_);
  ASSERT_NE(write_only, nullptr);
  ByteBuffer buffer(16);
  EXPECT_FALSE(read_stream(write_only.get(), buffer));
  // Nothing was read, and read_stream has cleared the error flag that the failed read set.
  EXPECT_EQ(buffer.length(), 0U);
  EXPECT_EQ(std::ferror(write_only.get()), 0);
}

TEST_F(StreamTest, WriteTakesTheUnreadBytes) {
  ByteBuffer buffer(8);
  fill(buffer, {0, 0x0A, 0xFF});
  UniqueFile out = file_holding(dir_, {}, "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(write_stream(out.get(), buffer));
  EXPECT_TRUE(buffer.is_good());
  // write_stream skips past what it wrote, so the read position ends at the three bytes written.
  EXPECT_EQ(buffer.read_pos(), 3U);

  ByteBuffer partly_read(8);
  fill(partly_read, {1, 2, 3});
  uint8_t b = 0;
  // One byte read leaves only 2 and 3 unread, and only those are appended after the first write.
  partly_read.read_byte(b);
  EXPECT_TRUE(write_stream(out.get(), partly_read));
  // Closing flushes the stream before the file is read back.
  out.reset();
  EXPECT_EQ(read_file(dir_.file("stream")), (Bytes{0, 0x0A, 0xFF, 2, 3}));
}

TEST_F(StreamTest, WriteFailsOnOverflowAndOnAWriteError) {
  ByteBuffer overflowed(2);
  fill(overflowed, {1, 2, 3});
  UniqueFile out = file_holding(dir_, {}, "wb");
  ASSERT_NE(out, nullptr);
  // The buffer holds more than its room, so overflow is set and write_stream writes nothing; the
  // file stays empty.
  EXPECT_FALSE(write_stream(out.get(), overflowed));
  out.reset();
  EXPECT_EQ(read_file(dir_.file("stream")), Bytes{});

  ByteBuffer buffer(8);
  fill(buffer, {1, 2, 3});
  const UniqueFile read_only = file_holding(dir_, {}, "rb");
  ASSERT_NE(read_only, nullptr);
  // A stream opened "rb" cannot be written, so fwrite falls short and the call fails.
  EXPECT_FALSE(write_stream(read_only.get(), buffer));
}

TEST(ReadInputTest, ReadsFilesUpToTheCapacity) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  struct Case {
    size_t size;
    bool ok;
  };
  // 0 bytes succeeds with an empty buffer; 65536 fills it exactly; 65537 is caught by the extra
  // byte read, leaving the first 65536 and overflow set.
  for (const Case c : {Case{0, true}, Case{65536, true}, Case{65537, false}}) {
    SCOPED_TRACE(c.size);
    const Bytes bytes = counting_bytes(c.size, 3);
    ASSERT_TRUE(write_file(dir.file("in.bin"), bytes));
    ByteBuffer buffer(BUFFER_CAPACITY);
    EXPECT_EQ(read_input(dir.file("in.bin"), buffer), c.ok);
    EXPECT_EQ(buffer.overflow(), !c.ok);
    EXPECT_EQ(
        contents(buffer),
        Bytes(bytes.begin(),
              bytes.begin() + std::min<std::ptrdiff_t>(
                                  static_cast<std::ptrdiff_t>(c.size), 65536)));
  }
}

TEST(ReadInputTest, FailsOnAMissingFileOrADirectory) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ByteBuffer buffer(16);
  EXPECT_FALSE(read_input(dir.file("missing.bin"), buffer));
  EXPECT_FALSE(read_input(dir.path(), buffer));
  EXPECT_EQ(buffer.length(), 0U);
}

TEST(WriteOutputTest, WritesTheBufferToAFile) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  // The 100 existing bytes show the file is replaced as a whole: only the 3 new bytes remain.
  ASSERT_TRUE(write_file(dir.file("out.bin"), Bytes(100, 0xEE)));
  ByteBuffer buffer(16);
  fill(buffer, {0, 1, 0x1A});
  // Starting true shows that write_output sets the flag to false for a plain file.
  bool standard_output = true;
  EXPECT_TRUE(write_output(dir.file("out.bin"), buffer, &standard_output));
  EXPECT_EQ(read_file(dir.file("out.bin")), (Bytes{0, 1, 0x1A}));
  EXPECT_FALSE(standard_output);
  EXPECT_EQ(buffer.unread_length(), 0U);
}

TEST(WriteOutputTest, FailuresLeaveNoFileBehind) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ByteBuffer buffer(16);
  fill(buffer, {1, 2, 3});
  bool standard_output = false;
  EXPECT_FALSE(
      write_output(dir.file("no/such/dir/out.8xp"), buffer, &standard_output));
#ifndef _WIN32
  // /dev/full opens but every write fails for lack of space, so the failure comes at write time.
  EXPECT_FALSE(write_output("/dev/full", buffer, &standard_output));
#endif

  // An image that did not fit is not written, and an existing file is kept.
  ASSERT_TRUE(write_file(dir.file("keep.8xp"), {9, 9}));
  ByteBuffer overflowed(2);
  fill(overflowed, {1, 2, 3});
  EXPECT_FALSE(
      write_output(dir.file("keep.8xp"), overflowed, &standard_output));
  EXPECT_EQ(read_file(dir.file("keep.8xp")), (Bytes{9, 9}));
  EXPECT_FALSE(write_output(dir.file("new.8xp"), overflowed, &standard_output));
  // Even "." returns false on overflow before anything reaches standard output.
  EXPECT_FALSE(write_output(".", overflowed, &standard_output));
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.8xp")));
}

}  // namespace
