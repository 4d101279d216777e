// End-to-end tests of the output file: where and how the built program writes
// it, judged by what it leaves (bytes, inode, owner, mode, attributes,
// leftovers), compared where it matters with what `cat new > file` leaves
// under the same conditions. The system's failures are made by strace,
// mounts (a full or read-only disk, FUSE filesystems) and other users.
#ifndef _WIN32
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/syscall.h>
#include <sys/xattr.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"
#include "variable_file_test_util.h"
#include "wrap8x_test_fixture.h"

namespace {

// The file size limit (in 1 KiB blocks) makes write(2) fail with EFBIG part
// way through, as a full disk would. SIGXFSZ keeps the default action that
// it has in a shell, which would end wrap8x without a word if it let it.
const char FILE_SIZE_LIMIT[] = "ulimit -f 8;";

TEST_F(Wrap8xTest, AFailedWriteLeavesEveryFileAsItWas) {
  POSIX_ONLY("sh's ulimit -f");
  const Bytes big = counting_bytes(65000);
  const Bytes old = {'o', 'l', 'd'};
  const struct {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> args;
  } cases[] = {
      {"an existing output",
       [&] { put("big.bin", big), put("out.8xp", old); },
       {"A", "-if", "big.bin", "-of", "out.8xp"}},
      {"the input's own path",
       [&] { put("x", big); },
       {"A", "-if", "x", "-of", "x"}},
      {"a symbolic link",
       [&] {
         put("big.bin", big);
         std::filesystem::create_directory(file("sub"));
         put("sub/target.8xp", old);
         std::filesystem::create_symlink("sub/target.8xp", file("link.8xp"));
       },
       {"A", "-if", "big.bin", "-of", "link.8xp"}},
      {"a hard link to the input",
       [&] {
         put("in.bin", big);
         std::filesystem::create_hard_link(file("in.bin"), file("copy.8xp"));
       },
       {"A", "-if", "in.bin", "-of", "copy.8xp"}},
      // Written in place, over bytes that need no more room.
      {"a file with a second name, longer than the new one",
       [&] {
         put("big.bin", big);
         put("out.8xp", Bytes(66000, 'o'));
         std::filesystem::create_hard_link(file("out.8xp"), file("link.8xp"));
       },
       {"A", "-if", "big.bin", "-of", "out.8xp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    c.make();
    const auto before = snapshot();
    const Wrap8xRun r = wrap8x(c.args, NO_INPUT, ">.stdout", FILE_SIZE_LIMIT);
    expect_failure(r, CANT_WRITE, before);  // no temporary file either
  }
}

// Through a symbolic link, the file it leads to is replaced in its own
// directory, and the link stays a link.
TEST_F(Wrap8xTest, ReplacesTheFileALinkLeadsToAndKeepsItsMode) {
  POSIX_ONLY("symbolic links made without privileges, and POSIX modes");
  put("in.bin", {1, 2});
  std::filesystem::create_directory(file("sub"));
  put("sub/real.8xp", {'o', 'l', 'd'});
  std::filesystem::permissions(file("sub/real.8xp"),
                               std::filesystem::perms(0640));
  std::filesystem::create_symlink("sub/real.8xp", file("link.8xp"));
  const Wrap8xRun r = wrap8x({"A", "-if", "in.bin", "-of", "link.8xp"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(file("link.8xp")));
  EXPECT_EQ(read_file(file("sub/real.8xp")), encoded("A", {1, 2}));
  EXPECT_EQ(std::filesystem::status(file("sub/real.8xp")).permissions(),
            std::filesystem::perms(0640));
  EXPECT_EQ(list_dir(file("sub")), std::vector<std::string>{"real.8xp"});
}

TEST_F(Wrap8xTest, ConcurrentWritersEachLeaveOneWholeFile) {
  POSIX_ONLY("sh's background jobs and ulimit -f");
  put("a.bin", counting_bytes(MAX_PAYLOAD, 1));
  put("b.bin", counting_bytes(MAX_PAYLOAD, 2));
  const Bytes a = encoded("A", counting_bytes(MAX_PAYLOAD, 1));
  const Bytes b = encoded("B", counting_bytes(MAX_PAYLOAD, 2));
  const std::vector<std::string> inputs = {"a.bin", "b.bin"};
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(shell("\"$V\" A -if a.bin -of out.8xp >/dev/null & a=$!;"
                    "\"$V\" B -if b.bin -of out.8xp >/dev/null & b=$!;"
                    "wait $a && wait $b"),
              0);
    const Bytes out = read_file(file("out.8xp"));
    EXPECT_TRUE(out == a || out == b);
  }
  // A run that fails beside one that succeeds removes only its own file.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    put("out.8xp", {'o', 'l', 'd'});
    ASSERT_EQ(shell(std::string("(") + FILE_SIZE_LIMIT +
                    " exec \"$V\" B -if b.bin -of out.8xp 2>/dev/null) & b=$!;"
                    "\"$V\" A -if a.bin -of out.8xp >/dev/null & a=$!;"
                    "wait $a && ! wait $b"),
              0);
    EXPECT_EQ(read_file(file("out.8xp")), a);
  }
  EXPECT_EQ(list_dir(dir_.path()),
            (std::vector<std::string>{"a.bin", "b.bin", "out.8xp"}));
}

// Standard output under another name is written through standard output
// itself when it is a pipe, and as the file it is otherwise: cmd's `>` holds
// the file open without sharing writes, so a second open of the path would
// fail there, and `>>` or `1<>` must not leave old bytes around the new
// ones.
TEST_F(Wrap8xTest, StandardOutputByAnyNameCarriesOnlyTheFile) {
  put("A.bin", {1, 2, 3});
  const Bytes expected = encoded("A", {1, 2, 3});
  const std::string to_out = wrap8x_command({"A", "-of", "out.8xp"});
  std::vector<std::string> commands = {to_out + " >out.8xp 2>.stderr",
                                       to_out + " >>out.8xp 2>.stderr"};
  if (!ON_WINDOWS) {
    commands.push_back(to_out + " 1<>out.8xp 2>.stderr");
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
      commands.push_back(wrap8x_command({"A", "-of", name}) +
                         " >out.8xp 2>.stderr");
      commands.push_back(wrap8x_command({"A", "-of", name}) +
                         " >>out.8xp 2>.stderr");
    }
    commands.push_back(wrap8x_command({"A", "-of", "/dev/stdout"}) +
                       " 2>.stderr | cat >out.8xp");
  }
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    // Longer than the new file, and a variable file itself.
    put("out.8xp", encoded("OLD", counting_bytes(500)));
    ASSERT_EQ(shell(command), 0);
    EXPECT_EQ(take(".stderr"), SUCCEEDED);
    EXPECT_EQ(take("out.8xp"), std::string(expected.begin(), expected.end()));
  }
}

// A descriptor's path (/dev/fd/N, /proc/self/fd/N) leads to what the
// descriptor holds: a pipe, or a file whose name is already gone. Both are
// written in place, and nothing is created under the link's text.
TEST_F(Wrap8xTest, DescriptorPathsReachWhatTheDescriptorHolds) {
  POSIX_ONLY("/dev/fd and bash's process substitution");
  put("A.bin", {1, 2, 3});
  const Bytes expected = encoded("A", {1, 2, 3});
  const struct {
    const char* what;
    std::string script;
  } cases[] = {
      {"a process substitution",
       "bash -c '\"$1\" A -of >(cat >out.8xp) >.stdout 2>.stderr; s=$?;"
       " wait $!; exit $s' bash \"$V\""},
      {"standard error, a pipe",
       "\"$V\" A -of /dev/stderr 2>&1 >.stdout | cat >out.8xp; : >.stderr"},
      {"a deleted file through /dev/fd/3",
       "exec 3<>victim.8xp; rm victim.8xp;"
       " \"$V\" A -of /dev/fd/3 >.stdout 2>.stderr && cat /dev/fd/3 >out.8xp"},
      {"a deleted file through /proc/self/fd/3",
       "exec 3<>victim.8xp; rm victim.8xp;"
       " \"$V\" A -of /proc/self/fd/3 >.stdout 2>.stderr &&"
       " cat /dev/fd/3 >out.8xp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(shell(c.script), 0) << read_text(file(".stderr"));
    EXPECT_EQ(take(".stdout"), SUCCEEDED);
    EXPECT_EQ(take(".stderr"), "");
    EXPECT_EQ(take("out.8xp"), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(list_dir(dir_.path()), std::vector<std::string>{"A.bin"});
  }
}

#ifndef _WIN32
// As another user, wrap8x writes only what that user's `>` could write.
TEST_F(Wrap8xTest, AnotherUsersRunWritesOnlyWhatThatUserMay) {
  NEEDS_ROOT();
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);
  put("A.bin", {1, 2, 3});
  put("readonly.8xp", {'o', 'l', 'd'});
  put("theirs.8xp", {'o', 'l', 'd'});
  ASSERT_EQ(shell("chown 1001:1001 readonly.8xp && chmod 444 readonly.8xp &&"
                  " chown 1002:1002 theirs.8xp && chmod 666 theirs.8xp"),
            0);
  // A copy that the other user can reach: the build tree may lie in a
  // folder that only its owner may enter (a package build's, say).
  std::filesystem::copy_file(wrap8x_path(), file(".wrap8x"));
  // What the run printed stays in two files, read once the child is done.
  const auto as_1001 = [this](const char* output) {
    Wrap8xRun r;
    r.status = as_user(1001, [&] {
      return shell("./.wrap8x A -of " + quote(output) + " >.stdout 2>.stderr");
    });
    r.out = take(".stdout");
    r.err = take(".stderr");
    return r;
  };
  const auto before = snapshot();
  expect_failure(as_1001("readonly.8xp"), CANT_WRITE, before);
  const Wrap8xRun theirs = as_1001("theirs.8xp");
  EXPECT_EQ(theirs.status, 0);
  EXPECT_EQ(theirs.out, SUCCEEDED);
  EXPECT_EQ(theirs.err, "");
  EXPECT_EQ(read_file(file("theirs.8xp")), encoded("A", {1, 2, 3}));
  EXPECT_EQ(shell("[ \"$(stat -c %u:%g:%a theirs.8xp)\" = 1002:1002:666 ]"), 0);
}
#endif  // _WIN32

// strace, and LeakSanitizer switched off under it, where it cannot work.
const char STRACE[] =
    "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace";

// A sanitizer's runtime reads its options, and does its leak check, through
// /proc, so where /proc is hidden it cannot be told to stand aside: it ends
// a run that ends normally with its own error, and takes the signals of a
// fault over.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

#define NEEDS_STRACE()                                 \
  POSIX_ONLY("strace");                                \
  if (shell("command -v strace >/dev/null 2>&1") != 0) \
  GTEST_SKIP() << "needs strace"

// A file that another writer makes just after wrap8x found none under the
// name (its look at the name made to miss) is replaced like any other.
TEST_F(Wrap8xTest, AFileMadeMeanwhileUnderTheNewFilesNameIsReplaced) {
  NEEDS_STRACE();
  put("A.bin", {1, 2, 3});
  put("out.8xp", {'o', 'l', 'd'});
  // The last look at the name before wrap8x opens it, and how many calls of
  // its kind come before it (strace counts each kind apart).
  ASSERT_EQ(shell(std::string(STRACE) +
                  " -o .trace -P out.8xp -e trace=%fstat,%stat,%lstat,open,"
                  "openat \"$V\" A -of out.8xp >/dev/null"),
            0);
  const std::string trace = take(".trace");
  std::vector<std::string> calls;
  for (size_t at = 0; at < trace.size() && trace.compare(at, 4, "open") != 0;
       at = trace.find('\n', at) + 1) {
    calls.push_back(trace.substr(at, trace.find('(', at) - at));
  }
  ASSERT_FALSE(calls.empty()) << trace;
  const std::string look = calls.back();
  const auto count = std::count(calls.begin(), calls.end(), look);
  put("out.8xp", {'o', 'l', 'd'});
  EXPECT_EQ(shell(std::string(STRACE) + " -o /dev/null -P out.8xp -e trace=" +
                  look + " -e inject=" + look +
                  ":error=ENOENT:when=" + std::to_string(count) +
                  " \"$V\" A -of out.8xp >.stdout 2>/dev/null"),
            0);
  EXPECT_EQ(take(".stdout"), SUCCEEDED);
  EXPECT_EQ(read_file(file("out.8xp")), encoded("A", {1, 2, 3}));
  EXPECT_EQ(list_dir(dir_.path()),
            (std::vector<std::string>{"A.bin", "out.8xp"}));
}

#if defined(__linux__)
// What strace, the mount namespaces and the attributes below need: Linux.

// Runs in which strace makes one system call fail, each judged by what it
// leaves: a plain file "old" replaced by the image of `payload_`.
class InjectionTest : public Wrap8xTest {
 protected:
  enum Expected { IN_PLACE, REPLACED, FAILS };
  struct Injection {
    const char* step;    // a system call
    const char* needle;  // in its line of the trace, to tell which call
    const char* reason;
    Expected outcome;
    const char* also = "";  // another injection, to reach the step
  };
  static constexpr char REFUSED[] = " -e inject=/^rename:error=EPERM";

  void expect_outcomes(const std::vector<Injection>& cases) {
    put("A.bin", payload_);
    for (const Injection& c : cases) {
      SCOPED_TRACE(std::string(c.step) + " " + c.needle + " " + c.reason +
                   c.also);
      make_old();
      const int ordinal = ordinal_of(c.step, c.needle, c.also);
      ASSERT_GT(ordinal, 0) << "no such call in the run";
      make_old();
      const ino_t inode = inode_of(file("out.8xp"));
      const auto before = snapshot();
      const int status =
          shell("umask 022; " + std::string(STRACE) + " -o /dev/null" +
                " -e inject=" + c.step + ":error=" + c.reason +
                ":when=" + std::to_string(ordinal) + c.also + " " + COMMAND +
                " >.stdout 2>.stderr");
      const std::string out = take(".stdout");
      const std::string err = take(".stderr");
      if (c.outcome == FAILS) {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err, CANT_WRITE);
        EXPECT_EQ(snapshot(), before);
      } else {
        EXPECT_EQ(status, 0) << err;
        EXPECT_EQ(out, SUCCEEDED);
        EXPECT_EQ(read_file(file("out.8xp")), encoded("A", payload_));
        EXPECT_EQ(list_dir(dir_.path()),
                  (std::vector<std::string>{"A.bin", "out.8xp"}));
      }
      EXPECT_EQ(inode_of(file("out.8xp")) == inode, c.outcome != REPLACED);
    }
  }

 private:
  static constexpr char COMMAND[] = "\"$V\" A -of out.8xp";

  // So that the new file's mode must be set: the umask takes from it.
  void make_old() {
    put("out.8xp", {'o', 'l', 'd'});
    ASSERT_EQ(chmod(file("out.8xp").c_str(), 0666), 0);
  }

  // The ordinal among the run's calls to `syscall` of the first one whose
  // line in strace's trace holds `needle`: where to inject into that very
  // call, found from the run itself rather than known in advance.
  int ordinal_of(const std::string& syscall, const std::string& needle,
                 const char* also) {
    // strace injects only into calls that it traces.
    if (shell("umask 022; " + std::string(STRACE) +
              " -o .calls -e trace=" + syscall + ",/^rename" + also + " " +
              COMMAND + " >/dev/null 2>&1") != 0) {
      return 0;
    }
    std::istringstream trace(take(".calls"));
    int ordinal = 0;
    for (std::string line; std::getline(trace, line);) {
      if (line.compare(0, syscall.size() + 1, syscall + "(") != 0) continue;
      ++ordinal;
      if (line.find(needle) != std::string::npos) return ordinal;
    }
    return 0;
  }

  const Bytes payload_ = counting_bytes(1000);
};

// The system's reason for each step of a replacement, injected by strace:
// an I/O error changes nothing and fails; any other reason writes the old
// file in place, as `>` would. So does a reason for a step of the write in
// place itself, where it can go on (no reservation, no lock, no map of the
// blocks); where it cannot, the run fails before a byte changes.
TEST_F(InjectionTest, AnIoErrorChangesNothingAndAnyOtherReasonWritesInPlace) {
  NEEDS_STRACE();
  expect_outcomes({
      {"statx", "", "EIO", FAILS},
      {"statx", "", "EPERM", IN_PLACE},
      {"openat", "O_TMPFILE", "EIO", FAILS},
      {"openat", "O_TMPFILE", "ENOSPC", IN_PLACE},
      {"openat", "O_TMPFILE", "EDQUOT", IN_PLACE},
      {"openat", "O_TMPFILE", "EROFS", IN_PLACE},
      {"openat", "O_TMPFILE", "EACCES", IN_PLACE},
      {"fchmod", "", "EIO", FAILS},
      {"fchmod", "", "EPERM", IN_PLACE},
      {"fchmod", "", "ENOSYS", IN_PLACE},
      {"flistxattr", "", "EIO", FAILS},
      {"flistxattr", "", "EOPNOTSUPP", IN_PLACE},
      {"ioctl", "FS_IOC_GETFLAGS", "EIO", FAILS},
      {"ioctl", "FS_IOC_GETFLAGS", "ENOTTY", IN_PLACE},
      {"write", "TI83F", "EIO", FAILS},
      {"write", "TI83F", "ENOSPC", IN_PLACE},
      // The flush comes before the rename: the old file is still there.
      {"fdatasync", "", "EIO", FAILS},
      {"fdatasync", "", "ENOSPC", IN_PLACE},
      {"linkat", "", "EIO", FAILS},
      {"linkat", "", "EPERM", IN_PLACE},
      {"renameat", "", "EIO", FAILS},
      {"renameat", "", "ENOSPC", IN_PLACE},
      {"renameat", "", "EDQUOT", IN_PLACE},
      {"renameat", "", "EROFS", IN_PLACE},
      {"renameat", "", "EBUSY", IN_PLACE},
      {"renameat", "", "EXDEV", IN_PLACE},
      {"fallocate", "", "ENOSPC", FAILS, REFUSED},
      {"fallocate", "", "EFBIG", FAILS, REFUSED},
      {"fallocate", "", "EIO", FAILS, REFUSED},
      {"fallocate", "", "EOPNOTSUPP", IN_PLACE, REFUSED},
      {"pwrite64", "", "EIO", FAILS, REFUSED},
      // A filesystem that keeps no locks, or tells nothing of shared blocks.
      {"fcntl", "F_OFD_SETLKW", "ENOLCK", IN_PLACE, REFUSED},
      {"ioctl", "FS_IOC_FIEMAP", "EOPNOTSUPP", IN_PLACE, REFUSED},
      {"ioctl", "FS_IOC_FIEMAP", "EIO", FAILS, REFUSED},
      {"fstatfs", "", "EIO", FAILS, REFUSED},
  });
}

// The same for the extended flags' answer (FS_IOC_FSGETXATTR), which
// qemu-user passes on to no system call. Its own answer, ENOSYS, which no
// kernel gives an ioctl, leaves the chattr flags alone to compare.
TEST_F(InjectionTest, AnExtendedFlagsAnswerThatCannotBeReadWritesInPlace) {
  NEEDS_STRACE();
  expect_outcomes({{"ioctl", "FS_IOC_FSGETXATTR", "EIO", FAILS},
                   {"ioctl", "FS_IOC_FSGETXATTR", "ENOTTY", IN_PLACE},
                   {"ioctl", "FS_IOC_FSGETXATTR", "ENOSYS", REPLACED}});
}

// A signal at any step of a write in place (of a file with a second name,
// which is written in place) waits until the file is whole: the new bytes,
// not a new head over an old tail nor the old bytes with zeros after them.
// The run then ends by that signal.
TEST_F(Wrap8xTest, ASignalDuringAWriteInPlaceWaitsUntilTheFileIsWhole) {
  NEEDS_STRACE();
  const Bytes payload = counting_bytes(1000);
  const Bytes image = encoded("A", payload);
  const Bytes short_old = {'o', 'l', 'd'};
  const Bytes long_old = Bytes(4000, 'o');
  put("A.bin", payload);
  const struct {
    const char* step;
    int signal_number;
    const Bytes& old;
  } cases[] = {
      {"fallocate", SIGINT, short_old}, {"pwrite64", SIGTERM, long_old},
      {"pwrite64", SIGINT, short_old},  {"ftruncate", SIGTERM, long_old},
      {"fdatasync", SIGHUP, long_old},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " " + strsignal(c.signal_number));
    std::filesystem::remove(file("other.8xp"));
    put("out.8xp", c.old);
    std::filesystem::create_hard_link(file("out.8xp"), file("other.8xp"));
    const std::string command = std::string(STRACE) +
                                " -o /dev/null -e inject=" + c.step +
                                ":signal=" + std::to_string(c.signal_number) +
                                " \"$V\" A -of out.8xp >/dev/null 2>&1";
    EXPECT_EQ(shell(command), 128 + c.signal_number);
    EXPECT_EQ(read_file(file("out.8xp")), image);
    EXPECT_EQ(read_file(file("other.8xp")), image);
    EXPECT_EQ(list_dir(dir_.path()),
              (std::vector<std::string>{"A.bin", "other.8xp", "out.8xp"}));
  }
}

// `script` run with /proc hidden in a mount namespace of its own (as root),
// where the system gives no nameless files: wrap8x then falls back to a named
// temporary file.
std::string without_proc(const std::string& script) {
  return "V=\"$V\" exec unshare -m --propagation private sh -c " +
         quote("mount -t tmpfs none /proc && " + script);
}

// A run that a signal ends between writing the new file and renaming it (at
// its flush) leaves the old file and nothing else: with a nameless
// temporary file whatever the signal, SIGKILL too; where the system gives no
// nameless files, the named one goes with every signal that ends the
// process and can be caught.
TEST_F(Wrap8xTest, AKilledRunLeavesTheOldFileAndNothingElse) {
  NEEDS_STRACE();
  const bool hide_proc = shell(without_proc("true") + " 2>/dev/null") == 0;
  if (!hide_proc) {
    std::cout << "no mount namespace here: the named temporary file left "
                 "out\n";
  }
  struct Case {
    int signal_number;
    bool named;
  };
  std::vector<Case> cases = {
      {SIGKILL, false}, {SIGTERM, false}, {SIGQUIT, false}, {SIGRTMIN, false}};
  for (int s : ending_signals()) {
    // wrap8x ignores them, so that they are write errors.
    if (s == SIGPIPE || s == SIGXFSZ) continue;
    const bool fault =
        s == SIGSEGV || s == SIGBUS || s == SIGFPE || s == SIGILL;
    if (hide_proc && !(fault && SANITIZED)) cases.push_back({s, true});
  }
  if (SANITIZED) {
    std::cout << "sanitized: SIGSEGV, SIGBUS, SIGFPE and SIGILL with a named "
                 "temporary file left out\n";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal_number)) +
                 (c.named ? ", named" : ""));
    clear();
    put("A.bin", counting_bytes(MAX_PAYLOAD));
    put("out.8xp", {'o', 'l', 'd'});
    const auto before = snapshot();
    std::string script =
        "ulimit -c 0; " + std::string(STRACE) +
        " -o /dev/null -e trace=fdatasync -e inject=fdatasync:signal=" +
        std::to_string(c.signal_number) +
        " \"$V\" A -of out.8xp >/dev/null 2>&1";
    if (c.named) script = without_proc(script);
    EXPECT_EQ(shell(script), 128 + c.signal_number);
    EXPECT_EQ(snapshot(), before);
  }
}

// The status line leaves in one write(2), its newline with it, on standard
// output and on standard error alike: the lines of runs that share a log or
// a pipe (make -j, xargs -P) then never run together.
TEST_F(Wrap8xTest, TheStatusLineIsWrittenInOnePiece) {
  NEEDS_STRACE();
  put("A.bin", {1, 2, 3});
  const struct {
    const char* args;
    int stream;
    const std::string& line;
  } cases[] = {{"A -of out.8xp", 1, SUCCEEDED},
               {"A -of .", 2, SUCCEEDED},
               {"A -of no/such/dir/out.8xp", 2, CANT_WRITE},
               {"-bogus", 2, BAD_PARAMETERS}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    shell(std::string(STRACE) + " -o .trace -e trace=write,writev -s 99 " +
          "\"$V\" " + c.args + " >/dev/null 2>&1");
    std::istringstream trace(take(".trace"));
    std::vector<std::string> writes;
    const std::string call = "(" + std::to_string(c.stream) + ", ";
    for (std::string line; std::getline(trace, line);) {
      if (line.find(call) != std::string::npos) writes.push_back(line);
    }
    const std::string text = c.line.substr(0, c.line.size() - 1) + "\\n\"";
    ASSERT_EQ(writes.size(), 1U) << ::testing::PrintToString(writes);
    EXPECT_NE(writes[0].find(text), std::string::npos) << writes[0];
  }
}

// Two runs that write one file in place at the same time (a file with a
// second name) take turns: the second waits for the lock that the first
// holds while it writes. strace holds the first before it writes a byte,
// once it has made room for its bytes, while the second runs; the second's
// longer file then ends whole, not mixed with the first's bytes over its
// head.
TEST_F(Wrap8xTest, TwoRunsWritingOneFileInPlaceTakeTurns) {
  NEEDS_STRACE();
  put("a.bin", counting_bytes(100, 1));
  put("b.bin", counting_bytes(MAX_PAYLOAD, 2));
  const Bytes a = encoded("A", counting_bytes(100, 1));
  const Bytes b = encoded("B", counting_bytes(MAX_PAYLOAD, 2));
  put("out.8xp", {'o', 'l', 'd'});
  std::filesystem::create_hard_link(file("out.8xp"), file("other.8xp"));
  const pid_t first = fork();
  if (first == 0) {
    _exit(shell(std::string(STRACE) +
                " -o /dev/null -e trace=pwrite64"
                " -e inject=pwrite64:delay_enter=2000000"
                " \"$V\" A -if a.bin -of out.8xp >.first 2>&1") &
          0xFF);
  }
  ASSERT_GT(first, 0);
  // Its reservation gives the file its new size.
  std::error_code error;
  for (int i = 0; i < 2000 && std::filesystem::file_size(file("out.8xp"),
                                                         error) != a.size();
       ++i) {
    usleep(10000);
  }
  const bool held =
      std::filesystem::file_size(file("out.8xp"), error) == a.size();
  const Wrap8xRun second = wrap8x({"B", "-if", "b.bin", "-of", "out.8xp"});
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  ASSERT_TRUE(held) << "the first run was not seen making room";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(take(".first"), SUCCEEDED);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, SUCCEEDED);
  EXPECT_EQ(digest(read_file(file("out.8xp"))), digest(b));
  EXPECT_EQ(digest(read_file(file("other.8xp"))), digest(b));
  EXPECT_EQ(
      list_dir(dir_.path()),
      (std::vector<std::string>{"a.bin", "b.bin", "other.8xp", "out.8xp"}));
}

// In the named fallback, a new file is made as `>` makes it, a directory's
// default ACL and all, and a file made there as `>` makes it is replaced:
// both end as what `cat new > file` leaves.
TEST_F(Wrap8xTest, TheNamedFallbackGivesWhatTheShellGives) {
  NEEDS_STRACE();
  if (SANITIZED) GTEST_SKIP() << "a sanitizer's runtime needs /proc";
  if (shell(without_proc("true") + " 2>/dev/null") != 0) {
    GTEST_SKIP() << "needs a mount namespace of its own, to hide /proc";
  }
  put("A.bin", {1, 2, 3});
  std::filesystem::create_directory(file("team"));
  const std::string acl = acl_xattr(1001, 7, 5, 7);
  if (setxattr(file("team").c_str(), "system.posix_acl_default", acl.data(),
               acl.size(), 0) != 0) {
    GTEST_SKIP() << "this filesystem takes no default ACL";
  }
  ASSERT_EQ(shell(without_proc("umask 077; \"$V\" A -of team/new.8xp >/dev/null"
                               " && cat team/new.8xp >team/new_twin.8xp")),
            0);
  EXPECT_EQ(read_file(file("team/new.8xp")), encoded("A", {1, 2, 3}));
  EXPECT_EQ(file_state(file("team/new.8xp")),
            file_state(file("team/new_twin.8xp")));

  ASSERT_EQ(shell("umask 077; echo old >team/out.8xp; echo old >team/twin.8xp"),
            0);
  const ino_t inode = inode_of(file("team/out.8xp"));
  ASSERT_EQ(shell(without_proc("\"$V\" A -of team/out.8xp >/dev/null"
                               " && cat team/new.8xp >team/twin.8xp")),
            0);
  EXPECT_EQ(file_state(file("team/out.8xp")),
            file_state(file("team/twin.8xp")));
  EXPECT_NE(inode_of(file("team/out.8xp")), inode);
  EXPECT_EQ(list_dir(file("team")),
            (std::vector<std::string>{"new.8xp", "new_twin.8xp", "out.8xp",
                                      "twin.8xp"}));
}

// A scratch directory with filesystems mounted in it, unmounted when the
// test ends: FUSE filesystems from Debian's packages, a tmpfs, bind mounts.
class FilesystemTest : public Wrap8xTest {
 protected:
  void SetUp() override {
    Wrap8xTest::SetUp();
    put("A.bin", {1, 2, 3});
    ASSERT_EQ(shell("\"$V\" A -of new.8xp >/dev/null"), 0);
  }
  void TearDown() override {
    for (auto at = cleanups_.rbegin(); at != cleanups_.rend(); ++at) {
      shell(*at + " >/dev/null 2>&1");
    }
  }

  // Whether `command` (a shell command line) worked; `cleanup` runs when the
  // test ends either way.
  bool set_up(const std::string& command, const std::string& cleanup) {
    cleanups_.push_back(cleanup);
    return shell(command + " 2>.setup") == 0;
  }
  bool mount(const std::string& command, const std::string& mount_point) {
    if (!std::filesystem::exists(file(mount_point))) {
      std::filesystem::create_directories(file(mount_point));
    }
    return set_up(command, "umount -l " + quote(mount_point));
  }
  // A filesystem that `mkfs` (a command line, the image's path put last)
  // makes in an image of `size` (as truncate takes it), on a loop device
  // whose path is then in .device; false where the system gives none.
  bool make_image(const std::string& mkfs, const std::string& size) {
    EXPECT_EQ(shell("truncate -s " + size + " disk.img && " + mkfs +
                    " disk.img >/dev/null"),
              0);
    return set_up("losetup -f --show disk.img >.device",
                  "losetup -d \"$(cat .device)\"");
  }
  // Fills the filesystem mounted at `mount_point` but for 32 KiB.
  bool fill(const std::string& mount_point) {
    const std::string at = quote(mount_point);
    return shell("rm -f " + at + "/filler && dd if=/dev/zero of=" + at +
                 "/filler bs=4k 2>/dev/null; sync -f " + at +
                 " && truncate -s -32K " + at + "/filler && sync -f " + at) ==
           0;
  }

  // Writes `out` (in the scratch directory) with wrap8x and `twin` as
  // `cat new > twin` does; wrap8x's exit status.
  int write_both(const std::string& out, const std::string& twin) {
    const int status =
        shell("\"$V\" A -of " + quote(out) + " >/dev/null 2>.stderr");
    EXPECT_EQ(shell("cat new.8xp >" + quote(twin)), 0);
    return status;
  }

  // Two files holding "old" under `directory`, made alike by `prepare`.
  void make_twins(const std::string& directory, const std::string& prepare) {
    ASSERT_EQ(shell("cd " + quote(directory) +
                    " && for f in out.8xp twin.8xp; do echo old >$f && " +
                    prepare + "; done"),
              0);
  }

  // A new file and an old one, each written by wrap8x and by `cat >`, on
  // the filesystem mounted at `mount_point`: they end alike.
  void expect_files_as_the_shell_writes_them(const std::string& mount_point) {
    const std::string at = mount_point + "/";
    EXPECT_EQ(write_both(at + "new.8xp", at + "new_twin.8xp"), 0)
        << read_text(file(".stderr"));
    EXPECT_EQ(read_file(file(at + "new.8xp")), read_file(file("new.8xp")));
    EXPECT_EQ(file_state(file(at + "new.8xp")),
              file_state(file(at + "new_twin.8xp")));
    make_twins(file(mount_point), "true");
    EXPECT_EQ(write_both(at + "out.8xp", at + "twin.8xp"), 0)
        << read_text(file(".stderr"));
    EXPECT_EQ(read_file(file(at + "out.8xp")), read_file(file("new.8xp")));
    EXPECT_EQ(file_state(file(at + "out.8xp")),
              file_state(file(at + "twin.8xp")));
    // Nothing left behind.
    EXPECT_EQ(list_dir(file(mount_point)),
              (std::vector<std::string>{"new.8xp", "new_twin.8xp", "out.8xp",
                                        "twin.8xp"}));
  }

 private:
  std::vector<std::string> cleanups_;
};

#define NEEDS_TOOL(tool, package)                        \
  if (shell("command -v " tool " >/dev/null 2>&1") != 0) \
  GTEST_SKIP() << "needs " tool " (apt-get install " package ")"

#define NEEDS_FUSE()                           \
  NEEDS_ROOT();                                \
  if (access("/dev/fuse", R_OK | W_OK) != 0) { \
    GTEST_SKIP() << "needs /dev/fuse";         \
  }

// bindfs --chmod-ignore --chown-ignore --chgrp-ignore takes every chmod and
// chown and keeps what the file had: a new file there cannot take the old
// one's owner and mode, so the old file is written in place and keeps them,
// as under `>`, rather than end as root's, unreadable to its owner.
TEST_F(FilesystemTest, AFilesystemThatIgnoresOwnersAndModesKeepsTheOldOnes) {
  NEEDS_FUSE();
  NEEDS_TOOL("bindfs", "bindfs");
  std::filesystem::create_directory(file("under"));
  ASSERT_TRUE(
      mount("bindfs --chmod-ignore --chown-ignore --chgrp-ignore"
            " under mnt",
            "mnt"))
      << read_text(file(".setup"));
  make_twins(file("under"), "chown 1001:1001 $f && chmod 664 $f");
  EXPECT_EQ(write_both("mnt/out.8xp", "mnt/twin.8xp"), 0);
  EXPECT_EQ(file_state(file("under/out.8xp")),
            file_state(file("under/twin.8xp")));
  EXPECT_EQ(read_file(file("under/out.8xp")), read_file(file("new.8xp")));
  EXPECT_EQ(list_dir(file("under")),
            (std::vector<std::string>{"out.8xp", "twin.8xp"}));
}

// bindfs --xattr-none hides the extended attributes of the files beneath
// it: that none can be listed (ENOTSUP) is no sign that the file has none,
// so it is written in place, and keeps its attribute and its ACL beneath.
TEST_F(FilesystemTest, AFilesystemThatHidesAttributesKeepsThem) {
  NEEDS_FUSE();
  NEEDS_TOOL("bindfs", "bindfs");
  NEEDS_TOOL("setfacl", "acl");
  NEEDS_TOOL("setfattr", "attr");
  std::filesystem::create_directory(file("under"));
  ASSERT_TRUE(mount("bindfs --xattr-none under mnt", "mnt"))
      << read_text(file(".setup"));
  make_twins(file("under"),
             "setfattr -n user.tag -v kept $f && setfacl -m u:1001:rw $f");
  ASSERT_EQ(xattr_of(file("under/out.8xp"), "user.tag"), "kept");
  EXPECT_EQ(write_both("mnt/out.8xp", "mnt/twin.8xp"), 0);
  EXPECT_EQ(file_state(file("under/out.8xp")),
            file_state(file("under/twin.8xp")));
  EXPECT_EQ(xattr_of(file("under/out.8xp"), "user.tag"), "kept");
  EXPECT_EQ(list_dir(file("under")),
            (std::vector<std::string>{"out.8xp", "twin.8xp"}));
}

// exFAT through FUSE has no nameless files, no rename that refuses to
// replace and no hard links: a new file is created exclusively and written,
// as `>` would, and an old one (whose attributes cannot be listed) is
// written in place.
TEST_F(FilesystemTest, ExfatThroughFuseTakesFilesAsTheShellWritesThem) {
  NEEDS_FUSE();
  NEEDS_TOOL("mount.exfat-fuse", "exfat-fuse");
  NEEDS_TOOL("mkfs.exfat", "exfatprogs");
  NEEDS_TOOL("losetup", "mount");
  // exfat-fuse run by root mounts a block device only.
  if (!make_image("mkfs.exfat", "4M")) {
    GTEST_SKIP() << "needs a loop device: " << read_text(file(".setup"));
  }
  ASSERT_TRUE(mount("mount.exfat-fuse \"$(cat .device)\" mnt", "mnt"))
      << read_text(file(".setup"));
  expect_files_as_the_shell_writes_them("mnt");
}

#define NEEDS_IMAGE(mkfs, size)                                           \
  if (!make_image(mkfs, size)) {                                          \
    GTEST_SKIP() << "needs a loop device: " << read_text(file(".setup")); \
  }                                                                       \
  ASSERT_TRUE(mount("mount \"$(cat .device)\" mnt", "mnt"))               \
      << read_text(file(".setup"))

// On a copy-on-write disk (btrfs) a write in place needs new blocks for the
// ones it overwrites, which fallocate does not hold. On one that is full
// but for a few blocks, the run fails and leaves the old file as it was,
// whether it has one name (and the new file found no room either) or two.
// With room, the one is replaced and the other written in place.
TEST_F(FilesystemTest, AFullCopyOnWriteDiskLeavesTheOldFileAsItWas) {
  NEEDS_ROOT();
  NEEDS_TOOL("mkfs.btrfs", "btrfs-progs");
  NEEDS_TOOL("losetup", "mount");
  NEEDS_IMAGE("mkfs.btrfs -q", "128M");
  const Bytes old(65536, 'o');
  put("mnt/one.8xp", old);
  put("mnt/linked.8xp", old);
  std::filesystem::create_hard_link(file("mnt/linked.8xp"),
                                    file("mnt/other.8xp"));
  put("big.bin", counting_bytes(MAX_PAYLOAD));
  const Bytes image = encoded("A", counting_bytes(MAX_PAYLOAD));
  const std::vector<std::string> names = {"filler", "linked.8xp", "one.8xp",
                                          "other.8xp"};
  for (const char* name : {"mnt/one.8xp", "mnt/linked.8xp"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fill("mnt"));
    const Wrap8xRun r = wrap8x({"A", "-if", "big.bin", "-of", name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, CANT_WRITE);
    EXPECT_EQ(digest(read_file(file(name))), digest(old));
  }
  EXPECT_EQ(digest(read_file(file("mnt/other.8xp"))), digest(old));
  EXPECT_EQ(list_dir(file("mnt")), names);

  ASSERT_EQ(shell("rm mnt/filler && sync -f mnt"), 0);
  const ino_t one = inode_of(file("mnt/one.8xp"));
  const ino_t linked = inode_of(file("mnt/linked.8xp"));
  for (const char* name : {"mnt/one.8xp", "mnt/linked.8xp"}) {
    SCOPED_TRACE(name);
    const Wrap8xRun r = wrap8x({"A", "-if", "big.bin", "-of", name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(digest(read_file(file(name))), digest(image));
  }
  EXPECT_NE(inode_of(file("mnt/one.8xp")), one);
  EXPECT_EQ(inode_of(file("mnt/linked.8xp")), linked);
  EXPECT_EQ(digest(read_file(file("mnt/other.8xp"))), digest(image));
}

// Through FUSE (bindfs) a filesystem does not say what is beneath it: a
// full btrfs there is taken for one that copies on write.
TEST_F(FilesystemTest, AFullDiskBeneathFuseLeavesTheOldFileAsItWas) {
  NEEDS_FUSE();
  NEEDS_TOOL("bindfs", "bindfs");
  NEEDS_TOOL("mkfs.btrfs", "btrfs-progs");
  NEEDS_TOOL("losetup", "mount");
  if (!make_image("mkfs.btrfs -q", "128M")) {
    GTEST_SKIP() << "needs a loop device: " << read_text(file(".setup"));
  }
  ASSERT_TRUE(mount("mount \"$(cat .device)\" disk", "disk"))
      << read_text(file(".setup"));
  ASSERT_TRUE(mount("bindfs disk mnt", "mnt")) << read_text(file(".setup"));
  const Bytes old(65536, 'o');
  put("disk/out.8xp", old);
  std::filesystem::create_hard_link(file("disk/out.8xp"),
                                    file("disk/other.8xp"));
  put("big.bin", counting_bytes(MAX_PAYLOAD));
  ASSERT_TRUE(fill("disk"));
  const Wrap8xRun r = wrap8x({"A", "-if", "big.bin", "-of", "mnt/out.8xp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, CANT_WRITE);
  EXPECT_EQ(digest(read_file(file("disk/out.8xp"))), digest(old));
  EXPECT_EQ(list_dir(file("disk")),
            (std::vector<std::string>{"filler", "other.8xp", "out.8xp"}));
}

// Besides the chattr flags, xfs keeps a project id, extent size hints and
// a DAX flag, which a new file in the directory lacks: a file with any of
// them is written in place, as `>` writes it, and keeps it.
TEST_F(FilesystemTest, XfsProjectIdsExtentSizeHintsAndDaxAreKept) {
  NEEDS_ROOT();
  NEEDS_TOOL("mkfs.xfs", "xfsprogs");
  NEEDS_TOOL("xfs_io", "xfsprogs");
  NEEDS_TOOL("losetup", "mount");
  NEEDS_IMAGE("mkfs.xfs -q", "300M");
  ASSERT_EQ(shell("echo old >mnt/plain.8xp"), 0);
  for (const char* set :
       {"chproj 42", "extsize 1m", "cowextsize 2m", "chattr +x"}) {
    SCOPED_TRACE(set);
    // Set on an empty file: a file with blocks takes no extent size hint.
    ASSERT_EQ(shell("cd mnt && for f in out.8xp twin.8xp; do rm -f $f &&"
                    " : >$f && xfs_io -c " +
                    quote(set) + " $f && echo old >>$f; done"),
              0);
    ASSERT_NE(file_state(file("mnt/out.8xp")),
              file_state(file("mnt/plain.8xp")));
    const ino_t inode = inode_of(file("mnt/out.8xp"));
    EXPECT_EQ(write_both("mnt/out.8xp", "mnt/twin.8xp"), 0)
        << read_text(file(".stderr"));
    EXPECT_EQ(read_file(file("mnt/out.8xp")), read_file(file("new.8xp")));
    EXPECT_EQ(file_state(file("mnt/out.8xp")),
              file_state(file("mnt/twin.8xp")));
    EXPECT_EQ(inode_of(file("mnt/out.8xp")), inode);
  }
  EXPECT_EQ(list_dir(file("mnt")),
            (std::vector<std::string>{"out.8xp", "plain.8xp", "twin.8xp"}));
}

// A new file is flushed before it gets its name, as a replacement is before
// its rename: xfs shut down right after the runs (its log written, what was
// not flushed lost, as in a crash) keeps both files whole. xfs_io waits,
// ready, for the new file's status line, so that little else can flush the
// file meanwhile. The filesystem is mounted in a mount namespace of its
// own, which no other process's copies, so that the second mount is a
// mount anew, with the log's recovery, and not the one shut down.
TEST_F(FilesystemTest, FilesWrittenJustBeforeACrashAreWhole) {
  NEEDS_ROOT();
  NEEDS_TOOL("mkfs.xfs", "xfsprogs");
  NEEDS_TOOL("xfs_io", "xfsprogs");
  NEEDS_TOOL("losetup", "mount");
  if (!make_image("mkfs.xfs -q", "300M")) {
    GTEST_SKIP() << "needs a loop device: " << read_text(file(".setup"));
  }
  std::filesystem::create_directory(file("mnt"));
  std::filesystem::create_directory(file("kept"));
  const std::string script =
      "mount \"$(cat .device)\" mnt && echo old >mnt/old.8xp &&"
      " sync -f mnt && \"$V\" A -of mnt/old.8xp >/dev/null &&"
      " { \"$V\" A -of mnt/new.8xp | sed -u 's/.*/shutdown -f/' |"
      " xfs_io -x mnt >/dev/null; } && ! ls mnt 2>/dev/null &&"
      " umount mnt && mount \"$(cat .device)\" mnt &&"
      " ls mnt >kept/list && cp mnt/new.8xp mnt/old.8xp kept";
  ASSERT_EQ(shell("V=\"$V\" unshare -m --propagation private sh -c " +
                  quote(script) + " 2>.setup"),
            0)
      << read_text(file(".setup"));
  EXPECT_EQ(read_text(file("kept/list")), "new.8xp\nold.8xp\n");
  EXPECT_EQ(read_file(file("kept/new.8xp")), read_file(file("new.8xp")));
  EXPECT_EQ(read_file(file("kept/old.8xp")), read_file(file("new.8xp")));
}

// fusefat answers fchmod with ENOSYS, and has no nameless files, no rename
// that refuses to replace and no hard links either.
TEST_F(FilesystemTest, FatThroughFusefatTakesFilesAsTheShellWritesThem) {
  NEEDS_FUSE();
  NEEDS_TOOL("fusefat", "fusefat");
  NEEDS_TOOL("mkfs.vfat", "dosfstools");
  ASSERT_EQ(shell("mkfs.vfat -C fat.img 4096 >/dev/null"), 0);
  ASSERT_TRUE(mount("fusefat -o rw+ fat.img mnt >/dev/null", "mnt"))
      << read_text(file(".setup"));
  expect_files_as_the_shell_writes_them("mnt");
}

// Where only the directory cannot take a new file, `>` still writes the
// file: a writable file bind-mounted into a read-only directory (as
// /etc/hosts is in a read-only container), and a tmpfs with no inode left.
// So does wrap8x, in place.
TEST_F(FilesystemTest, AFileInADirectoryThatTakesNoNewFileIsWrittenInPlace) {
  NEEDS_ROOT();
  std::filesystem::create_directory(file("rw"));
  make_twins(file("rw"), "true");
  std::filesystem::create_directory(file("ro"));
  make_twins(file("ro"), "true");
  if (!mount("mount --bind ro ro && mount -o remount,bind,ro ro", "ro") ||
      !mount("mount --bind rw/out.8xp ro/out.8xp", "ro/out.8xp") ||
      !mount("mount --bind rw/twin.8xp ro/twin.8xp", "ro/twin.8xp")) {
    GTEST_SKIP() << "needs bind mounts: " << read_text(file(".setup"));
  }
  const ino_t inode = inode_of(file("rw/out.8xp"));
  EXPECT_EQ(write_both("ro/out.8xp", "ro/twin.8xp"), 0)
      << read_text(file(".stderr"));
  EXPECT_EQ(read_file(file("rw/out.8xp")), read_file(file("new.8xp")));
  EXPECT_EQ(file_state(file("rw/out.8xp")), file_state(file("rw/twin.8xp")));
  EXPECT_EQ(inode_of(file("rw/out.8xp")), inode);

  ASSERT_TRUE(mount("mount -t tmpfs -o size=1m,nr_inodes=8 none disk", "disk"))
      << read_text(file(".setup"));
  make_twins(file("disk"), "true");
  ASSERT_EQ(
      shell("i=0; while true >disk/filler$i; do i=$((i+1)); done"
            " 2>/dev/null; [ $i -gt 0 ] && ! true 2>/dev/null >disk/more"),
      0);
  const auto files = list_dir(file("disk"));
  EXPECT_EQ(write_both("disk/out.8xp", "disk/twin.8xp"), 0)
      << read_text(file(".stderr"));
  EXPECT_EQ(read_file(file("disk/out.8xp")), read_file(file("new.8xp")));
  EXPECT_EQ(file_state(file("disk/out.8xp")),
            file_state(file("disk/twin.8xp")));
  EXPECT_EQ(list_dir(file("disk")), files);
}

// Where the temporary file has a name (/proc, which nameless files need,
// hidden), a second signal that ends the process, arriving while the first
// one's handler removes the file, waits until the file is gone: the handler
// runs with every such signal held. strace holds the run in that handler, at
// its unlinkat, while the test reads which signals the process holds and
// sends it SIGINT.
TEST_F(Wrap8xTest, ASecondSignalWaitsUntilTheTemporaryFileIsGone) {
  NEEDS_STRACE();
  NEEDS_ROOT();
  if (SANITIZED) GTEST_SKIP() << "a sanitizer's runtime needs /proc";
  if (shell(without_proc("true") + " 2>/dev/null") != 0) {
    GTEST_SKIP() << "needs a mount namespace of its own, to hide /proc";
  }
  put("A.bin", counting_bytes(MAX_PAYLOAD));
  put("out.8xp", {'o', 'l', 'd'});
  const auto before = snapshot();
  const std::string script = without_proc(
      std::string(STRACE) +
      " -o /dev/null -e trace=fdatasync,unlinkat"
      " -e inject=fdatasync:signal=SIGTERM"
      " -e inject=unlinkat:delay_enter=2000000"
      " sh -c 'echo $$ >.pid; exec \"$V\" A -of out.8xp' >/dev/null 2>&1");
  const pid_t runner = fork();
  if (runner == 0) _exit(shell(script) & 0xFF);
  ASSERT_GT(runner, 0);
  // The run held by strace at the start of an unlinkat, with SIGTERM
  // blocked: in its handler. Watched for as long as the run lasts, however
  // slowly a busy machine starts it; strace holds it there for 2 s.
  const uint64_t term = uint64_t{1} << (SIGTERM - 1);
  uint64_t held = 0;
  pid_t pid = 0;
  int status = 0;
  while (held == 0) {
    const pid_t waited = waitpid(runner, &status, WNOHANG);
    ASSERT_GE(waited, 0);
    if (waited == runner) break;
    usleep(10000);
    if (pid == 0) pid = std::atoi(read_text(file(".pid")).c_str());
    if (pid == 0) continue;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::istringstream process_status(read_text(proc + "/status"));
    uint64_t blocked = 0;
    for (std::string line; std::getline(process_status, line);) {
      if (line.rfind("SigBlk:", 0) == 0) {
        blocked = std::stoull(line.substr(7), nullptr, 16);
      }
    }
    const std::string call = read_text(proc + "/syscall");
    if ((blocked & term) != 0 && !call.empty() &&
        std::atol(call.c_str()) == SYS_unlinkat &&
        std::atol(read_text(proc + "/syscall").c_str()) == SYS_unlinkat) {
      held = blocked;
    }
  }
  // Only a run seen held is signalled: one that has ended may have left its
  // process id to another process.
  if (held != 0) {
    kill(pid, SIGINT);
    ASSERT_EQ(waitpid(runner, &status, 0), runner);
  }
  ASSERT_NE(held, 0U) << "the run was not seen in its handler";
  for (int s : ending_signals()) {
    EXPECT_NE(held & (uint64_t{1} << (s - 1)), 0U)
        << strsignal(s) << " was not held while the handler ran";
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  EXPECT_TRUE(code == 128 + SIGTERM || code == 128 + SIGINT) << code;
  std::filesystem::remove(file(".pid"));
  EXPECT_EQ(snapshot(), before);
}
#endif  // __linux__

// A folder path longer than Windows' MAX_PATH (260 characters), where the
// system takes one (wine does, and Windows with long paths enabled): a new
// file there, and a replacement.
TEST_F(Wrap8xTest, AFolderPathLongerThanMaxPathIsWritten) {
  std::string folder = dir_.path();
  while (folder.size() < 300) folder.append("/").append(50, 'd');
  std::error_code error;
  std::filesystem::create_directories(fs_path(folder), error);
  if (error) {
    GTEST_SKIP() << "this system takes no folder path of " << folder.size()
                 << " characters: " << error.message();
  }
  put("A.bin", {1, 2, 3});
  const std::string out = folder + "/out.8xp";
  for (const char* what : {"a new file", "a replacement"}) {
    SCOPED_TRACE(what);
    const Wrap8xRun r = wrap8x({"A", "-of", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(out), encoded("A", {1, 2, 3}));
    ASSERT_TRUE(write_file(out, {'o', 'l', 'd'}));
  }
#ifdef _WIN32
  // std::filesystem lists no folder so long here; Windows' own call does.
  std::wstring pattern = fs_path(folder).wstring();
  std::replace(pattern.begin(), pattern.end(), L'/', L'\\');
  pattern.insert(0, L"\\\\?\\").append(L"\\*");
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    const std::string name = utf8_of(std::filesystem::path(found.cFileName));
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  EXPECT_EQ(names, std::vector<std::string>{"out.8xp"});
#else
  EXPECT_EQ(list_dir(folder), std::vector<std::string>{"out.8xp"});
#endif
}

}  // namespace
