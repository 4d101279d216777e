#include "output_file.h"

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "output_file_sys.h"
#include "test_util.h"

namespace {

using Names = std::vector<std::string>;
namespace fs = std::filesystem;

const Bytes OLD = {'o', 'l', 'd'};
const Bytes NEW = {'n', 'e', 'w', 0, 0x1A, '\r', '\n'};

bool write_whole(const std::string& path, const Bytes& bytes) {
  bool standard_output = false;
  return write_output_file(path, bytes.data(), bytes.size(), &standard_output);
}

#ifndef _WIN32
// What `cat new > path` does, as the calling user.
bool write_as_shell(const std::string& path, const Bytes& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const bool written = fd >= 0 && write(fd, bytes.data(), bytes.size()) ==
                                      static_cast<ssize_t>(bytes.size());
  return fd >= 0 && close(fd) == 0 && written;
}
#endif

using OutputFileTest = ScratchDirTest;

TEST_F(OutputFileTest, WritesANewFileOrReplacesAnOldOneAndNothingElse) {
  EXPECT_TRUE(write_whole(file("new.8xp"), NEW));
  ASSERT_TRUE(write_file(file("old.8xp"), OLD));
  EXPECT_TRUE(write_whole(file("old.8xp"), NEW));
  EXPECT_TRUE(write_whole(file("empty.8xp"), {}));
  EXPECT_EQ(read_file(file("new.8xp")), NEW);
  EXPECT_EQ(read_file(file("old.8xp")), NEW);
  EXPECT_EQ(read_file(file("empty.8xp")), Bytes{});
  EXPECT_EQ(list_dir(dir_.path()), (Names{"empty.8xp", "new.8xp", "old.8xp"}));
}

TEST_F(OutputFileTest, PathsItCannotWriteChangeNothing) {
  ASSERT_TRUE(write_file(file("keep.8xp"), OLD));
  fs::create_directory(file("adir"));
  for (const char* name : {"no/such/dir/out.8xp", "adir", "keep.8xp/x", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(write_whole(file(name), NEW));
  }
  EXPECT_EQ(list_dir(dir_.path()), (Names{"adir", "keep.8xp"}));
  EXPECT_EQ(list_dir(file("adir")), Names{});
  EXPECT_EQ(read_file(file("keep.8xp")), OLD);
}

#ifdef _WIN32
// A read-only file is refused, as `>` in cmd refuses it, and stays as it is.
TEST_F(OutputFileTest, AReadOnlyFileIsRefused) {
  ASSERT_TRUE(write_file(file("readonly.8xp"), OLD));
  fs::permissions(fs_path(file("readonly.8xp")), fs::perms::owner_write,
                  fs::perm_options::remove);
  EXPECT_FALSE(write_whole(file("readonly.8xp"), NEW));
  EXPECT_EQ(read_file(file("readonly.8xp")), OLD);
  EXPECT_EQ(list_dir(dir_.path()), Names{"readonly.8xp"});
  fs::permissions(fs_path(file("readonly.8xp")), fs::perms::owner_write,
                  fs::perm_options::add);
}
// CreateFileW drops the trailing dots and spaces of a name; a file that
// comes into being through a rename must get the same name.
TEST_F(OutputFileTest, ANameIsTheOneTheSystemWouldMakeTheFileUnder) {
  EXPECT_TRUE(write_whole(file("dot.8xp."), NEW));
  EXPECT_TRUE(write_whole(file("space.8xp "), NEW));
  ASSERT_TRUE(write_file(file("old.8xp"), OLD));
  EXPECT_TRUE(write_whole(file("old.8xp."), NEW));
  EXPECT_EQ(list_dir(dir_.path()), (Names{"dot.8xp", "old.8xp", "space.8xp"}));
  EXPECT_EQ(read_file(file("dot.8xp")), NEW);
  EXPECT_EQ(read_file(file("old.8xp")), NEW);
}

// Where the file is on its volume.
uint64_t file_index(const std::string& path) {
  const HANDLE file =
      CreateFileW(fs_path(path).c_str(), 0,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION info = {};
  const bool known =
      file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return known ? uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow : 0;
}

// A plain file is replaced in one step; one with a second name, or hidden,
// has more than a new file would have, and is written in place.
TEST_F(OutputFileTest, APlainFileIsReplacedAndOneWithMoreIsWrittenInPlace) {
  ASSERT_TRUE(write_file(file("plain.8xp"), OLD));
  const uint64_t plain = file_index(file("plain.8xp"));
  EXPECT_TRUE(write_whole(file("plain.8xp"), NEW));
  EXPECT_NE(file_index(file("plain.8xp")), plain);

  ASSERT_TRUE(write_file(file("linked.8xp"), OLD));
  fs::create_hard_link(fs_path(file("linked.8xp")), fs_path(file("other.8xp")));
  const uint64_t linked = file_index(file("linked.8xp"));
  EXPECT_TRUE(write_whole(file("linked.8xp"), NEW));
  EXPECT_EQ(file_index(file("linked.8xp")), linked);
  EXPECT_EQ(read_file(file("other.8xp")), NEW);

  ASSERT_TRUE(write_file(file("hidden.8xp"), OLD));
  ASSERT_TRUE(SetFileAttributesW(fs_path(file("hidden.8xp")).c_str(),
                                 FILE_ATTRIBUTE_HIDDEN));
  const uint64_t hidden = file_index(file("hidden.8xp"));
  EXPECT_TRUE(write_whole(file("hidden.8xp"), NEW));
  EXPECT_EQ(file_index(file("hidden.8xp")), hidden);
  EXPECT_NE(GetFileAttributesW(fs_path(file("hidden.8xp")).c_str()) &
                FILE_ATTRIBUTE_HIDDEN,
            0U);
  for (const char* name : {"plain.8xp", "linked.8xp", "hidden.8xp"}) {
    EXPECT_EQ(read_file(file(name)), NEW) << name;
  }
  EXPECT_EQ(list_dir(dir_.path()),
            (Names{"hidden.8xp", "linked.8xp", "other.8xp", "plain.8xp"}));
}
#endif  // _WIN32

#ifndef _WIN32
// Modes, owners, links and mounts are POSIX matters.

struct stat stat_of(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

TEST_F(OutputFileTest, ANewFileGetsTheModeTheUmaskAllows) {
  const mode_t old_mask = umask(027);
  const bool written = write_whole(file("new.8xp"), NEW);
  umask(old_mask);
  EXPECT_TRUE(written);
  EXPECT_EQ(stat_of(file("new.8xp")).st_mode & 07777, 0640U);
}

// A plain file is replaced in one step: a new file under the old name, with
// the old one's mode.
TEST_F(OutputFileTest, APlainFileIsReplacedAndKeepsItsMode) {
  for (mode_t mode : {0600U, 0604U, 0640U, 0755U}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(write_file(file("out.8xp"), OLD));
    ASSERT_EQ(chmod(file("out.8xp").c_str(), mode), 0);
    const ino_t inode = stat_of(file("out.8xp")).st_ino;
    EXPECT_TRUE(write_whole(file("out.8xp"), NEW));
    EXPECT_EQ(stat_of(file("out.8xp")).st_mode & 07777, mode);
    EXPECT_EQ(read_file(file("out.8xp")), NEW);
    EXPECT_NE(stat_of(file("out.8xp")).st_ino, inode);
  }
  EXPECT_EQ(list_dir(dir_.path()), Names{"out.8xp"});
}

// A chain of `n` links, link1 -> link2 -> ... -> linkN -> target.
void make_chain(const std::string& dir, int n, const std::string& target) {
  for (int i = 1; i <= n; ++i) {
    const std::string to =
        i == n ? target : std::string("link").append(std::to_string(i + 1));
    fs::create_symlink(
        to, std::string(dir).append("/link").append(std::to_string(i)));
  }
}

TEST_F(OutputFileTest, LinksLeadWhereTheSystemLeadsThem) {
  fs::create_directory(file("sub"));
  ASSERT_TRUE(write_file(file("sub/target"), OLD));
  // The system follows a chain of 40 links and no more.
  fs::create_directory(file("forty"));
  make_chain(file("forty"), 40, "../sub/target");
  fs::create_directory(file("too_many"));
  make_chain(file("too_many"), 41, "../sub/target");
  fs::create_symlink("sub/target", file("link"));
  fs::create_symlink("sub/later", file("dangling"));
  const struct {
    const char* written;
    bool ok;
  } cases[] = {{"link", true},
               {"forty/link1", true},
               {"too_many/link1", false},
               // Like cp, never through a link that leads nowhere: nothing
               // is created at its end.
               {"dangling", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    ASSERT_TRUE(write_file(file("sub/target"), OLD));
    EXPECT_EQ(write_whole(file(c.written), NEW), c.ok);
    EXPECT_EQ(read_file(file("sub/target")), c.ok ? NEW : OLD);
  }
  EXPECT_TRUE(fs::is_symlink(file("link")));
  EXPECT_TRUE(fs::is_symlink(file("dangling")));
  EXPECT_EQ(list_dir(file("sub")), Names{"target"});
}

// A file with more than one name is written in place, as `>` writes it:
// every name sees the new bytes.
TEST_F(OutputFileTest, AHardLinkedFileIsWrittenInPlace) {
  ASSERT_TRUE(write_file(file("out.8xp"), OLD));
  fs::create_hard_link(file("out.8xp"), file("other.8xp"));
  const ino_t inode = stat_of(file("out.8xp")).st_ino;
  EXPECT_TRUE(write_whole(file("out.8xp"), NEW));
  EXPECT_EQ(read_file(file("out.8xp")), NEW);
  EXPECT_EQ(read_file(file("other.8xp")), NEW);
  EXPECT_EQ(stat_of(file("out.8xp")).st_ino, inode);
  EXPECT_EQ(list_dir(dir_.path()), (Names{"other.8xp", "out.8xp"}));
}

// A short name in a deep directory: a temporary file named beside it, with a
// longer name, would pass the limit that the path itself stays under.
TEST_F(OutputFileTest, APathJustUnderTheSystemLimitIsWritten) {
  // 4,095 bytes and the terminating zero make the system's PATH_MAX of 4,096.
  const std::string name = "/out.8xp";
  std::string path = dir_.path();
  while (path.size() < 4095 - name.size()) {
    const size_t left = 4095 - name.size() - path.size() - 1;
    path.append("/").append(std::min<size_t>(left, 200), 'd');
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path.size();
  }
  path += name;
  ASSERT_EQ(path.size(), 4095U);
  EXPECT_TRUE(write_whole(path, NEW));
  EXPECT_EQ(read_file(path), NEW);
  ASSERT_TRUE(write_file(path, OLD));
  EXPECT_TRUE(write_whole(path, NEW));
  EXPECT_EQ(read_file(path), NEW);
}

#if defined(__linux__)
// Writes `out` and its twin, which `prepare` has made alike, the one with
// write_output_file() and the other as `cat new > twin` does, and expects
// both to end the same, inode numbers aside. Returns whether `out` kept its
// inode: whether it was written in place.
bool written_as_shell_writes(
    const std::string& out, const std::string& twin,
    const std::function<void(const std::string&)>& prepare) {
  for (const std::string& path : {out, twin}) {
    EXPECT_TRUE(write_file(path, OLD));
    prepare(path);
  }
  const ino_t inode = stat_of(out).st_ino;
  EXPECT_TRUE(write_whole(out, NEW));
  EXPECT_TRUE(write_as_shell(twin, NEW));
  EXPECT_EQ(file_state(out), file_state(twin));
  EXPECT_EQ(read_file(out), NEW);
  return stat_of(out).st_ino == inode;
}

// A file with an ACL or an attribute of its own has what a new file would
// lack: it is written in place, and keeps them as under `>`.
TEST_F(OutputFileTest, AnAclOrAnAttributeOfItsOwnIsKeptByAWriteInPlace) {
  const std::string acl = acl_xattr(1001, 6, 4, 6);
  if (setxattr(dir_.path().c_str(), "user.wrap8x.probe", "x", 1, 0) != 0) {
    GTEST_SKIP() << "this filesystem takes no user attribute";
  }
  const struct {
    const char* name;
    const char* value;
  } cases[] = {{"system.posix_acl_access", acl.c_str()},
               {"user.wrap8x.origin", "test"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string value =
        c.value == acl.c_str() ? acl : std::string(c.value);
    bool set = true;
    const bool in_place = written_as_shell_writes(
        file("out.8xp"), file("twin.8xp"), [&](const std::string& path) {
          ASSERT_EQ(chmod(path.c_str(), 0640), 0);
          set = set && setxattr(path.c_str(), c.name, value.data(),
                                value.size(), 0) == 0;
        });
    ASSERT_TRUE(set) << "this filesystem takes no " << c.name;
    EXPECT_TRUE(in_place);
    EXPECT_EQ(xattr_of(file("out.8xp"), c.name), value);
  }
  EXPECT_EQ(list_dir(dir_.path()), (Names{"out.8xp", "twin.8xp"}));
}

// A directory with a default ACL gives every new file in it an ACL. A file
// made there as `>` makes it has no more than a new one: it is replaced. One
// without that ACL (made before the directory had one) is written in place,
// and stays without, as under `>`.
TEST_F(OutputFileTest, WhatEveryNewFileOfTheDirectoryGetsIsNoReasonToWait) {
  const std::string acl = acl_xattr(1001, 7, 5, 7);
  ASSERT_TRUE(write_file(file("older.8xp"), OLD));
  ASSERT_TRUE(write_file(file("older_twin.8xp"), OLD));
  if (setxattr(dir_.path().c_str(), "system.posix_acl_default", acl.data(),
               acl.size(), 0) != 0) {
    GTEST_SKIP() << "this filesystem takes no default ACL";
  }
  const bool in_place = written_as_shell_writes(
      file("made.8xp"), file("made_twin.8xp"), [](const std::string& path) {
        ASSERT_TRUE(write_file(path, {}));  // through the shell's own open
      });
  EXPECT_FALSE(in_place);
  EXPECT_NE(xattr_of(file("made.8xp"), "system.posix_acl_access"), "(none)");

  const ino_t inode = stat_of(file("older.8xp")).st_ino;
  EXPECT_TRUE(write_whole(file("older.8xp"), NEW));
  EXPECT_TRUE(write_as_shell(file("older_twin.8xp"), NEW));
  EXPECT_EQ(file_state(file("older.8xp")), file_state(file("older_twin.8xp")));
  EXPECT_EQ(xattr_of(file("older.8xp"), "system.posix_acl_access"), "(none)");
  EXPECT_EQ(stat_of(file("older.8xp")).st_ino, inode);
  EXPECT_EQ(list_dir(dir_.path()).size(), 4U);
}
#endif  // __linux__

constexpr unsigned USER = 1001;
constexpr unsigned OTHER = 1002;

// A directory that USER may write to, for files of every owner.
class OtherUserTest : public OutputFileTest {
 protected:
  void SetUp() override {
    OutputFileTest::SetUp();
    ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  }

  // A file holding OLD, with this owner, group and mode.
  void make(const std::string& name, unsigned uid, unsigned gid, mode_t mode) {
    ASSERT_TRUE(write_file(file(name), OLD));
    ASSERT_EQ(chown(file(name).c_str(), uid, gid), 0);
    ASSERT_EQ(chmod(file(name).c_str(), mode), 0);
  }
};

TEST_F(OtherUserTest, AFileNobodyMayWriteIsRefused) {
  NEEDS_ROOT();
  make("own.8xp", USER, USER, 0444);
  make("others.8xp", OTHER, OTHER, 0444);
  make("others_private.8xp", OTHER, OTHER, 0600);
  for (const char* name : {"own.8xp", "others.8xp", "others_private.8xp"}) {
    SCOPED_TRACE(name);
    const struct stat before = stat_of(file(name));
    EXPECT_EQ(as_user(USER, [&] { return write_whole(file(name), NEW); }), 0);
    const struct stat after = stat_of(file(name));
    EXPECT_EQ(read_file(file(name)), OLD);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  EXPECT_EQ(list_dir(dir_.path()),
            (Names{"others.8xp", "others_private.8xp", "own.8xp"}));
}

TEST_F(OtherUserTest, AFileItMayWriteKeepsItsOwnerGroupAndMode) {
  NEEDS_ROOT();
  const struct {
    const char* name;
    unsigned uid;
    unsigned gid;
    mode_t mode;
  } cases[] = {
      {"others.8xp", OTHER, OTHER, 0666},
      // The user's own file, in a group the user is not in.
      {"own_other_group.8xp", USER, OTHER, 0664},
      {"own.8xp", USER, USER, 0620},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.name, c.uid, c.gid, c.mode);
    EXPECT_EQ(as_user(USER, [&] { return write_whole(file(c.name), NEW); }), 1);
    const struct stat st = stat_of(file(c.name));
    EXPECT_EQ(read_file(file(c.name)), NEW);
    EXPECT_EQ(st.st_uid, c.uid);
    EXPECT_EQ(st.st_gid, c.gid);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
  // Root may give any owner: its replacement keeps them all the same.
  make("as_root.8xp", OTHER, USER, 0640);
  EXPECT_TRUE(write_whole(file("as_root.8xp"), NEW));
  const struct stat st = stat_of(file("as_root.8xp"));
  EXPECT_EQ(st.st_uid, OTHER);
  EXPECT_EQ(st.st_gid, USER);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
  EXPECT_EQ(list_dir(dir_.path()).size(), 4U);
}

// Sets a file under /proc/sys (a sysctl) to `value` for the life of the
// object, where it can, and puts the old value back.
class Sysctl {
 public:
  Sysctl(const std::string& name, const std::string& value)
      : path_("/proc/sys/" + name) {
    std::ifstream in(path_);
    in >> old_;
    std::ofstream out(path_);
    set_ = static_cast<bool>(in) && static_cast<bool>(out << value << "\n"
                                                          << std::flush);
  }
  ~Sysctl() {
    if (set_) std::ofstream(path_) << old_ << "\n";
  }
  Sysctl(const Sysctl&) = delete;
  Sysctl& operator=(const Sysctl&) = delete;
  bool set() const { return set_; }

 private:
  std::string path_;
  std::string old_;
  bool set_ = false;
};

// Another user plants links in a sticky, world-writable directory (as /tmp
// is) to a file only root may write, and to nowhere in a directory only
// root may write. Root must follow them exactly as far as `>` would.
TEST_F(OtherUserTest,
       ALinkPlantedInASharedDirectoryIsFollowedOnlyAsFarAsTheSystemAllows) {
  NEEDS_ROOT();
  fs::create_directory(file("root_only"));
  ASSERT_EQ(chmod(file("root_only").c_str(), 0700), 0);
  make("root_only/secret", 0, 0, 0644);
  fs::create_directory(file("shared"));
  ASSERT_EQ(chmod(file("shared").c_str(), 01777), 0);
  fs::create_symlink(file("root_only/secret"), file("shared/out.8xp"));
  fs::create_symlink(file("root_only/created"), file("shared/dangling.8xp"));
  for (const char* link : {"shared/out.8xp", "shared/dangling.8xp"}) {
    ASSERT_EQ(lchown(file(link).c_str(), USER, USER), 0);
  }

  const Sysctl protection("fs/protected_symlinks", "1");
  // What `>` may do here: the system's own verdict on following the link.
  const int probe = open(file("shared/out.8xp").c_str(), O_WRONLY);
  const bool followed = probe >= 0;
  if (probe >= 0) close(probe);
  if (protection.set()) {
    EXPECT_FALSE(followed);
  }

  EXPECT_EQ(write_whole(file("shared/out.8xp"), NEW), followed);
  EXPECT_EQ(read_file(file("root_only/secret")), followed ? NEW : OLD);
  EXPECT_FALSE(write_whole(file("shared/dangling.8xp"), NEW));
  EXPECT_EQ(list_dir(file("root_only")), Names{"secret"});
  EXPECT_EQ(list_dir(file("shared")), (Names{"dangling.8xp", "out.8xp"}));
  if (!protection.set()) {
    std::cout << "fs.protected_symlinks could not be set: checked against "
                 "the system's verdict ("
              << (followed ? "follows" : "refuses") << ")\n";
  }
}

// A tmpfs of `kib` KiB mounted on `dir` for the life of the object.
class SmallDisk {
 public:
  SmallDisk(const std::string& dir, int kib) : dir_(dir) {
    const std::string options = "size=" + std::to_string(kib) + "k";
    mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// The directory admits no new file for the user, so the user's own file
// there is written in place; the disk has room for the old file but not the
// new one.
TEST_F(OtherUserTest, AFullDiskFailsAnInPlaceWriteBeforeAByteChanges) {
  NEEDS_ROOT();
  fs::create_directory(file("disk"));
  const SmallDisk disk(file("disk"), 64);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  ASSERT_EQ(chmod(file("disk").c_str(), 0755), 0);
  const Bytes old_bytes = counting_bytes(20 * 1024, 7);
  ASSERT_TRUE(write_file(file("disk/out.8xp"), old_bytes));
  ASSERT_EQ(chown(file("disk/out.8xp").c_str(), USER, USER), 0);
  // Fill the disk up, leaving less than the 4 KiB the new bytes need more.
  {
    std::ofstream filler(fs_path(file("disk/filler")), std::ios::binary);
    const std::string block(1024, 'x');
    while (filler.write(block.data(), std::streamsize{1024}) &&
           filler.flush()) {
    }
  }
  fs::resize_file(file("disk/filler"),
                  fs::file_size(file("disk/filler")) - 2 * 1024);
  const Bytes new_bytes = counting_bytes(24 * 1024, 9);
  EXPECT_EQ(
      as_user(USER,
              [&] { return write_whole(file("disk/out.8xp"), new_bytes); }),
      0);
  EXPECT_EQ(read_file(file("disk/out.8xp")), old_bytes);

  // With room enough the same write goes through, in place.
  fs::remove(file("disk/filler"));
  const ino_t inode = stat_of(file("disk/out.8xp")).st_ino;
  EXPECT_EQ(
      as_user(USER,
              [&] { return write_whole(file("disk/out.8xp"), new_bytes); }),
      1);
  EXPECT_EQ(read_file(file("disk/out.8xp")), new_bytes);
  EXPECT_EQ(stat_of(file("disk/out.8xp")).st_ino, inode);
  EXPECT_EQ(list_dir(file("disk")), Names{"out.8xp"});
}

// The file-size limit (`ulimit -f`) holds for every byte written, also
// over a file that is long already, where the reservation grows nothing:
// a write in place past it fails before a byte changes. The user's own file
// in a directory that admits no new file for the user is written in place.
TEST_F(OtherUserTest, AFileSizeLimitFailsAnInPlaceWriteBeforeAByteChanges) {
  NEEDS_ROOT();
  fs::create_directory(file("root_only"));
  ASSERT_EQ(chmod(file("root_only").c_str(), 0755), 0);
  const Bytes old_bytes = counting_bytes(64 * 1024, 7);
  ASSERT_TRUE(write_file(file("root_only/out.8xp"), old_bytes));
  ASSERT_EQ(chown(file("root_only/out.8xp").c_str(), USER, USER), 0);
  const Bytes new_bytes = counting_bytes(60 * 1024, 9);
  EXPECT_EQ(as_user(USER,
                    [&] {
                      signal(SIGXFSZ, SIG_IGN);
                      const struct rlimit limit = {8192, 8192};
                      return setrlimit(RLIMIT_FSIZE, &limit) == 0 &&
                             write_whole(file("root_only/out.8xp"), new_bytes);
                    }),
            0);
  EXPECT_EQ(read_file(file("root_only/out.8xp")), old_bytes);
  EXPECT_EQ(list_dir(file("root_only")), Names{"out.8xp"});
}

// What the system answers `>` as the user `uid`: 1 when it lets the open
// (a FIFO opened without waiting for its reader), 0 when it refuses it.
int shell_may_open(unsigned uid, const std::string& path) {
  return as_user(uid, [&] {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK, 0666);
    if (fd >= 0) close(fd);
    return fd >= 0 || errno == ENXIO;
  });
}

// Another user's file and FIFO in a sticky, world-writable directory (as
// /tmp is). With Debian's fs.protected_regular=2 and fs.protected_fifos=1,
// the system refuses `>` there to root and to a third user alike: a planted
// file must not take the output, nor a planted FIFO receive it.
TEST_F(OtherUserTest,
       AFileOrFifoPlantedInASharedDirectoryIsRefusedAsTheSystemRefusesIt) {
  NEEDS_ROOT();
  fs::create_directory(file("shared"));
  ASSERT_EQ(chmod(file("shared").c_str(), 01777), 0);
  ASSERT_EQ(mkfifo(file("shared/fifo").c_str(), 0666), 0);
  ASSERT_EQ(chown(file("shared/fifo").c_str(), OTHER, OTHER), 0);
  ASSERT_EQ(chmod(file("shared/fifo").c_str(), 0666), 0);
  // Made before the rules are on, which refuse root's own `>` here.
  make("shared/theirs.8xp", OTHER, OTHER, 0666);
  const Sysctl regular("fs/protected_regular", "2");
  const Sysctl fifos("fs/protected_fifos", "1");
  for (unsigned uid : {0U, USER}) {
    for (const char* name : {"shared/theirs.8xp", "shared/fifo"}) {
      SCOPED_TRACE(std::string(name) + " as " + std::to_string(uid));
      const bool fifo = std::string(name) == "shared/fifo";
      const int allowed = shell_may_open(uid, file(name));
      ASSERT_NE(allowed, -1);
      if (regular.set() && fifos.set()) {
        EXPECT_EQ(allowed, 0);
      }
      if (allowed == 1 && fifo) {
        std::cout << "the system lets `>` open the FIFO here: not written, "
                     "as nothing reads it\n";
        continue;
      }
      const struct stat before = stat_of(file(name));
      EXPECT_EQ(as_user(uid, [&] { return write_whole(file(name), NEW); }),
                allowed);
      const struct stat after = stat_of(file(name));
      if (allowed == 0) {
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, OTHER);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (!fifo) {
          EXPECT_EQ(read_file(file(name)), OLD);
        }
      } else {
        make(name, OTHER, OTHER, 0666);
      }
    }
  }
  EXPECT_EQ(list_dir(file("shared")), (Names{"fifo", "theirs.8xp"}));
  if (!regular.set() || !fifos.set()) {
    std::cout << "fs.protected_regular and fs.protected_fifos could not be "
                 "set: checked against the system's verdict\n";
  }
}

#if defined(__linux__)
// The capability set that lets a program open raw sockets, as the kernel
// stores it in security.capability (revision 2, effective).
std::string capability_xattr() {
  std::string value;
  for (uint32_t word : {0x02000001U, 1U << 13, 0U, 0U, 0U}) {
    for (int i = 0; i < 4; ++i) {
      value.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
    }
  }
  return value;
}

// A write through `>` strips from a file what may not outlive a change of
// its contents: security.capability always, and the set-user-ID and
// set-group-ID bits where the writer is not privileged. Such a file is
// written in place, so the system strips the same: each case is written
// once by wrap8x and once as `>` writes, as the same user, and the two
// compared.
TEST_F(OtherUserTest, ASetIdOrCapableFileEndsAsTheShellLeavesIt) {
  NEEDS_ROOT();
  const struct {
    unsigned uid;
    mode_t mode;
    bool capability;
  } cases[] = {
      {0, 04755, false},    {0, 02755, false},    {0, 0755, true},
      {USER, 04755, false}, {USER, 02755, false}, {USER, 02745, false},
      {USER, 06711, false}, {USER, 0755, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.uid) + " " + std::to_string(c.mode) +
                 (c.capability ? " with a capability" : ""));
    for (const char* name : {"ours.8xp", "twin.8xp"}) {
      make(name, c.uid, c.uid, c.mode);
      if (c.capability) {
        const std::string cap = capability_xattr();
        if (setxattr(file(name).c_str(), "security.capability", cap.data(),
                     cap.size(), 0) != 0) {
          GTEST_SKIP() << "this filesystem takes no file capability";
        }
      }
    }
    const ino_t inode = stat_of(file("ours.8xp")).st_ino;
    EXPECT_EQ(
        as_user(c.uid, [&] { return write_whole(file("ours.8xp"), NEW); }), 1);
    EXPECT_EQ(
        as_user(c.uid, [&] { return write_as_shell(file("twin.8xp"), NEW); }),
        1);
    EXPECT_EQ(read_file(file("ours.8xp")), NEW);
    EXPECT_EQ(file_state(file("ours.8xp")), file_state(file("twin.8xp")));
    EXPECT_EQ(stat_of(file("ours.8xp")).st_ino, inode);
  }
}

// Inode flags (as chattr sets them) added to a file or directory for the
// life of the object, and taken off again.
class InodeFlags {
 public:
  InodeFlags(const std::string& path, int flags) : path_(path), flags_(flags) {
    set_ = change(true);
  }
  ~InodeFlags() {
    if (set_) change(false);
  }
  InodeFlags(const InodeFlags&) = delete;
  InodeFlags& operator=(const InodeFlags&) = delete;
  bool set() const { return set_; }

  static int of(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    int flags = -1;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
    if (fd >= 0) close(fd);
    return flags;
  }

 private:
  bool change(bool on) const {
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    bool changed = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | flags_ : flags & ~flags_;
    changed = changed && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return changed && (of(path_) & flags_) == (on ? flags_ : 0);
  }

  std::string path_;
  int flags_;
  bool set_ = false;
};

// `chattr +d +A` (nodump, noatime) on the old file is more than a new file
// has: it is written in place, as `>` writes it. A file without the nodump
// that every new file of its directory gets is written in place too.
TEST_F(OutputFileTest, AFileWhoseFlagsANewOneLacksIsWrittenInPlace) {
  constexpr int FLAGS = FS_NODUMP_FL | FS_NOATIME_FL;
  ASSERT_TRUE(write_file(file("probe"), OLD));
  if (!InodeFlags(file("probe"), FLAGS).set()) {
    GTEST_SKIP() << "this filesystem takes no inode flags";
  }
  fs::remove(file("probe"));
  std::vector<std::unique_ptr<InodeFlags>> set;
  EXPECT_TRUE(written_as_shell_writes(
      file("out.8xp"), file("twin.8xp"), [&](const std::string& path) {
        set.push_back(std::make_unique<InodeFlags>(path, FLAGS));
        ASSERT_TRUE(set.back()->set());
      }));
  EXPECT_EQ(InodeFlags::of(file("out.8xp")) & FLAGS, FLAGS);

  fs::create_directory(file("nodump"));
  const std::string plain = file("nodump/plain.8xp");
  const std::string twin = file("nodump/twin.8xp");
  ASSERT_TRUE(write_file(plain, OLD));
  ASSERT_TRUE(write_file(twin, OLD));
  const InodeFlags inherited(file("nodump"), FS_NODUMP_FL);
  ASSERT_TRUE(inherited.set());
  const ino_t inode = stat_of(plain).st_ino;
  EXPECT_TRUE(write_whole(plain, NEW));
  EXPECT_TRUE(write_as_shell(twin, NEW));
  EXPECT_EQ(file_state(plain), file_state(twin));
  EXPECT_EQ(InodeFlags::of(plain) & FLAGS, 0);
  EXPECT_EQ(stat_of(plain).st_ino, inode);
  EXPECT_EQ(list_dir(file("nodump")), (Names{"plain.8xp", "twin.8xp"}));
}

// An append-only directory (chattr +a) lets names be added but never
// renamed or removed: a replacement there would leave its temporary name for
// good. The old file is written in place instead, and a new one is made in
// one step, with nothing else left behind.
TEST_F(OutputFileTest, AnAppendOnlyDirectoryKeepsNothingButItsFiles) {
  fs::create_directory(file("log"));
  ASSERT_TRUE(write_file(file("log/out.8xp"), OLD));
  const ino_t inode = stat_of(file("log/out.8xp")).st_ino;
  const InodeFlags append_only(file("log"), FS_APPEND_FL);
  if (!append_only.set()) {
    GTEST_SKIP() << "needs a filesystem with append-only directories, and "
                    "root (CAP_LINUX_IMMUTABLE)";
  }
  EXPECT_TRUE(write_whole(file("log/out.8xp"), NEW));
  EXPECT_TRUE(write_whole(file("log/new.8xp"), NEW));
  EXPECT_EQ(read_file(file("log/out.8xp")), NEW);
  EXPECT_EQ(read_file(file("log/new.8xp")), NEW);
  EXPECT_EQ(stat_of(file("log/out.8xp")).st_ino, inode);
  EXPECT_EQ(list_dir(file("log")), (Names{"new.8xp", "out.8xp"}));
}
#endif  // __linux__

// Where the temporary file must have a name, every signal that would end
// the process takes the name with it, and still ends the process.
TEST_F(OutputFileTest,
       EverySignalThatEndsTheProcessRemovesANamedTemporaryFile) {
  for (int signal_number : ending_signals()) {
    SCOPED_TRACE(strsignal(signal_number));
    const pid_t child = fork();
    if (child == 0) {
      const struct rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      // The default action, which a sanitizer may have taken over.
      signal(signal_number, SIG_DFL);
      output_file_sys::Place place;
      output_file_sys::Temp temp;
      if (output_file_sys::open_place(dir_.file("out.8xp"), &place) ||
          output_file_sys::create_named(place, ".wrap8x-test.tmp", nullptr,
                                        &temp) ||
          list_dir(dir_.path()).size() != 1) {
        _exit(2);
      }
      raise(signal_number);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << "status " << status;
    EXPECT_EQ(list_dir(dir_.path()), Names{});
  }
}

#endif  // _WIN32

}  // namespace
