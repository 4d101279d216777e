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
#include "wrap8x_test_fixture.h"

namespace {

// With no -if or -of, the name HELLO gives both paths: input HELLO.bin and output HELLO.8xp. The
// expected size of 176 for a 100-byte payload means 76 bytes of framing, a figure the later size
// checks also use (79 = 3 + 76, 78 = 2 + 76).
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
  // The comment is written at offsets 11 to 52, padded with spaces to 42 bytes: "made_by x" is 9
  // bytes, followed by 33 spaces.
  EXPECT_EQ(std::string(file.begin() + 11, file.begin() + 53),
            std::string("made_by x").append(33, ' '));
  EXPECT_EQ(file[59], TYPE_APPVAR);
  // The header name takes the 8 bytes from offset 60, padded with zero bytes, and the underscore
  // of MY_VAR is expected there as '['.
  EXPECT_EQ(std::string(file.begin() + 60, file.begin() + 68),
            std::string("MY[VAR\0\0", 8));
  // -version -1 is expected as the byte 0xFF at offset 68, and -mem arc as 0x80 at offset 69.
  EXPECT_EQ(file[68], 0xFF);
  EXPECT_EQ(file[69], 0x80);
}

TEST_F(Wrap8xTest, PrefixAndLongNames) {
  std::filesystem::create_directory(file("out"));
  put("out/LONGERNAME.bin", {7});
  // The prefix "out/" is put before both derived paths, and the file keeps the full name, while
  // the header is expected to hold only its first 8 characters, "LONGERNA".
  const Wrap8xRun r = wrap8x({"LONGERNAME", "out/", "-type", "prgm"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(file("out/LONGERNAME.8xp")),
            encoded("LONGERNA", {7}, TYPE_PROGRAM));
}

TEST_F(Wrap8xTest, StandardStreamsThroughDot) {
  // Newline, zero and 0x1A bytes would be changed or cut short by a text-mode stream, so passing
  // them shows that both streams are binary.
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

// The output must encode the old contents of x, so the input has to be read completely before the
// output replaces it.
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
  // The sizes sit on either side of two limits. 65537 bytes is over the read limit and gives
  // CANT_READ, while 65536 bytes can be read but is over MAX_PAYLOAD and gives FAILED.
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
    // The snapshot is taken again for each case, so any change to the directory is reported
    // against the case that made it.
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
  // /dev/full takes every write with an error. Each direction is checked once with it as the
  // output file and once with it as standard output, where "." sends the file.
  POSIX_ONLY("/dev/full");
  put("A.bin", {1, 2, 3});
  // A.8xp exists so that the "from" cases have an input. expect_failure also checks that it is
  // left unchanged.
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
    // The expected status is 1, not the one timeout gives after killing a command that ran too
    // long. So the program must give up on its own once the read limit is passed, rather than
    // being stopped.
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
    // The status is read from what the shell echoed. A process killed by a signal would leave a
    // different number, so the program must not die from the broken pipe.
    EXPECT_EQ(take(".status"), std::to_string(c.status) + "\n");
    EXPECT_EQ(take(".stderr"), c.err);
    // Removing .ready makes the next case's loop wait again until the reader has closed its end.
    take(".ready");
  }
  // Only the second case writes A.8xp, and the first case must not have created it.
  EXPECT_EQ(read_file(file("A.8xp")),
            encoded("A", counting_bytes(MAX_PAYLOAD)));
}

TEST_F(Wrap8xTest, StandardInputReadErrorsAreReported) {
  POSIX_ONLY("a directory or a closed descriptor as standard input");
  std::filesystem::create_directory(file("adir"));
  // Two cases are tried: a directory given as standard input, and standard input closed
  // altogether.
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
  // The extension .8xv comes from -type appv, and the d/ prefix applies to both derived paths. The
  // other header options must be accepted and then ignored.
  r = wrap8x({"SAVE", "d/", "-mode", "from", "-type", "appv", "-comment", "x",
              "-version", "9", "-mem", "arc"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(file("d/SAVE.bin")), (Bytes{4, 5}));

  // With both paths given, extraction needs no name, whereas the same arguments in the default
  // mode are refused (see the failure cases).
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
  // Flipping one bit of the last byte spoils the checksum but leaves the length right.
  bad_checksum.back() ^= 1;
  Bytes too_big = encoded("A", counting_bytes(MAX_PAYLOAD));
  // too_big is one byte longer than the largest valid file, which takes it past the 65536-byte
  // read limit. That is why its case expects CANT_READ rather than FAILED.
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
    // keep.bin is written again before each case, so the snapshot always includes an old output
    // that must survive.
    put("keep.bin", {'o', 'l', 'd'});
    const auto before = snapshot();
    expect_failure(wrap8x({"-mode", "from", "-if", c.input, "-of", "keep.bin"}),
                   c.err, before);
  }
  // Even when the output is standard output, none of the payload may be written before the
  // checksum has been checked.
  const Wrap8xRun r = wrap8x({"-mode", "from", "-if", "sum.8xp", "-of", "."});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, FAILED);
}

// Every byte value, then what a text stream would rewrite: CR LF, a lone
// CR, and 0x1A (which ends a Windows text stream).
Bytes awkward_payload() {
  // The result has 263 bytes: all 256 byte values once, then 7 bytes that a text stream would
  // change.
  Bytes payload = counting_bytes(256);
  payload.insert(payload.end(), {'\r', '\n', '\r', 'x', 0x1A, '\n', 0x1A});
  return payload;
}

TEST_F(Wrap8xTest, EveryByteValuePassesThroughFilesStreamsAndPipes) {
  const Bytes payload = awkward_payload();
  const Bytes variable_file = encoded("A", payload);
  put("in.bin", payload);
  put("in.8xp", variable_file);
  // The same two commands, one encoding and one extracting through "." on both sides, are used for
  // the stream cases and for both ends of the pipe case.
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
    // Each case must succeed and leave exactly the expected bytes in out. Byte-for-byte equality
    // shows that no newline or 0x1A byte was translated.
    EXPECT_EQ(shell(c.command + " 2>.stderr"), 0);
    EXPECT_EQ(read_file(file("out")), c.expected);
    // out is removed so that the next case cannot pass because of a file left by an earlier one.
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
  // 78 bytes is the 2-byte payload plus the same 76 bytes of framing as before. The comment's four
  // UTF-8 bytes are copied as they are and then padded with spaces.
  ASSERT_EQ(variable_file.size(), 78U);
  EXPECT_EQ(Bytes(variable_file.begin() + 11, variable_file.begin() + 16),
            (Bytes{0xC3, 0x84, 0xC3, 0xA4, ' '}));

  // Reading the file back through its UTF-8 name shows that non-ASCII paths work in both
  // directions.
  r = wrap8x({"-mode", "from", "-if", name + ".8xp", "-of", name + ".out"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(file(name + ".out")), (Bytes{1, 2}));
}

}  // namespace
