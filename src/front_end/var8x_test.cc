// End-to-end tests: run the built program in a scratch directory and check
// its exit status, the exact bytes of its standard output and error, and the
// files it leaves.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "buffer/byte_buffer.h"
#include "codec/variable_file.h"
#include "test_util.h"

namespace {

// The expected status lines, byte for byte, each ending in a lone newline; the tests compare whole
// captured streams with them, so any extra output fails.
const std::string SUCCEEDED = "Conversion succeeded.\n";
const std::string BAD_PARAMETERS = "Bad parameters.\n";
const std::string CANT_READ = "Can't read input file.\n";
const std::string FAILED = "Conversion failed.\n";
const std::string CANT_WRITE = "Can't write output file.\n";

// The text as one word for sh. (Built with append only: GCC 12 warns
// wrongly about `"literal" + std::string` at -O3.)
std::string quote(const std::string& text) {
  // Wraps the text in single quotes, inside which sh takes every byte literally; an embedded quote
  // closes the word, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted.append("'\\''");
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

// A shell redirection of `stream` ("<", ">") to `path`.
std::string redirect(const char* stream, const std::string& path) {
  // Only the path is quoted, not the operator, so redirect("2>", "a b") gives 2>'a b', which sh
  // reads as one redirection.
  return std::string(stream).append(quote(path));
}

// status stays -1 when the shell did not exit normally, as when a signal ended it; out and err
// hold the captured bytes unchanged.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class Var8xTest : public testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a usable
  // scratch directory.
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }

  // Runs var8x in the scratch directory. `stdin_redirect` and
  // `stdout_redirect` are shell redirections; by default standard input is
  // empty and standard output is captured. `setup` runs in the shell first.
  Outcome var8x(const std::vector<std::string>& args,
          const std::string& stdin_redirect = "</dev/null",
          const std::string& stdout_redirect = "",
          const std::string& setup = "") {
    // The line reads cd DIR && SETUP exec VAR8X ARGS STDIN STDOUT 2>.stderr. A failing cd stops it
    // before var8x runs. setup is pasted in as it is, so it must end in ; as the ulimit test's
    // does. exec puts var8x in the shell's place, so the shell's limits and ignored signals carry
    // over and the status seen is var8x's own.
    std::string command = "cd ";
    command.append(quote(dir_.path())).append(" && ").append(setup);
    command.append(" exec ").append(quote(VAR8X_BINARY));
    for (const std::string& arg : args) command.append(" ").append(quote(arg));
    command.append(" ").append(stdin_redirect).append(" ");
    command.append(stdout_redirect.empty() ? redirect(">", file(".stdout"))
                                           : stdout_redirect);
    command.append(" ").append(redirect("2>", file(".stderr")));
    const int raw = std::system(command.c_str());
    Outcome result;
    // A run ended by a signal gives -1, which never matches the 0 or 1 the tests expect.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read_text(file(".stdout"));
    result.err = read_text(file(".stderr"));
    // Removed after every run: when a later run sends standard output elsewhere, .stdout is not
    // written again and must not still hold this run's bytes.
    std::filesystem::remove(file(".stdout"));
    std::filesystem::remove(file(".stderr"));
    return result;
  }

  std::string file(const std::string& name) const { return dir_.file(name); }

  // A fatal ASSERT here returns only from put; the calling test goes on after a failed write, with
  // the failure recorded.
  void put(const std::string& name, const Bytes& bytes) {
    ASSERT_TRUE(write_file(file(name), bytes));
  }

  bool exists(const std::string& name) const {
    return std::filesystem::exists(file(name));
  }

  TempDir dir_;
};

// What the encoder makes of `payload` for a header with this name and
// defaults otherwise; its bytes are checked exactly in the codec's tests.
Bytes encoded(const std::string& name, const Bytes& payload,
              uint8_t type_id = TYPE_PROTECTED_PROGRAM) {
  // Only the first 8 bytes of the name are copied, so "LONGERNAME" gives the header name
  // "LONGERNA", as PrefixAndLongNames expects; the rest of the header keeps what VariableHeader
  // starts with, apart from type_id.
  VariableHeader header;
  std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(name.size(), 8)),
            header.name.begin());
  header.type_id = type_id;
  ByteBuffer input(BUFFER_CAPACITY);
  input.append_bytes(payload.data(), static_cast<uint32_t>(payload.size()));
  ByteBuffer output(BUFFER_CAPACITY);
  // EXPECT rather than ASSERT: a failed encoding is reported, its output is still returned, and
  // the comparison that uses it then fails too.
  EXPECT_TRUE(encode_variable_file(header, input, output));
  return Bytes(output.data(), output.data() + output.length());
}

TEST_F(Var8xTest, ConvertsTheDefaultInputToTheDefaultOutput) {
  const Bytes payload = counting_bytes(100);
  put("HELLO.bin", payload);
  const Outcome r = var8x({"HELLO"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, SUCCEEDED);
  EXPECT_EQ(r.err, "");
  const Bytes file = read_file(this->file("HELLO.8xp"));
  // 176 is the 100 payload bytes plus 76; the 3-byte run in OptionsReachTheFile gives 79, the same
  // 76 around the payload.
  EXPECT_EQ(file.size(), 176U);
  EXPECT_EQ(file, encoded("HELLO", payload));
}

TEST_F(Var8xTest, OptionsReachTheFile) {
  put("in.bin", {1, 2, 3});
  const Outcome r = var8x({"-comment", "made_by x", "-type", "appv", "-mem", "arc",
                     "-version", "-1", "MY_VAR", "-if", "./in.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, SUCCEEDED);
  const Bytes file = read_file(this->file("MY_VAR.8xv"));
  ASSERT_EQ(file.size(), 79U);
  // Bytes 11 to 52, 42 in all: the 9 bytes of the comment padded with 33 spaces.
  EXPECT_EQ(std::string(file.begin() + 11, file.begin() + 53),
            std::string("made_by x").append(33, ' '));
  EXPECT_EQ(file[59], TYPE_APPVAR);
  EXPECT_EQ(std::string(file.begin() + 60, file.begin() + 68),
            std::string("MY[VAR\0\0", 8));
  EXPECT_EQ(file[68], 0xFF);
  EXPECT_EQ(file[69], 0x80);
}

TEST_F(Var8xTest, PrefixAndLongNames) {
  std::filesystem::create_directory(file("out"));
  put("out/LONGERNAME.bin", {7});
  // The second word is a prefix, so the input is out/LONGERNAME.bin and the output
  // out/LONGERNAME.8xp: the file name keeps all ten letters while the header holds eight.
  const Outcome r = var8x({"LONGERNAME", "out/", "-type", "prgm"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(file("out/LONGERNAME.8xp")),
            encoded("LONGERNA", {7}, TYPE_PROGRAM));
}

TEST_F(Var8xTest, StandardStreamsThroughDot) {
  put("in.bin", {0x0A, 0x00, 0x1A, 0xFF});
  // "." for -if and -of names the standard streams; the input arrives through the shell's <
  // redirection.
  const Outcome r = var8x({"A", "-if", ".", "-of", "."}, redirect("<", file("in.bin")));
  EXPECT_EQ(r.status, 0);
  // The status line goes to standard error so that standard output carries
  // nothing but the file.
  const Bytes expected = encoded("A", {0x0A, 0x00, 0x1A, 0xFF});
  EXPECT_EQ(r.out, std::string(expected.begin(), expected.end()));
  EXPECT_EQ(r.err, SUCCEEDED);
}

// The input is read whole before the output is written, so the shared path ends with the encoding
// of its old bytes, not of an empty or partly written file.
TEST_F(Var8xTest, SamePathForInputAndOutputConvertsTheOldContents) {
  put("x", {5, 6});
  const Outcome r = var8x({"A", "-if", "x", "-of", "x"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(file("x")), encoded("A", {5, 6}));
}

// The sizes mark the limits: 65537 bytes are refused on reading, while 65536 bytes and MAX_PAYLOAD
// + 1 bytes are read but fail conversion, so MAX_PAYLOAD is below 65536.
TEST_F(Var8xTest, EveryFailureHasItsMessageAndLeavesTheOutputAlone) {
  put("ok.bin", {1});
  put("big.bin", Bytes(65537, 1));
  put("max.bin", Bytes(65536, 1));
  put("toolarge.bin", Bytes(MAX_PAYLOAD + 1, 1));
  std::filesystem::create_directory(file("adir"));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"-of", "keep.8xp"}, BAD_PARAMETERS},
      {{"A", "-of", "keep.8xp", "-mem", "ROM"}, BAD_PARAMETERS},
      {{"A", "B", "C", "-of", "keep.8xp"}, BAD_PARAMETERS},
      {{"-if", "ok.bin", "-of", "keep.8xp"}, BAD_PARAMETERS},
      {{"A", "-of", "keep.8xp", "-comment"}, BAD_PARAMETERS},
      {{"A", "-if", "missing.bin", "-of", "keep.8xp"}, CANT_READ},
      {{"A", "-if", "big.bin", "-of", "keep.8xp"}, CANT_READ},
      {{"A", "-if", "adir", "-of", "keep.8xp"}, CANT_READ},
      {{"A", "-if", "max.bin", "-of", "keep.8xp"}, FAILED},
      {{"A", "-if", "toolarge.bin", "-of", "keep.8xp"}, FAILED},
  };
  const Bytes old = {'o', 'l', 'd'};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // keep.8xp is rewritten before each case, so every case starts from the old bytes and must
    // leave them exactly.
    put("keep.8xp", old);
    const Outcome r = var8x(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_file(file("keep.8xp")), old);
  }
  // A.8xp is the name that A would give without -of; no case wrote it instead of keep.8xp.
  EXPECT_FALSE(exists("A.8xp"));
}

TEST_F(Var8xTest, AFailedRunCreatesNothing) {
  // Each call supplies what the previous one lacked: arguments, then an A.bin, then an A.bin small
  // enough; those before the last create no A.8xp.
  EXPECT_EQ(var8x({}).err, BAD_PARAMETERS);
  EXPECT_EQ(var8x({"A"}).err, CANT_READ);
  put("A.bin", Bytes(MAX_PAYLOAD + 1, 0));
  EXPECT_EQ(var8x({"A"}).err, FAILED);
  EXPECT_FALSE(exists("A.8xp"));
  put("A.bin", {1});
  // The missing directory is reported as a write failure, and none of its path is created.
  EXPECT_EQ(var8x({"A", "-of", "no/such/dir/A.8xp"}).err, CANT_WRITE);
  EXPECT_FALSE(exists("no"));
}

TEST_F(Var8xTest, LargestPayloadConverts) {
  put("A.bin", counting_bytes(MAX_PAYLOAD));
  const Outcome r = var8x({"A"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(file("A.8xp")), encoded("A", counting_bytes(MAX_PAYLOAD)));
}

TEST_F(Var8xTest, WriteErrorsAreReported) {
  put("A.bin", {1, 2, 3});
  // Writes to /dev/full fail with ENOSPC on Linux; the second run reaches it through standard
  // output by way of -of ".".
  Outcome r = var8x({"A", "-of", "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, CANT_WRITE);

  r = var8x({"A", "-of", "."}, "</dev/null", ">/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, CANT_WRITE);
}

TEST_F(Var8xTest, AFileThatCannotBeWrittenWholeIsRemoved) {
  // The file size limit (1 KiB blocks) makes write(2) fail with EFBIG part
  // way through, as a full disk would.
  put("A.bin", Bytes(MAX_PAYLOAD, 0x42));
  put("A.8xp", {'o', 'l', 'd'});
  // trap '' XFSZ makes the shell ignore SIGXFSZ, and an ignored signal stays ignored across exec,
  // so the oversized write fails with an error instead of ending var8x. The old A.8xp is then gone
  // too, not kept.
  const Outcome r = var8x({"A"}, "</dev/null", "", "trap '' XFSZ; ulimit -f 8;");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, CANT_WRITE);
  EXPECT_FALSE(exists("A.8xp"));
}

TEST_F(Var8xTest, ReadErrorsAreReported) {
  std::filesystem::create_directory(file("adir"));
  // Three ways to fail on reading: a directory named by -if, a directory as standard input, and
  // standard input closed by <&-.
  const struct {
    std::vector<std::string> args;
    std::string stdin_redirect;
  } cases[] = {
      {{"A", "-if", "adir"}, "</dev/null"},
      {{"A", "-if", "."}, redirect("<", file("adir"))},
      {{"A", "-if", "."}, "<&-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stdin_redirect);
    const Outcome r = var8x(c.args, c.stdin_redirect);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, CANT_READ);
    EXPECT_FALSE(exists("A.8xp"));
  }
}

TEST_F(Var8xTest, ExtractsTheBytesOfAVariableFile) {
  const Bytes payload = counting_bytes(MAX_PAYLOAD, 9);
  put("HELLO.8xp", encoded("HELLO", payload));
  Outcome r = var8x({"-mode", "from", "HELLO"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, SUCCEEDED);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(file("HELLO.bin")), payload);

  // The header options have no effect in this direction; -type only picks
  // the extension of the derived input path.
  std::filesystem::create_directory(file("d"));
  put("d/SAVE.8xv", encoded("SAVE", {4, 5}, TYPE_APPVAR));
  // -type appv makes the derived input d/SAVE.8xv; the output is d/SAVE.bin, under the same
  // prefix.
  r = var8x({"SAVE", "d/", "-mode", "from", "-type", "appv", "-comment", "x",
             "-version", "9", "-mem", "arc"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(file("d/SAVE.bin")), (Bytes{4, 5}));

  r = var8x({"-mode", "from", "-if", "d/SAVE.8xv", "-of", "x.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(file("x.bin")), (Bytes{4, 5}));
}

TEST_F(Var8xTest, ExtractsThroughStandardStreams) {
  put("A.8xp", encoded("A", {0x0A, 0x00, 0x0D}));
  const Outcome r = var8x({"A", "-mode", "from", "-if", ".", "-of", "."},
                          redirect("<", file("A.8xp")));
  EXPECT_EQ(r.status, 0);
  // The extracted bytes include a zero, so the expected string is built with an explicit length of
  // 3.
  EXPECT_EQ(r.out, std::string("\x0A\x00\x0D", 3));
  EXPECT_EQ(r.err, SUCCEEDED);
}

TEST_F(Var8xTest, ABadVariableFileIsRefusedAndNothingIsWritten) {
  // cut lacks its last byte, bad_checksum has the low bit of its last byte flipped, too_big is a
  // whole file plus one trailing byte, raw.8xp holds bytes that were never encoded, and none.8xp
  // does not exist.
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
    const Outcome r = var8x({"-mode", "from", "-if", c.input, "-of", "keep.bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_file(file("keep.bin")), (Bytes{'o', 'l', 'd'}));
  }
  // With standard output as the target, a refused file must leave it empty: nothing is written
  // before the check fails.
  const Outcome r = var8x({"-mode", "from", "-if", "sum.8xp", "-of", "."});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, FAILED);
}

TEST_F(Var8xTest, ExtractionReportsWriteErrors) {
  put("A.8xp", encoded("A", {1}));
  // Extraction's write to standard output, sent to /dev/full, fails and is reported as a write
  // error with exit status 1.
  const Outcome r = var8x({"A", "-mode", "from", "-of", "."}, "</dev/null", ">/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, CANT_WRITE);
}

}  // namespace
