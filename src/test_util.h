// Helpers shared by the tests: a scratch directory and a fixture around it,
// whole-file access, a buffer's bytes, running commands (the built wrap8x among
// them) and running code as another user. Paths are UTF-8 text, as the
// program takes them.
#ifndef WRAP8X_TEST_UTIL_H_
#define WRAP8X_TEST_UTIL_H_

#ifdef _WIN32
// Only what the helpers below use: the rest of windows.h would name `byte`,
// `min` and more in every test.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A path from UTF-8 text; a narrow path means the ANSI code page on Windows.
inline std::filesystem::path fs_path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes out of scope.
class TempDir {
 public:
  TempDir() {
    std::error_code error;
    const std::filesystem::path base =
        std::filesystem::temp_directory_path(error);
    std::random_device seed;
    for (int attempt = 0; !error && attempt < 100; ++attempt) {
      const std::filesystem::path candidate =
          base / ("wrap8x-test-" + std::to_string(seed()));
      if (std::filesystem::create_directory(candidate, error)) {
        path_ = utf8_of(candidate);
        break;
      }
    }
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(fs_path(path_), ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline Bytes read_file(const std::string& path) {
  std::ifstream in(fs_path(path), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in),
               std::istreambuf_iterator<char>());
}

inline std::string read_text(const std::string& path) {
  const Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

inline bool write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(fs_path(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// The names in a directory, sorted.
inline std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(fs_path(path), error)) {
    names.push_back(utf8_of(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// n bytes counting up from `first`, wrapping at 256.
inline Bytes counting_bytes(size_t n, uint8_t first = 0) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// The written bytes of a ByteBuffer, and bytes appended to one.
template <class Buffer>
Bytes contents(const Buffer& buffer) {
  return Bytes(buffer.data(), buffer.data() + buffer.length());
}

template <class Buffer>
void fill(Buffer& buffer, const Bytes& bytes) {
  buffer.append_bytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// A test with a scratch directory of its own.
class ScratchDirTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  void put(const std::string& name, const Bytes& bytes) {
    ASSERT_TRUE(write_file(file(name), bytes));
  }
  TempDir dir_;
};

// ---- Running commands: through sh, or through cmd on Windows. ----

#ifdef _WIN32
inline constexpr bool ON_WINDOWS = true;
// Status lines are text, and Windows text lines end in CR LF.
inline constexpr char EOL[] = "\r\n";
inline const std::string NO_INPUT = "<NUL";
#else
inline constexpr bool ON_WINDOWS = false;
inline constexpr char EOL[] = "\n";
inline const std::string NO_INPUT = "</dev/null";
#endif

// (Built with append only: GCC 12 warns wrongly about
// `"literal" + std::string` at -O3.)
inline std::string line(const char* text) {
  return std::string(text).append(EOL);
}

inline const std::string SUCCEEDED = line("Conversion succeeded.");
inline const std::string BAD_PARAMETERS = line("Bad parameters.");
inline const std::string CANT_READ = line("Can't read input file.");
inline const std::string FAILED = line("Conversion failed.");
inline const std::string CANT_WRITE = line("Can't write output file.");

#ifdef _WIN32
// The text as one argument for a program started by cmd: in double quotes,
// with the quoting of the C runtime's argument parser.
inline std::string quote(const std::string& text) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
    } else {
      if (c == '"') quoted.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    quoted.push_back(c);
  }
  quoted.append(backslashes, '\\');
  quoted.push_back('"');
  return quoted;
}
#else
// The text as one word for sh.
inline std::string quote(const std::string& text) {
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
#endif

#ifdef WRAP8X_BINARY
// The built wrap8x, for the tests that run it. Under wine the build
// directory's host path means nothing: there it is the wrap8x.exe beside the
// test program.
inline std::string wrap8x_path() {
#ifdef _WIN32
  std::wstring self(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, self.data(), 32768);
  self.resize(n);
  return utf8_of(std::filesystem::path(self).parent_path() / "wrap8x.exe");
#else
  return WRAP8X_BINARY;
#endif
}
#endif

// Runs a command line in `directory` (cmd on Windows; sh elsewhere, with $V
// naming wrap8x where the test has it) and returns its exit status, or -1
// when it did not end normally.
inline int run_command(const std::string& directory,
                       const std::string& command) {
#ifdef _WIN32
  std::string windows_directory = directory;
  std::replace(windows_directory.begin(), windows_directory.end(), '/', '\\');
  std::string script = "cd /d ";
  script.append(quote(windows_directory)).append(" && ").append(command);
  return _wsystem(fs_path(script).c_str());
#else
  std::string script = "cd ";
  script.append(quote(directory)).append(" || exit 99; ");
#ifdef WRAP8X_BINARY
  script.append("V=").append(quote(wrap8x_path())).append("; ");
#endif
  script.append(command);
  const int raw = std::system(script.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
}

// A redirection of `stream` ("<", ">") to `path`, for sh and cmd alike.
inline std::string redirect(const char* stream, const std::string& path) {
  return std::string(stream).append(quote(path));
}

#ifdef WRAP8X_BINARY
// The command that starts wrap8x with these arguments.
inline std::string wrap8x_command(const std::vector<std::string>& args) {
  std::string command = quote(wrap8x_path());
  for (const std::string& arg : args) command.append(" ").append(quote(arg));
  return command;
}

// What a run of wrap8x printed, and its exit status.
struct Wrap8xRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs wrap8x with these arguments in `directory`: `stdin_redirect` (by
// default an empty input) and, where `stdout_redirect` is not given, its
// standard output and error captured in two files there, which are then
// removed. `setup` (sh only) runs first, in the same shell.
inline Wrap8xRun run_wrap8x_in(const std::string& directory,
                               const std::vector<std::string>& args,
                               const std::string& stdin_redirect = NO_INPUT,
                               const std::string& stdout_redirect = ">.stdout",
                               const std::string& setup = "") {
  const std::string out = directory + "/.stdout";
  const std::string err = directory + "/.stderr";
  std::string command = setup;
  if (!ON_WINDOWS) command.append(" exec");
  command.append(" ").append(wrap8x_command(args));
  command.append(" ").append(stdin_redirect).append(" ");
  command.append(stdout_redirect).append(" 2>.stderr");
  Wrap8xRun run;
  run.status = run_command(directory, command);
  run.out = read_text(out);
  run.err = read_text(err);
  std::error_code ignored;
  std::filesystem::remove(fs_path(out), ignored);
  std::filesystem::remove(fs_path(err), ignored);
  return run;
}
#endif  // WRAP8X_BINARY

#ifndef _WIN32
// Runs `body` in a child process as the user and group `id`, with no
// supplementary groups, and returns what it returned (0 to 255); -1 when the
// child could not become that user or did not end normally. A body that
// waits for ever (on a FIFO, say) ends after 20 seconds, as a failure.
inline int as_user(unsigned id, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(20);
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) {
      _exit(255);
    }
    _exit(body() & 0xFF);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) == 255) {
    return -1;
  }
  return WEXITSTATUS(status);
}

#define NEEDS_ROOT() \
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as other users"

// The signals whose default action ends a process, but SIGKILL, which
// nothing can catch: the real-time ones too.
inline std::vector<int> ending_signals() {
  std::vector<int> signals = {
      SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
      SIGFPE,    SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM,
      SIGXCPU,   SIGXFSZ, SIGPROF, SIGSYS,  SIGVTALRM,
#ifdef SIGPOLL
      SIGPOLL,
#endif
#ifdef SIGPWR
      SIGPWR,
#endif
#ifdef SIGSTKFLT
      SIGSTKFLT,
#endif
#ifdef SIGEMT
      SIGEMT,
#endif
#ifdef SIGLOST
      SIGLOST,
#endif
  };
#ifdef SIGRTMIN
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
#endif
  return signals;
}
#endif  // _WIN32

#if defined(__linux__)
// A POSIX ACL as the kernel stores it in system.posix_acl_access (or
// system.posix_acl_default): version 2, then (tag, permissions, id)
// entries, all little-endian.
inline std::string acl_xattr(unsigned user, unsigned user_permissions,
                             unsigned group_permissions, unsigned mask) {
  std::string acl;
  auto put = [&acl](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      acl.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
  };
  put(2, 4);
  const uint32_t undefined = 0xFFFFFFFF;
  const uint32_t entries[][3] = {{0x01, 6, undefined},
                                 {0x02, user_permissions, user},
                                 {0x04, group_permissions, undefined},
                                 {0x10, mask, undefined},
                                 {0x20, 0, undefined}};
  for (const auto& entry : entries) {
    put(entry[0], 2);
    put(entry[1], 2);
    put(entry[2], 4);
  }
  return acl;
}

// An extended attribute's value, or "(none)".
inline std::string xattr_of(const std::string& path, const char* name) {
  std::string value(256, '\0');
  const ssize_t n = getxattr(path.c_str(), name, value.data(), value.size());
  return n < 0 ? std::string("(none)") : value.substr(0, size_t(n));
}

// The inode number of what `path` names, links followed; 0 when nothing.
inline ino_t inode_of(const std::string& path) {
  struct stat st = {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// What a user can tell of the file at `path` (links followed), its inode
// number aside, in one line that a failed comparison prints: its bytes (as
// a size and a hash), owner, group and mode, every extended attribute with
// its value (the ACL among them), and its inode flags and extended flags.
inline std::string file_state(const std::string& path) {
  struct stat st = {};
  if (stat(path.c_str(), &st) != 0) return "(nothing)";
  const Bytes bytes = read_file(path);
  uint64_t hash = 0xCBF29CE484222325U;  // FNV-1a
  for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3U;
  std::ostringstream state;
  state << bytes.size() << " bytes (" << std::hex << hash << std::dec << "), "
        << st.st_uid << ":" << st.st_gid << " " << std::oct
        << (st.st_mode & 07777) << std::dec << ", attributes {";
  std::string names(4096, '\0');
  const ssize_t n = listxattr(path.c_str(), names.data(), names.size());
  if (n < 0) {
    state << "unknown: " << std::strerror(errno);
  } else {
    names.resize(static_cast<size_t>(n));
    std::vector<std::string> sorted;
    for (size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
      sorted.push_back(names.c_str() + at);
    }
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& name : sorted) {
      const std::string value = xattr_of(path, name.c_str());
      std::ostringstream hex;
      for (char c : value) {
        const unsigned byte = static_cast<unsigned char>(c);
        hex << std::hex << (byte >> 4) << (byte & 0xF);
      }
      state << " " << name << "=" << hex.str();
    }
  }
  state << " }, flags ";
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int flags = 0;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    // The filesystem's own record of how it keeps the file is left out.
    state << std::hex << (flags & ~(FS_EXTENT_FL | FS_INLINE_DATA_FL))
          << std::dec;
  } else {
    state << "unknown";
  }
  // The rest of the inode (xfs, ext4): extended flags, DAX among them,
  // project id and extent size hints. That the file has attributes, or
  // blocks reserved past its end (as a write in place reserves them), is
  // the filesystem's own record.
  struct fsxattr x = {};
  if (fd >= 0 && ioctl(fd, FS_IOC_FSGETXATTR, &x) == 0) {
    state << ", xflags " << std::hex
          << (x.fsx_xflags & ~(FS_XFLAG_HASATTR | FS_XFLAG_PREALLOC))
          << std::dec << ", project " << x.fsx_projid << ", extent size "
          << x.fsx_extsize << ", CoW extent size " << x.fsx_cowextsize;
  } else {
    state << ", xflags unknown";
  }
  if (fd >= 0) close(fd);
  return state.str();
}
#endif  // __linux__

// The rows of DIR/MANIFEST.tsv, which lists a corpus of real files: each
// row's cells by the column names of the first line (empty where a row is
// short), and under "path" the path of the row's file. Empty when there is no
// manifest.
inline std::vector<std::map<std::string, std::string>> read_manifest(
    const std::string& dir) {
  const auto cells_of = [](const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream split(line);
    for (std::string cell; std::getline(split, cell, '\t');) {
      cells.push_back(cell);
    }
    return cells;
  };
  std::vector<std::map<std::string, std::string>> rows;
  std::ifstream manifest(fs_path(dir + "/MANIFEST.tsv"));
  std::string line;
  if (!std::getline(manifest, line)) return rows;
  const std::vector<std::string> columns = cells_of(line);
  while (std::getline(manifest, line)) {
    if (line.empty()) continue;
    const std::vector<std::string> cells = cells_of(line);
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < columns.size(); ++i) {
      row[columns[i]] = i < cells.size() ? cells[i] : "";
    }
    row["path"] = dir + "/" + row["file"];
    rows.push_back(std::move(row));
  }
  return rows;
}

#endif  // WRAP8X_TEST_UTIL_H_
