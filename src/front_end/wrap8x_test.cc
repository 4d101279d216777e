// End-to-end tests: run the built program in a scratch directory and check
// its exit status, the exact bytes of its standard output and error, and the
// files it leaves. Commands go through sh, or through cmd on Windows; a test
// that needs a POSIX device or shell feature is skipped there and says why.
#ifndef _WIN32
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_util.h"
#include "variable_file_test_util.h"

namespace {

// Skips a test on Windows, which lacks what it needs.
#define POSIX_ONLY(what) \
  if (ON_WINDOWS) GTEST_SKIP() << "needs " what ", which Windows lacks"

class Wrap8xTest : public ScratchDirTest {
 protected:
  // Runs a command line (sh, or cmd on Windows) in the scratch directory.
  int shell(const std::string& command) {
    return run_command(dir_.path(), command);
  }

  // Runs wrap8x in the scratch directory, as run_wrap8x_in() does.
  Wrap8xRun wrap8x(const std::vector<std::string>& args,
                   const std::string& stdin_redirect = NO_INPUT,
                   const std::string& stdout_redirect = ">.stdout",
                   const std::string& setup = "") {
    return run_wrap8x_in(dir_.path(), args, stdin_redirect, stdout_redirect,
                         setup);
  }

  // The text of a file the shell left, which is then removed.
  std::string take(const std::string& name) {
    const std::string text = read_text(file(name));
    std::filesystem::remove(file(name));
    return text;
  }

  // A file's size and FNV-1a hash: short enough to print when it differs.
  static std::string digest(const Bytes& bytes) {
    uint64_t hash = 0xCBF29CE484222325U;
    for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3U;
    return std::to_string(bytes.size()) + " bytes, hash " +
           std::to_string(hash);
  }

  // Every entry under the scratch directory: a link as its target, a file as
  // its size and hash.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> entries;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(dir_.path())) {
      const std::string name =
          entry.path().lexically_relative(dir_.path()).string();
      if (entry.is_symlink()) {
        entries[name] =
            "-> " + std::filesystem::read_symlink(entry.path()).string();
      } else if (entry.is_regular_file()) {
        entries[name] = digest(read_file(entry.path().string()));
      } else {
        entries[name] = "(directory)";
      }
    }
    return entries;
  }

  // A failed run: its one line, on standard error, exit status 1, and every
  // file as `before`.
  void expect_failure(const Wrap8xRun& r, const std::string& line,
                      const std::map<std::string, std::string>& before) const {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, line);
    EXPECT_EQ(snapshot(), before);
  }

  void clear() {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      std::filesystem::remove_all(entry.path());
    }
  }

  bool exists(const std::string& name) const {
    return std::filesystem::exists(file(name));
  }
};

TEST_F(Wrap8xTest, ConvertsTheDefaultInputToTheDefaultOutput) {
  const Bytes payload = counting_bytes(100);
  put("HELLO.bin", payload);
  const Wrap8xRun r = wrap8x({"HELLO"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, SUCCEEDED);
  EXPECT_EQ(r.err, "");
  const Bytes file = read_file(this->file("HELLO.8xp"));
  EXPECT_EQ(file.size(), 176U);
  EXPECT_EQ(file, encoded("HELLO", payload));
}

TEST_F(Wrap8xTest, OptionsReachTheFile) {
  put("in.bin", {1, 2, 3});
  const Wrap8xRun r =
      wrap8x({"-comment", "made_by x", "-type", "appv", "-mem", "arc",
              "-version", "-1", "MY_VAR", "-if", "./in.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, SUCCEEDED);
  const Bytes file = read_file(this->file("MY_VAR.8xv"));
  ASSERT_EQ(file.size(), 79U);
  EXPECT_EQ(std::string(file.begin() + 11, file.begin() + 53),
            std::string("made_by x").append(33, ' '));
  EXPECT_EQ(file[59], TYPE_APPVAR);
  EXPECT_EQ(std::string(file.begin() + 60, file.begin() + 68),
            std::string("MY[VAR\0\0", 8));
  EXPECT_EQ(file[68], 0xFF);
  EXPECT_EQ(file[69], 0x80);
}

TEST_F(Wrap8xTest, PrefixAndLongNames) {
  std::filesystem::create_directory(file("out"));
  put("out/LONGERNAME.bin", {7});
  const Wrap8xRun r = wrap8x({"LONGERNAME", "out/", "-type", "prgm"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(file("out/LONGERNAME.8xp")),
            encoded("LONGERNA", {7}, TYPE_PROGRAM));
}

TEST_F(Wrap8xTest, StandardStreamsThroughDot) {
  put("in.bin", {0x0A, 0x00, 0x1A, 0xFF});
  const Wrap8xRun r =
      wrap8x({"A", "-if", ".", "-of", "."}, redirect("<", file("in.bin")));
  EXPECT_EQ(r.status, 0);
  // The status line goes to standard error so that standard output carries
  // nothing but the file.
  const Bytes expected = encoded("A", {0x0A, 0x00, 0x1A, 0xFF});
  EXPECT_EQ(r.out, std::string(expected.begin(), expected.end()));
  EXPECT_EQ(r.err, SUCCEEDED);
}

TEST_F(Wrap8xTest, SamePathForInputAndOutputConvertsTheOldContents) {
  put("x", {5, 6});
  const Wrap8xRun r = wrap8x({"A", "-if", "x", "-of", "x"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(file("x")), encoded("A", {5, 6}));
}

// Whatever stage fails, the run says so in its one line and leaves the
// directory exactly as it found it: the old output untouched, nothing new.
TEST_F(Wrap8xTest, EveryFailureHasItsMessageAndChangesNothing) {
  put("ok.bin", {1});
  put("big.bin", Bytes(65537, 1));
  put("max.bin", Bytes(65536, 1));
  put("A.bin", Bytes(MAX_PAYLOAD + 1, 1));
  put("keep.8xp", {'o', 'l', 'd'});
  std::filesystem::create_directory(file("adir"));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{}, BAD_PARAMETERS},
      {{"-of", "keep.8xp"}, BAD_PARAMETERS},
      {{"A", "-of", "keep.8xp", "-mem", "ROM"}, BAD_PARAMETERS},
      {{"A", "B", "C", "-of", "keep.8xp"}, BAD_PARAMETERS},
      {{"-if", "ok.bin", "-of", "keep.8xp"}, BAD_PARAMETERS},
      {{"A", "-of", "keep.8xp", "-comment"}, BAD_PARAMETERS},
      {{"MISSING"}, CANT_READ},
      {{"A", "-if", "missing.bin", "-of", "keep.8xp"}, CANT_READ},
      {{"A", "-if", "big.bin", "-of", "keep.8xp"}, CANT_READ},
      {{"A", "-if", "adir", "-of", "keep.8xp"}, CANT_READ},
      {{"A"}, FAILED},  // A.bin is one byte too large
      {{"A", "-if", "max.bin", "-of", "keep.8xp"}, FAILED},
      {{"A", "-if", "ok.bin", "-of", "no/such/dir/A.8xp"}, CANT_WRITE},
      {{"A", "-if", "ok.bin", "-of", "adir"}, CANT_WRITE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto before = snapshot();
    const Wrap8xRun r = wrap8x(c.args);
    expect_failure(r, c.err, before);
  }
}

TEST_F(Wrap8xTest, LargestPayloadConverts) {
  put("A.bin", counting_bytes(MAX_PAYLOAD));
  const Wrap8xRun r = wrap8x({"A"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(file("A.8xp")),
            encoded("A", counting_bytes(MAX_PAYLOAD)));
}

TEST_F(Wrap8xTest, WriteErrorsAreReportedInBothDirections) {
  POSIX_ONLY("/dev/full");
  put("A.bin", {1, 2, 3});
  put("A.8xp", encoded("A", {1}));
  const struct {
    std::vector<std::string> args;
    const char* stdout_redirect;
  } cases[] = {
      {{"A", "-of", "/dev/full"}, ">.stdout"},
      {{"A", "-of", "."}, ">/dev/full"},
      {{"A", "-mode", "from", "-of", "/dev/full"}, ">.stdout"},
      {{"A", "-mode", "from", "-of", "."}, ">/dev/full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + c.stdout_redirect);
    const auto before = snapshot();
    const Wrap8xRun r = wrap8x(c.args, NO_INPUT, c.stdout_redirect);
    expect_failure(r, CANT_WRITE, before);
  }
}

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

TEST_F(Wrap8xTest, ReplacesTheFileALinkLeadsToAndKeepsItsMode) {
  POSIX_ONLY("symbolic links made without privileges, and POSIX modes");
  put("in.bin", {1, 2});
  std::filesystem::create_directory(file("sub"));
  put("sub/real.8xp", {'o', 'l', 'd'});
  std::filesystem::permissions(file("sub/real.8xp"),
                               std::filesystem::perms(0640));
  std::filesystem::create_hard_link(file("sub/real.8xp"), file("other.8xp"));
  std::filesystem::create_symlink("sub/real.8xp", file("link.8xp"));
  const Wrap8xRun r = wrap8x({"A", "-if", "in.bin", "-of", "link.8xp"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(file("link.8xp")));
  EXPECT_EQ(read_file(file("sub/real.8xp")), encoded("A", {1, 2}));
  EXPECT_EQ(std::filesystem::status(file("sub/real.8xp")).permissions(),
            std::filesystem::perms(0640));
  EXPECT_EQ(read_file(file("other.8xp")), (Bytes{'o', 'l', 'd'}));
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

TEST_F(Wrap8xTest, AnEndlessInputIsRefusedAtOnce) {
  POSIX_ONLY("/dev/zero, yes and timeout");
  // `timeout` turns a read that never ends into a failure instead of a hang.
  const struct {
    std::vector<std::string> args;
    const char* setup;
  } cases[] = {
      {{"A", "-if", "/dev/zero"}, " exec timeout 20"},
      {{"A", "-if", "."}, "yes | exec timeout 20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    EXPECT_EQ(shell(std::string(c.setup)
                        .append(" ")
                        .append(wrap8x_command(c.args))
                        .append(" 2>.stderr")),
              1);
    EXPECT_EQ(take(".stderr"), CANT_READ);
    EXPECT_FALSE(exists("A.8xp"));
  }
}

TEST_F(Wrap8xTest, AClosedPipeIsAWriteErrorOnlyWhenItCarriesTheFile) {
  POSIX_ONLY("a pipe whose reader is gone before wrap8x starts, built with sh");
  put("A.bin", counting_bytes(MAX_PAYLOAD));
  const struct {
    const char* output;
    int status;
    std::string err;
  } cases[] = {{".", 1, CANT_WRITE}, {"A.8xp", 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    // The reader closes its end before wrap8x starts: every write then finds
    // a pipe without a reader.
    ASSERT_EQ(shell(std::string("(until [ -e .ready ]; do sleep 0.01; done;"
                                "\"$V\" A -of ") +
                    c.output +
                    " 2>.stderr; echo $? >.status) | { exec <&-; : >.ready; }"),
              0);
    EXPECT_EQ(take(".status"), std::to_string(c.status) + "\n");
    EXPECT_EQ(take(".stderr"), c.err);
    take(".ready");
  }
  EXPECT_EQ(read_file(file("A.8xp")),
            encoded("A", counting_bytes(MAX_PAYLOAD)));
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

// The new file reaches the disk before it takes the old one's name, and a
// flush that fails leaves the old file as it was.
TEST_F(Wrap8xTest, AReplacementIsFlushedBeforeItTakesTheOldName) {
  NEEDS_STRACE();
  put("A.bin", counting_bytes(1000));
  put("out.8xp", {'o', 'l', 'd'});
  ASSERT_EQ(shell(std::string(STRACE) +
                  " -f -o .trace -e trace=fsync,fdatasync,link,linkat,"
                  "rename,renameat,renameat2 \"$V\" A -of out.8xp >/dev/null"),
            0);
  const std::string trace = take(".trace");
  const size_t flushed = trace.find("sync(");
  const size_t named = trace.find("\"out.8xp\"");
  ASSERT_NE(named, std::string::npos) << trace;
  EXPECT_LT(flushed, named) << trace;
  EXPECT_EQ(read_file(file("out.8xp")), encoded("A", counting_bytes(1000)));

  put("out.8xp", {'o', 'l', 'd'});
  const auto before = snapshot();
  EXPECT_EQ(
      shell(std::string(STRACE) + " -f -o /dev/null -e trace=fsync,fdatasync"
                                  " -e inject=fsync,fdatasync:error=EIO"
                                  " \"$V\" A -of out.8xp >/dev/null 2>.stderr"),
      1);
  EXPECT_EQ(take(".stderr"), CANT_WRITE);
  EXPECT_EQ(snapshot(), before);
}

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

ino_t inode_of(const std::string& path) {
  struct stat st = {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The system's reason for each step of a replacement, injected by strace,
// with the outcome that the table in os/output_file.h gives it: a refusal
// writes the old file in place, any other reason fails and changes nothing.
TEST_F(Wrap8xTest, EveryStepOfAReplacementEndsAsItsTableSays) {
  NEEDS_STRACE();
  const Bytes payload = counting_bytes(1000);
  const Bytes image = encoded("A", payload);
  enum Expected { IN_PLACE, FAILS };
  const struct {
    const char* step;  // strace's syscall set
    const char* reason;
    Expected outcome;
    const char* also = "";  // another injection, to reach the step
  } cases[] = {
      {"/^rename", "EIO", FAILS},
      {"/^rename", "ENOSPC", FAILS},
      {"/^rename", "EDQUOT", FAILS},
      {"/^rename", "EROFS", FAILS},
      {"/^rename", "EPERM", IN_PLACE},
      {"/^rename", "EBUSY", IN_PLACE},
      {"/^rename", "EXDEV", IN_PLACE},
      {"linkat", "EIO", FAILS},
      {"linkat", "EPERM", IN_PLACE},
      {"fchmod", "EIO", FAILS},
      {"fchmod", "ENOSPC", FAILS},
      {"fchmod", "EPERM", IN_PLACE},
      {"flistxattr", "EIO", FAILS},
      {"fsetxattr", "EIO", FAILS},
      {"fsetxattr", "EPERM", IN_PLACE},
      {"ioctl", "EIO", FAILS},
      {"ftruncate", "EIO", FAILS},
      {"fdatasync", "EIO", FAILS},
      {"fdatasync", "ENOSPC", FAILS},
      {"fallocate", "ENOSPC", FAILS, " -e inject=/^rename:error=EPERM"},
      {"fallocate", "EOPNOTSUPP", IN_PLACE, " -e inject=/^rename:error=EPERM"},
  };
  put("A.bin", payload);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " " + c.reason + c.also);
    put("out.8xp", {'o', 'l', 'd'});
    // An attribute of its own, so that the replacement has one to set.
    ASSERT_EQ(setxattr(file("out.8xp").c_str(), "user.wrap8x.test", "x", 1, 0),
              0);
    const ino_t inode = inode_of(file("out.8xp"));
    const auto before = snapshot();
    const std::string command =
        std::string(STRACE) + " -f -o /dev/null -e trace=" + c.step +
        ",/^rename -e inject=" + c.step + ":error=" + c.reason + c.also +
        " \"$V\" A -of out.8xp >.stdout 2>.stderr";
    const int status = shell(command);
    const std::string out = take(".stdout");
    const std::string err = take(".stderr");
    if (c.outcome == FAILS) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(err, CANT_WRITE);
      EXPECT_EQ(snapshot(), before);
    } else {
      EXPECT_EQ(status, 0) << err;
      EXPECT_EQ(out, SUCCEEDED);
      EXPECT_EQ(read_file(file("out.8xp")), image);
      EXPECT_EQ(list_dir(dir_.path()),
                (std::vector<std::string>{"A.bin", "out.8xp"}));
    }
    EXPECT_EQ(inode_of(file("out.8xp")), inode);
  }
}

// A signal at any step of a write in place (the rename refused, so that the
// old file is written where it is) waits until the file is whole: the new
// bytes, not a new head over an old tail nor the old bytes with zeros after
// them. The run then ends by that signal.
TEST_F(Wrap8xTest, ASignalDuringAWriteInPlaceWaitsUntilTheFileIsWhole) {
  NEEDS_STRACE();
  const Bytes payload = counting_bytes(1000);
  const Bytes image = encoded("A", payload);
  const Bytes short_old = {'o', 'l', 'd'};
  const Bytes long_old = Bytes(4000, 'o');
  put("A.bin", payload);
  const std::string refused = " -e inject=/^rename:error=EPERM";
  // Which of the run's writes is the one in place: a sanitizer's runtime
  // makes writes of its own.
  put("out.8xp", long_old);
  ASSERT_EQ(
      shell(std::string(STRACE) + " -o .trace -e trace=write,lseek,/^rename" +
            refused + " \"$V\" A -of out.8xp >/dev/null"),
      0);
  const std::string trace = take(".trace");
  const size_t in_place = trace.find("lseek(");
  ASSERT_NE(in_place, std::string::npos) << trace;
  int writes = 0;
  for (size_t at = 0; at < in_place; at = trace.find('\n', at) + 1) {
    if (trace.compare(at, 6, "write(") == 0) ++writes;
  }
  const std::string in_place_write = std::to_string(writes + 1);
  const struct {
    std::string step;  // where strace sends it: the truncate in place is the
                       // second, after that of the temporary file
    int signal_number;
    const Bytes& old;
  } cases[] = {
      {"fallocate", SIGINT, short_old},
      {"lseek", SIGHUP, short_old},
      {"write:when=" + in_place_write, SIGTERM, long_old},
      {"write:when=" + in_place_write, SIGINT, short_old},
      {"ftruncate:when=2", SIGTERM, long_old},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step + " " + strsignal(c.signal_number));
    put("out.8xp", c.old);
    const std::string syscall = c.step.substr(0, c.step.find(':'));
    const std::string command = std::string(STRACE) +
                                " -o /dev/null -e trace=/^rename," + syscall +
                                refused + " -e inject=" + c.step +
                                ":signal=" + std::to_string(c.signal_number) +
                                " \"$V\" A -of out.8xp >/dev/null 2>&1";
    EXPECT_EQ(shell(command), 128 + c.signal_number);
    EXPECT_EQ(read_file(file("out.8xp")), image);
    EXPECT_EQ(list_dir(dir_.path()),
              (std::vector<std::string>{"A.bin", "out.8xp"}));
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

// In the named fallback, a new file is made as `>` makes it, a directory's
// default ACL and all; a replacement gets the old file's ACL before its
// mode, so that nobody whom the ACL denies can open it meanwhile.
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
                               " && : >team/twin.8xp")),
            0);
  EXPECT_EQ(read_file(file("team/new.8xp")), encoded("A", {1, 2, 3}));
  const auto mode = [this](const char* name) {
    return std::filesystem::status(file(name)).permissions();
  };
  EXPECT_EQ(mode("team/new.8xp"), mode("team/twin.8xp"));
  EXPECT_EQ(xattr_of(file("team/new.8xp"), "system.posix_acl_access"),
            xattr_of(file("team/twin.8xp"), "system.posix_acl_access"));

  ASSERT_EQ(shell(without_proc(std::string(STRACE) +
                               " -o .trace -e trace=fchmod,fsetxattr"
                               " \"$V\" A -of team/twin.8xp >/dev/null")),
            0);
  const std::string trace = take(".trace");
  const size_t acl_set = trace.find("fsetxattr(");
  ASSERT_NE(acl_set, std::string::npos) << trace;
  EXPECT_LT(acl_set, trace.find("fchmod(")) << trace;
  EXPECT_EQ(list_dir(file("team")),
            (std::vector<std::string>{"new.8xp", "twin.8xp"}));
}
#endif  // __linux__

TEST_F(Wrap8xTest, StandardInputReadErrorsAreReported) {
  POSIX_ONLY("a directory or a closed descriptor as standard input");
  std::filesystem::create_directory(file("adir"));
  for (const std::string& stdin_redirect :
       {redirect("<", file("adir")), std::string("<&-")}) {
    SCOPED_TRACE(stdin_redirect);
    const Wrap8xRun r = wrap8x({"A", "-if", "."}, stdin_redirect);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, CANT_READ);
    EXPECT_FALSE(exists("A.8xp"));
  }
}

TEST_F(Wrap8xTest, ExtractsTheBytesOfAVariableFile) {
  const Bytes payload = counting_bytes(MAX_PAYLOAD, 9);
  put("HELLO.8xp", encoded("HELLO", payload));
  Wrap8xRun r = wrap8x({"-mode", "from", "HELLO"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, SUCCEEDED);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(file("HELLO.bin")), payload);

  // The header options have no effect in this direction; -type only picks
  // the extension of the derived input path.
  std::filesystem::create_directory(file("d"));
  put("d/SAVE.8xv", encoded("SAVE", {4, 5}, TYPE_APPVAR));
  r = wrap8x({"SAVE", "d/", "-mode", "from", "-type", "appv", "-comment", "x",
              "-version", "9", "-mem", "arc"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(file("d/SAVE.bin")), (Bytes{4, 5}));

  r = wrap8x({"-mode", "from", "-if", "d/SAVE.8xv", "-of", "x.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(file("x.bin")), (Bytes{4, 5}));
}

TEST_F(Wrap8xTest, ExtractsThroughStandardStreams) {
  put("A.8xp", encoded("A", {0x0A, 0x00, 0x0D}));
  const Wrap8xRun r = wrap8x({"A", "-mode", "from", "-if", ".", "-of", "."},
                             redirect("<", file("A.8xp")));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("\x0A\x00\x0D", 3));
  EXPECT_EQ(r.err, SUCCEEDED);
}

TEST_F(Wrap8xTest, ABadVariableFileIsRefusedAndNothingIsWritten) {
  Bytes cut = encoded("A", {1, 2, 3});
  cut.pop_back();
  Bytes bad_checksum = encoded("A", {1, 2, 3});
  bad_checksum.back() ^= 1;
  Bytes too_big = encoded("A", counting_bytes(MAX_PAYLOAD));
  too_big.push_back(0);  // trailing bytes are fine, but not past 65536
  put("cut.8xp", cut);
  put("sum.8xp", bad_checksum);
  put("big.8xp", too_big);
  put("raw.8xp", {1, 2, 3});
  const struct {
    const char* input;
    std::string err;
  } cases[] = {{"cut.8xp", FAILED},
               {"sum.8xp", FAILED},
               {"raw.8xp", FAILED},
               {"big.8xp", CANT_READ},
               {"none.8xp", CANT_READ}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    put("keep.bin", {'o', 'l', 'd'});
    const auto before = snapshot();
    expect_failure(wrap8x({"-mode", "from", "-if", c.input, "-of", "keep.bin"}),
                   c.err, before);
  }
  const Wrap8xRun r = wrap8x({"-mode", "from", "-if", "sum.8xp", "-of", "."});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, FAILED);
}

// Every byte value, then what a text stream would rewrite: CR LF, a lone
// CR, and 0x1A (which ends a Windows text stream).
Bytes awkward_payload() {
  Bytes payload = counting_bytes(256);
  payload.insert(payload.end(), {'\r', '\n', '\r', 'x', 0x1A, '\n', 0x1A});
  return payload;
}

TEST_F(Wrap8xTest, EveryByteValuePassesThroughFilesStreamsAndPipes) {
  const Bytes payload = awkward_payload();
  const Bytes variable_file = encoded("A", payload);
  put("in.bin", payload);
  put("in.8xp", variable_file);
  const std::string to = wrap8x_command({"A", "-if", ".", "-of", "."});
  const std::string from =
      wrap8x_command({"-mode", "from", "-if", ".", "-of", "."});
  const struct {
    const char* what;
    std::string command;
    Bytes expected;
  } cases[] = {
      {"files",
       wrap8x_command({"A", "-if", "in.bin", "-of", "out"}) + " >.stdout",
       variable_file},
      {"files back",
       wrap8x_command({"-mode", "from", "-if", "in.8xp", "-of", "out"}) +
           " >.stdout",
       payload},
      {"standard streams", to + " <in.bin >out", variable_file},
      {"standard streams back", from + " <in.8xp >out", payload},
      {"a pipe, there and back", to + " <in.bin 2>.stderr | " + from + " >out",
       payload},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shell(c.command + " 2>.stderr"), 0);
    EXPECT_EQ(read_file(file("out")), c.expected);
    take("out");
  }
}

TEST_F(Wrap8xTest, PathsAndCommentsAreUtf8) {
  const std::string name = "\xE6\x97\xA5\xE6\x9C\xAC";  // two CJK characters
  put(name + ".bin", {1, 2});
  Wrap8xRun r =
      wrap8x({"A", "-if", name + ".bin", "-of", name + ".8xp", "-comment",
              "\xC3\x84\xC3\xA4"});  // A and a with diaeresis
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes variable_file = read_file(file(name + ".8xp"));
  ASSERT_EQ(variable_file.size(), 78U);
  EXPECT_EQ(Bytes(variable_file.begin() + 11, variable_file.begin() + 16),
            (Bytes{0xC3, 0x84, 0xC3, 0xA4, ' '}));

  r = wrap8x({"-mode", "from", "-if", name + ".8xp", "-of", name + ".out"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(file(name + ".out")), (Bytes{1, 2}));
}

}  // namespace
