// The POSIX system calls beneath output_file.cc. Everything after the first
// open works relative to the output's directory, held open, so that no path
// is looked up twice and no temporary path is longer than the output's own.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__) || defined(__APPLE__)
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "output_file_sys.h"

namespace output_file_sys {

namespace {

// The named temporary file that a fatal signal must take with it, if any:
// its directory and its name. Only the signal handler and the code that
// creates and removes the file touch them, with the signals blocked.
std::atomic<int> pending_directory{-1};
std::atomic<const char*> pending_name{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

constexpr int CLEANUP_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                   SIGALRM, SIGUSR1, SIGUSR2};

void remove_pending_temp(int signal_number) {
  const char* name = pending_name.exchange(nullptr);
  if (name != nullptr) unlinkat(pending_directory.load(), name, 0);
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

// Holds the cleanup signals back while a temporary name comes into being or
// goes, so that none arrives between the name and its registration.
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

void register_pending(int directory, const std::string& name) {
  install_cleanup_handlers();
  pending_directory = directory;
  pending_name = name.c_str();
}

void forget_pending() { pending_name = nullptr; }

int fd_of(const Handle& handle) { return static_cast<int>(handle.get()); }

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when `name` in `directory` is, itself and not through a link, the
// open file `file`.
bool holds(int directory, const std::string& name, int file) {
  struct stat entry;
  struct stat opened;
  return fstatat(directory, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstat(file, &opened) == 0 && same_file(entry, opened);
}

// Splits a path into its directory and its last name: "a/b" into "a" and
// "b", "b" into "." and "b", "/b" into "/" and "b". False when the last name
// is not one a file can be made under.
bool split(const std::string& path, std::string* directory, std::string* name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    *directory = ".";
    *name = path;
  } else {
    *directory = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
  return !name->empty() && *name != "." && *name != "..";
}

int open_directory(const std::string& path) {
#ifdef O_PATH
  // Needs no read permission on the directory, only the search the path
  // itself needs.
  constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  return ::open(path.c_str(), flags);
}

// Opens the directory part of `path` into `place`, and takes its last name.
bool open_split(const std::string& path, Place* place) {
  std::string directory;
  if (!split(path, &directory, &place->name)) return false;
  place->directory = Handle(open_directory(directory));
  return place->directory.valid();
}

// Where the system itself found the open file `fd`: the path it resolved,
// links and all. Empty when it does not say.
std::string resolved_path(int fd) {
#if defined(__linux__)
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string path(4096, '\0');
  const ssize_t n = readlink(link.c_str(), path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return std::string();
  path.resize(static_cast<size_t>(n));
  return path;
#elif defined(F_GETPATH)
  std::string path(PATH_MAX, '\0');
  if (fcntl(fd, F_GETPATH, path.data()) != 0) return std::string();
  path.resize(path.find('\0'));
  return path;
#else
  (void)fd;
  return std::string();
#endif
}

// Nameless files need a way to be given a name afterwards: linkat with
// AT_EMPTY_PATH (which takes CAP_DAC_READ_SEARCH) or through /proc.
bool can_link_nameless() {
#if defined(O_TMPFILE) && defined(__linux__)
  static const bool proc = access("/proc/self/fd", X_OK) == 0;
  return proc;
#else
  return false;
#endif
}

bool link_nameless(int fd, int directory, const std::string& name) {
#if defined(O_TMPFILE) && defined(__linux__)
  if (linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), directory, name.c_str(),
                AT_SYMLINK_FOLLOW) == 0;
#else
  (void)fd, (void)directory, (void)name;
  errno = ENOTSUP;
  return false;
#endif
}

mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

#if defined(__linux__) || defined(__APPLE__)
#if defined(__APPLE__)
ssize_t list_attributes(int fd, char* names, size_t size) {
  return flistxattr(fd, names, size, 0);
}
ssize_t get_attribute(int fd, const char* name, void* value, size_t size) {
  return fgetxattr(fd, name, value, size, 0, 0);
}
int set_attribute(int fd, const char* name, const void* value, size_t size) {
  return fsetxattr(fd, name, value, size, 0, 0);
}
int remove_attribute(int fd, const char* name) {
  return fremovexattr(fd, name, 0);
}
#else
ssize_t list_attributes(int fd, char* names, size_t size) {
  return flistxattr(fd, names, size);
}
ssize_t get_attribute(int fd, const char* name, void* value, size_t size) {
  return fgetxattr(fd, name, value, size);
}
int set_attribute(int fd, const char* name, const void* value, size_t size) {
  return fsetxattr(fd, name, value, size, 0);
}
int remove_attribute(int fd, const char* name) {
  return fremovexattr(fd, name);
}
#endif

// The names of a file's extended attributes (the POSIX ACL among them, as
// system.posix_acl_access), or false when they cannot be listed. A
// filesystem without them has none.
bool attribute_names(int fd, std::vector<std::string>* names) {
  names->clear();
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = list_attributes(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::string list(static_cast<size_t>(size), '\0');
    const ssize_t n = list_attributes(fd, list.data(), list.size());
    if (n < 0 && errno == ERANGE) continue;  // it grew meanwhile
    if (n < 0) return false;
    for (size_t at = 0; at < static_cast<size_t>(n);) {
      const size_t end = list.find('\0', at);
      if (end == std::string::npos) break;
      names->push_back(list.substr(at, end - at));
      at = end + 1;
    }
    return true;
  }
  return false;
}

bool attribute_value(int fd, const std::string& name, std::string* value) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = get_attribute(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value->assign(static_cast<size_t>(size), '\0');
    const ssize_t n =
        get_attribute(fd, name.c_str(), value->data(), value->size());
    if (n < 0 && errno == ERANGE) continue;
    if (n < 0) return false;
    value->resize(static_cast<size_t>(n));
    return true;
  }
  return false;
}

// Gives `to` exactly the extended attributes of `from`: those it inherited
// from its directory (a default ACL, a security label) are replaced or
// removed. An attribute that cannot be set counts as given when `to`
// already holds the same value.
bool copy_attributes(int from, int to) {
  std::vector<std::string> wanted;
  std::vector<std::string> present;
  if (!attribute_names(from, &wanted) || !attribute_names(to, &present)) {
    return false;
  }
  for (const std::string& name : present) {
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
        remove_attribute(to, name.c_str()) != 0) {
      return false;
    }
  }
  std::string value;
  std::string held;
  for (const std::string& name : wanted) {
    if (!attribute_value(from, name, &value)) return false;
    if (set_attribute(to, name.c_str(), value.data(), value.size()) != 0 &&
        !(attribute_value(to, name, &held) && held == value)) {
      return false;
    }
  }
  return true;
}
#else
bool copy_attributes(int, int) { return true; }
#endif

// Gives `temp` a fresh name in `directory`: `make(name)` creates or links
// the file there, failing with EEXIST when the name is taken. The cleanup
// signals are held back until the name is registered for removal.
template <class Make>
bool take_fresh_name(int directory, Temp* temp, Make make) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string name = temp_file_name(static_cast<uint64_t>(getpid()), attempt);
    CleanupSignalsBlocked blocked;
    if (!make(name.c_str())) {
      if (errno == EEXIST) continue;
      return false;
    }
    temp->named = true;
    temp->name = std::move(name);
    register_pending(directory, temp->name);
    return true;
  }
  return false;
}

// Renames the named `temp` over `name`; from then on no signal may remove it.
bool rename_over(Temp* temp, int directory, const std::string& name) {
  CleanupSignalsBlocked blocked;
  if (renameat(directory, temp->name.c_str(), directory, name.c_str()) != 0) {
    return false;
  }
  forget_pending();
  temp->named = false;
  return true;
}

}  // namespace

void Handle::reset() {
  if (valid()) close(static_cast<int>(native_));
  native_ = NONE;
}

Found open_existing(const std::string& path, Existing* existing) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    existing->file = Handle(fd);
    struct stat st;
    if (fstat(fd, &st) != 0) return Found::REFUSED;
    if (!S_ISREG(st.st_mode)) {
      existing->kind = Kind::OTHER;
    } else {
      existing->kind = st.st_nlink > 0 ? Kind::REGULAR : Kind::UNLINKED;
    }
    return Found::FILE;
  }
  if (errno != ENOENT) return Found::REFUSED;
  // Nothing there, or a link that leads nowhere. The kernel would create
  // the link's target; like cp, var8x does not write through such a link.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return Found::REFUSED;
  return errno == ENOENT ? Found::NOTHING : Found::REFUSED;
}

bool open_place(const std::string& path, const Existing* existing,
                Place* place) {
  if (existing == nullptr) return open_split(path, place);
  const int file = fd_of(existing->file);
  // Most often the path names the file itself, not a link to it.
  if (open_split(path, place) &&
      holds(fd_of(place->directory), place->name, file)) {
    return true;
  }
  const std::string resolved = resolved_path(file);
  return !resolved.empty() && resolved[0] == '/' &&
         open_split(resolved, place) &&
         holds(fd_of(place->directory), place->name, file);
}

bool create_temp(const Place& place, bool for_new_file, Temp* temp) {
  const int directory = fd_of(place.directory);
#ifdef O_TMPFILE
  if (can_link_nameless()) {
    const int fd = openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC,
                          for_new_file ? 0666 : 0600);
    if (fd >= 0) {
      temp->file = Handle(fd);
      temp->named = false;
      return true;
    }
  }
#endif
  return take_fresh_name(directory, temp, [directory, temp](const char* name) {
    const int fd =
        openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) temp->file = Handle(fd);
    return fd >= 0;
  });
}

void discard(Temp* temp) {
  temp->file.reset();
  if (!temp->named) return;
  CleanupSignalsBlocked blocked;
  const int directory = pending_directory.load();
  forget_pending();
  unlinkat(directory, temp->name.c_str(), 0);
  temp->named = false;
}

bool write_all(const Handle& file, const uint8_t* data, size_t size) {
  const int fd = fd_of(file);
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool copy_identity(const Handle& from, const Handle& to) {
  struct stat old;
  struct stat now;
  if (fstat(fd_of(from), &old) != 0 || fstat(fd_of(to), &now) != 0) {
    return false;
  }
  // The owner first: a change of owner clears the set-user-ID bits. One
  // call for both, so that a group we may give is not given alone.
  if ((old.st_uid != now.st_uid || old.st_gid != now.st_gid) &&
      fchown(fd_of(to), old.st_uid, old.st_gid) != 0) {
    return false;
  }
  // The mode before the ACL: setting the ACL sets the group bits from its
  // mask, as the old file has them.
  if (fchmod(fd_of(to), old.st_mode & 07777) != 0 ||
      !copy_attributes(fd_of(from), fd_of(to))) {
    return false;
  }
  // A set-group-ID bit that we may not set is dropped without an error.
  return fstat(fd_of(to), &now) == 0 && now.st_uid == old.st_uid &&
         now.st_gid == old.st_gid &&
         (now.st_mode & 07777) == (old.st_mode & 07777);
}

bool take_new_file_mode(const Temp& temp) {
  // A nameless file was made as any new file is; a named one only its owner
  // could open until now.
  if (!temp.named) return true;
  return fchmod(fd_of(temp.file), 0666 & ~current_umask()) == 0;
}

bool flush(const Handle& file) {
#if defined(__linux__)
  return fdatasync(fd_of(file)) == 0;
#else
  return fsync(fd_of(file)) == 0;
#endif
}

bool publish(Temp* temp, const Place& place) {
  const int directory = fd_of(place.directory);
  if (temp->named) return rename_over(temp, directory, place.name);
  const int fd = fd_of(temp->file);
  // A new name is taken in one step where nothing is there yet. Over an
  // existing file the nameless one first needs a name of its own to rename;
  // should the rename fail, discard() removes that name again.
  if (link_nameless(fd, directory, place.name)) return true;
  if (errno != EEXIST) return false;
  return take_fresh_name(directory, temp,
                         [fd, directory](const char* name) {
                           return link_nameless(fd, directory, name);
                         }) &&
         rename_over(temp, directory, place.name);
}

bool reserve(const Handle& file, size_t size) {
  const int fd = fd_of(file);
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (size == 0) return true;
  const off_t length = static_cast<off_t>(size);
#if defined(__linux__)
  // Without FALLOC_FL_KEEP_SIZE, so that the file-size limit is checked too.
  const int error = fallocate(fd, 0, 0, length) == 0 ? 0 : errno;
#else
  const int error = posix_fallocate(fd, 0, length);
#endif
  if (error == 0) return true;
  // A failed reservation may have grown the file in part: its old end is
  // put back, and the old bytes before it were never touched.
  if (st.st_size < length) (void)!ftruncate(fd, st.st_size);
  // A filesystem that cannot reserve space gets the writes without it, as
  // `>` would.
  return error == EOPNOTSUPP;
}

bool write_from_start(const Handle& file, const uint8_t* data, size_t size) {
  return lseek(fd_of(file), 0, SEEK_SET) == 0 && write_all(file, data, size);
}

bool truncate_at(const Handle& file, size_t size) {
  return ftruncate(fd_of(file), static_cast<off_t>(size)) == 0;
}

}  // namespace output_file_sys
