// The POSIX side of platform.h.
#include "buffer/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "buffer/byte_buffer.h"

namespace {

// The temporary file that a fatal signal must take with it, if any.
std::atomic<const char*> pending_temp{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

void remove_pending_temp(int signal_number) {
  const char* path = pending_temp.exchange(nullptr);
  if (path != nullptr) unlink(path);
  // End with the same signal, as whoever sent it expects.
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
}

// Signals stay ignored where the caller ignores them (nohup, say).
void install_cleanup_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal_number : CLEANUP_SIGNALS) {
    struct sigaction old = {};
    if (sigaction(signal_number, nullptr, &old) != 0 ||
        old.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action = {};
    action.sa_handler = remove_pending_temp;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

// Holds the cleanup signals back while a temporary file comes into being, so
// that none can arrive between its creation and its registration.
class CleanupSignalsBlocked {
 public:
  CleanupSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : CLEANUP_SIGNALS) sigaddset(&set, signal_number);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~CleanupSignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
  CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// Everything up to and including the last "/", or "" for a bare name.
std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links from `path` to the file they lead to, which need not
// exist yet. False on a loop or a link that cannot be read.
bool follow_links(const std::string& path, std::string* target) {
  *target = path;
  // The limit the kernel itself applies to a chain of links.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (lstat(target->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char link[PATH_MAX];
    const ssize_t n = readlink(target->c_str(), link, sizeof link);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof link) return false;
    const std::string contents(link, static_cast<size_t>(n));
    *target = contents[0] == '/' ? contents : directory_of(*target) + contents;
  }
  return false;
}

// Creates a new file next to `final_path` with the mode (and, where allowed,
// the owner) of `existing`, or the mode a new file gets when it is null.
// Registers it for removal by a fatal signal. -1 with errno set on failure.
int create_temp(const std::string& final_path, const struct stat* existing,
                std::string* temp_path) {
  const std::string directory = directory_of(final_path);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    *temp_path =
        directory + temp_file_name(static_cast<uint64_t>(getpid()), attempt);
    const int fd = ::open(temp_path->c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    pending_temp = temp_path->c_str();
    if (existing == nullptr) return fd;
    // The owner first: a change of owner clears the set-user-ID bits.
    if (existing->st_uid != geteuid() || existing->st_gid != getegid()) {
      (void)!fchown(fd, existing->st_uid, existing->st_gid);
    }
    if (fchmod(fd, existing->st_mode & 07777) == 0) return fd;
    const int error = errno;
    close(fd);
    unlink(temp_path->c_str());
    pending_temp = nullptr;
    errno = error;
    break;
  }
  temp_path->clear();
  return -1;
}

}  // namespace

void prepare_process() { signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

UniqueFile open_input_file(const std::string& path) {
  return UniqueFile(std::fopen(path.c_str(), "rb"));
}

std::FILE* binary_standard_input() { return stdin; }
std::FILE* binary_standard_output() { return stdout; }

bool is_standard_output(const std::string& path) {
  if (path == STDIO_NAME) return true;
  struct stat out;
  struct stat file;
  return fstat(STDOUT_FILENO, &out) == 0 && stat(path.c_str(), &file) == 0 &&
         out.st_dev == file.st_dev && out.st_ino == file.st_ino;
}

bool OutputFile::open(const std::string& path) {
  abandon();
  std::string target;
  if (!follow_links(path, &target)) return false;
  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if (!is_standard_output(path) && (!exists || S_ISREG(st.st_mode))) {
    CleanupSignalsBlocked blocked;
    install_cleanup_handlers();
    const int fd = create_temp(target, exists ? &st : nullptr, &temp_path_);
    if (fd >= 0) {
      final_path_ = target;
      stream_.reset(fdopen(fd, "wb"));
      if (stream_ != nullptr) return true;
      close(fd);
      abandon();
      return false;
    }
    // A directory that admits no new file: the file itself may still be
    // writable. Any other failure (a full disk, say) must not truncate it.
    if (!exists || (errno != EACCES && errno != EPERM)) return false;
  }
  final_path_ = path;
  stream_.reset(std::fopen(path.c_str(), "wb"));
  // Never a device such as /dev/full, a pipe, or a symbolic link (whose
  // target is what gets written).
  struct stat written;
  remove_on_abandon_ = stream_ != nullptr &&
                       lstat(path.c_str(), &written) == 0 &&
                       S_ISREG(written.st_mode);
  return stream_ != nullptr;
}

bool replace_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void remove_file(const std::string& path) { unlink(path.c_str()); }

void forget_pending_temp() { pending_temp = nullptr; }
