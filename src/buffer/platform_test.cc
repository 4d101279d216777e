/*
 * Tests OutputFile through real files in a fresh TempDir for each test: the old file stays until
 * commit, and destruction without commit leaves the directory as it was. The POSIX-only tests
 * cover permission bits under an existing mode and the umask, symbolic and hard links, death by
 * SIGINT, SIGTERM and SIGHUP, and a directory that refuses new entries. Each test opens and writes
 * through start(), then checks file contents and directory listings, so a temporary file left
 * behind shows up as an extra name.
 */
#include "buffer/platform.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "test_util.h"

namespace {

using Names = std::vector<std::string>;
namespace fs = std::filesystem;

class OutputFileTest : public testing::Test {
 protected:
  // Every test creates files under dir_, so a directory that could not be made stops the test
  // here.
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }

  std::string file(const std::string& name) const { return dir_.file(name); }

  // Opens `name` through an OutputFile and writes `bytes` to it.
  void start(OutputFile& out, const std::string& name, const Bytes& bytes) {
    ASSERT_TRUE(out.open(file(name)));
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out.stream()),
              bytes.size());
    // The flush moves the bytes out of the stream's buffer into the file before the test lists the
    // directory or raises a signal, and a failed write surfaces here rather than at commit.
    ASSERT_EQ(std::fflush(out.stream()), 0);
  }

  TempDir dir_;
};

const Bytes OLD = {'o', 'l', 'd'};
// The zero and 0x1A bytes are ones a text-mode stream may not pass unchanged, so a stream not in
// binary mode would fail the comparison after commit.
const Bytes NEW = {'n', 'e', 'w', 0, 0x1A};

TEST_F(OutputFileTest, TheOldFileStaysUntilCommit) {
  ASSERT_TRUE(write_file(file("out.8xp"), OLD));
  OutputFile out;
  start(out, "out.8xp", NEW);
  EXPECT_EQ(read_file(file("out.8xp")), OLD);
  EXPECT_EQ(list_dir(dir_.path()).size(), 2U);  // the file and its stand-in

  EXPECT_TRUE(out.commit());
  EXPECT_EQ(read_file(file("out.8xp")), NEW);
  EXPECT_EQ(list_dir(dir_.path()), Names{"out.8xp"});
}

TEST_F(OutputFileTest, AbandoningLeavesEverythingAsItWas) {
  ASSERT_TRUE(write_file(file("out.8xp"), OLD));
  {
    // Two outputs are open at the same time, one over an existing file and one over a new name;
    // leaving the block destroys both uncommitted, and each destructor abandons its own temporary
    // file.
    OutputFile replacing;
    start(replacing, "out.8xp", NEW);
    OutputFile creating;
    start(creating, "new.8xp", NEW);
  }
  EXPECT_EQ(read_file(file("out.8xp")), OLD);
  EXPECT_EQ(list_dir(dir_.path()), Names{"out.8xp"});
}

#ifndef _WIN32
// Modes, links, signals and immutable directories are POSIX matters.

mode_t mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(OutputFileTest, AnExistingFileKeepsItsMode) {
  ASSERT_TRUE(write_file(file("out.8xp"), OLD));
  ASSERT_EQ(chmod(file("out.8xp").c_str(), 0604), 0);
  OutputFile out;
  start(out, "out.8xp", NEW);
  EXPECT_TRUE(out.commit());
  EXPECT_EQ(mode_of(file("out.8xp")), 0604U);
}

TEST_F(OutputFileTest, ANewFileGetsTheModeTheUmaskAllows) {
  // A new temporary file is created with mode 0666, and the umask takes its bits away: 0666 with
  // 027 masked off gives the 0640 expected below.
  const mode_t old_mask = umask(027);
  OutputFile out;
  start(out, "new.8xp", NEW);
  EXPECT_TRUE(out.commit());
  umask(old_mask);
  EXPECT_EQ(mode_of(file("new.8xp")), 0640U);
}

TEST_F(OutputFileTest, LinksLeadToTheFileThatIsReplaced) {
  fs::create_directory(file("sub"));
  ASSERT_TRUE(write_file(file("sub/target"), OLD));
  fs::create_symlink("sub/target", file("link"));
  fs::create_symlink("link", file("chain"));
  fs::create_symlink("sub/later", file("dangling"));
  // A hard link is not a symbolic link, so "hard" is replaced as a name of its own; the expected
  // target for it is "hard" itself.
  fs::create_hard_link(file("sub/target"), file("hard"));
  const struct {
    const char* written;
    const char* target;
  } cases[] = {{"link", "sub/target"},
               {"chain", "sub/target"},
               {"dangling", "sub/later"},
               {"hard", "hard"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    OutputFile out;
    start(out, c.written, NEW);
    EXPECT_TRUE(out.commit());
    EXPECT_EQ(read_file(file(c.target)), NEW);
  }
  for (const char* link : {"link", "chain", "dangling"}) {
    EXPECT_TRUE(fs::is_symlink(file(link))) << link;
  }
  // A hard link is a name of its own: the other name keeps the old bytes.
  ASSERT_TRUE(write_file(file("sub/target"), OLD));
  fs::create_hard_link(file("sub/target"), file("sub/other"));
  OutputFile out;
  start(out, "sub/target", NEW);
  EXPECT_TRUE(out.commit());
  EXPECT_EQ(read_file(file("sub/other")), OLD);
  // "later" is the file the dangling link case created; no other name may be left, so no temporary
  // file survived any commit.
  EXPECT_EQ(list_dir(file("sub")), (Names{"later", "other", "target"}));
}

TEST_F(OutputFileTest, AFatalSignalTakesTheTemporaryFileWithIt) {
  // The fast style forks a child that runs the block and raises the signal, and the parent then
  // inspects the directory the child wrote in.
  GTEST_FLAG_SET(death_test_style, "fast");
  ASSERT_TRUE(write_file(file("out.8xp"), OLD));
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    EXPECT_EXIT(
        {
          OutputFile out;
          start(out, "out.8xp", NEW);
          raise(signal_number);
        },
        testing::KilledBySignal(signal_number), "");
    // The child died with its temporary file open, so only the signal handler can have removed it.
    EXPECT_EQ(list_dir(dir_.path()), Names{"out.8xp"});
    EXPECT_EQ(read_file(file("out.8xp")), OLD);
  }
}

// An immutable directory admits no new file, but its files stay writable.
TEST_F(OutputFileTest, ADirectoryWithoutRoomForATemporaryFileIsWrittenInPlace) {
  ASSERT_TRUE(write_file(file("out.8xp"), OLD));
  const std::string chattr = "chattr +i " + dir_.path() + " 2>/dev/null";
  // chattr +i needs privileges and a file system that supports the flag, so the test skips rather
  // than fails where either is missing.
  if (std::system(chattr.c_str()) != 0) {
    GTEST_SKIP() << "chattr +i is not available here";
  }
  OutputFile out;
  start(out, "out.8xp", NEW);
  // Creating a temporary file in an immutable directory fails with a permission error, so open()
  // falls back to writing the existing file in place, and commit only closes it.
  const bool committed = out.commit();
  const std::string undo = "chattr -i " + dir_.path();
  // Immutability is undone before any expectation, so TempDir can remove the directory even when
  // the result is wrong.
  ASSERT_EQ(std::system(undo.c_str()), 0);
  EXPECT_TRUE(committed);
  EXPECT_EQ(read_file(file("out.8xp")), NEW);
}

#endif  // _WIN32

}  // namespace
