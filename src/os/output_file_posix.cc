// The POSIX system calls beneath output_file.cc. Everything after the first
// open works relative to the output's directory, held open, so that no path
// is looked up twice and no temporary path is longer than the output's own.
// What only Linux has (nameless files, /proc, extended attributes, inode
// flags, the directory's append-only attribute) is in the section marked so.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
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

Error last_error() { return Error(errno, std::generic_category()); }

Error error_of(int code) { return Error(code, std::generic_category()); }

int fd_of(const Handle& handle) { return static_cast<int>(handle.get()); }

// The signals whose default action ends the process, all of which must take
// a named temporary file with them. SIGKILL cannot be caught.
const std::vector<int>& ending_signals() {
  static const std::vector<int> all = [] {
    std::vector<int> signals = {
        SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
        SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
        SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
#ifdef SIGPOLL
        SIGPOLL,
#endif
#ifdef SIGPWR
        SIGPWR,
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
  }();
  return all;
}

// The named temporary file that a signal must take with it, if any: its
// directory and its name. Only the signal handler and the code that names
// and removes the file touch them, with the signals blocked.
std::atomic<int> pending_directory{-1};
std::atomic<const char*> pending_name{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

#ifdef NSIG
constexpr int SIGNAL_COUNT = NSIG;
#else
constexpr int SIGNAL_COUNT = 65;
#endif
// What each signal did before the handler took it over.
struct sigaction previous_actions[SIGNAL_COUNT];

void remove_pending_temp(int signal_number) {
  const char* name = pending_name.exchange(nullptr);
  if (name != nullptr) unlinkat(pending_directory.load(), name, 0);
  // Then whatever the signal did before: most often the end of the process,
  // with the same signal, as whoever sent it expects.
  sigaction(signal_number, &previous_actions[signal_number], nullptr);
  raise(signal_number);
}

// Takes over each signal that is not ours already; signals stay ignored
// where the caller ignores them (nohup, say).
void install_cleanup_handlers() {
  for (int signal_number : ending_signals()) {
    if (signal_number <= 0 || signal_number >= SIGNAL_COUNT) continue;
    struct sigaction old = {};
    if (sigaction(signal_number, nullptr, &old) != 0 ||
        old.sa_handler == SIG_IGN || old.sa_handler == remove_pending_temp) {
      continue;
    }
    previous_actions[signal_number] = old;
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
    for (int signal_number : ending_signals()) sigaddset(&set, signal_number);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~CleanupSignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
  CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

void register_pending(Temp* temp, int directory, std::string name) {
  install_cleanup_handlers();
  temp->named = true;
  temp->name = std::move(name);
  pending_directory = directory;
  pending_name = temp->name.c_str();
}

void forget_pending(Temp* temp) {
  pending_name = nullptr;
  temp->named = false;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ---- What only Linux (and in part macOS) has. ----

// Nameless files need a way to be given a name afterwards: linkat with
// AT_EMPTY_PATH (which takes CAP_DAC_READ_SEARCH) or through /proc.
bool can_link_nameless() {
#if defined(O_TMPFILE) && defined(__linux__)
  return access("/proc/self/fd", X_OK) == 0;
#else
  return false;
#endif
}

Error link_by_descriptor(int fd, int directory, const std::string& name) {
#if defined(O_TMPFILE) && defined(__linux__)
  if (linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return {};
  if (errno != ENOENT) return last_error();
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), directory, name.c_str(),
             AT_SYMLINK_FOLLOW) == 0) {
    return {};
  }
  return last_error();
#else
  (void)fd, (void)directory, (void)name;
  return error_of(ENOTSUP);
#endif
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
// system.posix_acl_access). A filesystem without them has none.
Error attribute_names(int fd, std::vector<std::string>* names) {
  names->clear();
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = list_attributes(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? Error{} : last_error();
    std::string list(static_cast<size_t>(size), '\0');
    const ssize_t n = list_attributes(fd, list.data(), list.size());
    if (n < 0 && errno == ERANGE) continue;  // it grew meanwhile
    if (n < 0) return last_error();
    for (size_t at = 0; at < static_cast<size_t>(n);) {
      const size_t end = list.find('\0', at);
      if (end == std::string::npos) break;
      names->push_back(list.substr(at, end - at));
      at = end + 1;
    }
    return {};
  }
  return error_of(ERANGE);
}

Error attribute_value(int fd, const std::string& name, std::string* value) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = get_attribute(fd, name.c_str(), nullptr, 0);
    if (size < 0) return last_error();
    value->assign(static_cast<size_t>(size), '\0');
    const ssize_t n =
        get_attribute(fd, name.c_str(), value->data(), value->size());
    if (n < 0 && errno == ERANGE) continue;
    if (n < 0) return last_error();
    value->resize(static_cast<size_t>(n));
    return {};
  }
  return error_of(ERANGE);
}

// Gives `to` exactly the extended attributes of `from`: those it inherited
// from its directory (a default ACL, a security label) are replaced or
// removed. An attribute that cannot be set counts as given when `to`
// already holds the same value.
Error copy_extended_attributes(int from, int to) {
  std::vector<std::string> wanted;
  std::vector<std::string> present;
  if (Error error = attribute_names(from, &wanted)) return error;
  if (Error error = attribute_names(to, &present)) return error;
  for (const std::string& name : present) {
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
        remove_attribute(to, name.c_str()) != 0) {
      return last_error();
    }
  }
  std::string value;
  std::string held;
  for (const std::string& name : wanted) {
    if (Error error = attribute_value(from, name, &value)) return error;
    if (set_attribute(to, name.c_str(), value.data(), value.size()) != 0) {
      const Error error = last_error();
      if (attribute_value(to, name, &held) || held != value) return error;
    }
  }
  return {};
}
#else
Error copy_extended_attributes(int, int) { return {}; }
#endif

#if defined(FS_IOC_GETFLAGS) && defined(FS_NOCOW_FL)
// The inode flags that chattr sets: the rest (extents, inline data,
// encryption, ...) are the filesystem's own record of how it keeps the file.
constexpr int SETTABLE_FLAGS =
    FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_IMMUTABLE_FL |
    FS_APPEND_FL | FS_NODUMP_FL | FS_NOATIME_FL | FS_NOCOMP_FL |
    FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_DIRSYNC_FL | FS_TOPDIR_FL |
    FS_NOCOW_FL | FS_PROJINHERIT_FL;

// Where the filesystem has no inode flags, or no project ids, there are none
// to carry.
bool no_such_feature(int error) {
  return error == ENOTTY || error == ENOTSUP || error == EOPNOTSUPP ||
         error == EINVAL;
}

Error copy_inode_flags(int from, int to) {
  int wanted = 0;
  int present = 0;
  if (ioctl(from, FS_IOC_GETFLAGS, &wanted) != 0) {
    return no_such_feature(errno) ? Error{} : last_error();
  }
  if (ioctl(to, FS_IOC_GETFLAGS, &present) != 0) return last_error();
  constexpr int USER = SETTABLE_FLAGS;
  if ((wanted & USER) == (present & USER)) return {};
  int flags = (present & ~USER) | (wanted & USER);
  if (ioctl(to, FS_IOC_SETFLAGS, &flags) != 0) return last_error();
  // A flag that the filesystem drops without a word is not carried either.
  if (ioctl(to, FS_IOC_GETFLAGS, &present) != 0) return last_error();
  return (present & USER) == (wanted & USER) ? Error{} : error_of(EPERM);
}

Error copy_project_id(int from, int to) {
#ifdef FS_IOC_FSGETXATTR
  struct fsxattr wanted = {};
  struct fsxattr present = {};
  if (ioctl(from, FS_IOC_FSGETXATTR, &wanted) != 0) {
    return no_such_feature(errno) ? Error{} : last_error();
  }
  if (ioctl(to, FS_IOC_FSGETXATTR, &present) != 0) return last_error();
  if (present.fsx_projid == wanted.fsx_projid) return {};
  present.fsx_projid = wanted.fsx_projid;
  return ioctl(to, FS_IOC_FSSETXATTR, &present) == 0 ? Error{} : last_error();
#else
  (void)from, (void)to;
  return {};
#endif
}
#endif

// ---- The calls every POSIX system has. ----

// Splits a path into its directory and its last name: "a/b" into "a" and
// "b", "b" into "." and "b", "/b" into "/" and "b".
void split(const std::string& path, std::string* directory, std::string* name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    directory->assign(1, '.');
    *name = path;
  } else {
    *directory = path.substr(0, slash == 0 ? 1 : slash);
    *name = path.substr(slash + 1);
  }
}

Error fill_existing(int fd, Existing* existing) {
  existing->file = Handle(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) return last_error();
  if (!S_ISREG(st.st_mode)) {
    existing->kind = S_ISDIR(st.st_mode) ? Kind::DIRECTORY : Kind::OTHER;
  } else {
    existing->kind = st.st_nlink > 0 ? Kind::REGULAR : Kind::UNLINKED;
  }
  return {};
}

}  // namespace

void Handle::reset() {
  if (valid()) close(static_cast<int>(native_));
  native_ = NONE;
}

Error open_existing(const std::string& path, Existing* existing) {
  // Only to know that a file is there: the verdict is the open's.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return last_error();
  // With O_CREAT, as `>` opens, for the kernel applies fs.protected_regular
  // and fs.protected_fifos to such opens only. The file is there, so nothing
  // is created, but for one that vanished since the stat: then an empty file
  // takes its place, as `>` would have made it at that moment, and is
  // replaced like any other.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  return fill_existing(fd, existing);
}

Error look_up_entry(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? Error{} : last_error();
}

Error open_standard_output_file(const std::string& path, Existing* existing) {
  return open_existing(path, existing);
}

Error split_path(const std::string& path, std::string* directory,
                 std::string* name) {
  split(path, directory, name);
  return {};
}

Error resolved_path(const Handle& file, std::string* path) {
#if defined(__linux__)
  const std::string link = "/proc/self/fd/" + std::to_string(fd_of(file));
  path->assign(4096, '\0');
  const ssize_t n = readlink(link.c_str(), path->data(), path->size());
  if (n < 0) return last_error();
  if (static_cast<size_t>(n) >= path->size()) return error_of(ENAMETOOLONG);
  path->resize(static_cast<size_t>(n));
#elif defined(F_GETPATH)
  path->assign(PATH_MAX, '\0');
  if (fcntl(fd_of(file), F_GETPATH, path->data()) != 0) return last_error();
  path->resize(path->find('\0'));
#else
  (void)file, (void)path;
  return error_of(ENOTSUP);
#endif
  // Anything else ("pipe:[...]", say) is no path to a file.
  return !path->empty() && (*path)[0] == '/' ? Error{} : error_of(ENOENT);
}

Error open_directory(const std::string& path, Handle* directory) {
#ifdef O_PATH
  // Needs no read permission on the directory, only the search the path
  // itself needs.
  constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return last_error();
  *directory = Handle(fd);
  return {};
}

Error names_file(const Handle& directory, const std::string& name,
                 const Handle& file, bool* same) {
  struct stat entry;
  struct stat opened;
  if (fstatat(fd_of(directory), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) !=
          0 ||
      fstat(fd_of(file), &opened) != 0) {
    return last_error();
  }
  *same = same_file(entry, opened);
  return {};
}

Error check_directory_allows_renames(const Handle& directory) {
#if defined(__linux__) && defined(STATX_ATTR_APPEND)
  // statx tells without read permission on the directory, and the kernel
  // keeps these attributes for every filesystem that has them.
  struct statx st = {};
  if (statx(fd_of(directory), "", AT_EMPTY_PATH, 0, &st) != 0) {
    return errno == ENOSYS ? Error{} : last_error();
  }
  constexpr uint64_t FIXED = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  return (st.stx_attributes & st.stx_attributes_mask & FIXED) != 0
             ? error_of(EPERM)
             : Error{};
#else
  (void)directory;
  return {};
#endif
}

Error create_nameless(const Handle& directory, bool for_new_file, Temp* temp) {
#if defined(O_TMPFILE) && defined(__linux__)
  if (!can_link_nameless()) return error_of(ENOTSUP);
  const int fd = openat(fd_of(directory), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC,
                        for_new_file ? 0666 : 0600);
  if (fd < 0) {
    // A kernel or filesystem without them says so in one of these ways.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
      return error_of(ENOTSUP);
    }
    return last_error();
  }
  temp->file = Handle(fd);
  temp->named = false;
  return {};
#else
  (void)directory, (void)for_new_file, (void)temp;
  return error_of(ENOTSUP);
#endif
}

Error create_named(const Handle& directory, const std::string& name,
                   bool for_new_file, Temp* temp) {
  const CleanupSignalsBlocked blocked;
  const int fd = openat(fd_of(directory), name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        for_new_file ? 0666 : 0600);
  if (fd < 0) return last_error();
  temp->file = Handle(fd);
  register_pending(temp, fd_of(directory), name);
  return {};
}

Error link_nameless(Temp* temp, const Handle& directory,
                    const std::string& name, bool temporary) {
  const int fd = fd_of(temp->file);
  if (!temporary) return link_by_descriptor(fd, fd_of(directory), name);
  const CleanupSignalsBlocked blocked;
  if (Error error = link_by_descriptor(fd, fd_of(directory), name)) {
    return error;
  }
  register_pending(temp, fd_of(directory), name);
  return {};
}

void discard(Temp* temp, const Handle& directory) {
  temp->file.reset();
  if (!temp->named) return;
  const CleanupSignalsBlocked blocked;
  forget_pending(temp);
  unlinkat(fd_of(directory), temp->name.c_str(), 0);
}

Error rename_temp(Temp* temp, const Handle& directory, const std::string& name,
                  bool replace) {
  const int dir = fd_of(directory);
  const CleanupSignalsBlocked blocked;
  int result = -1;
  if (replace) {
    result = renameat(dir, temp->name.c_str(), dir, name.c_str());
  } else {
#ifdef RENAME_NOREPLACE
    result =
        renameat2(dir, temp->name.c_str(), dir, name.c_str(), RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL)
#endif
    {
      // Without it: a link fails where the name is taken, and the
      // temporary name goes after.
      result = linkat(dir, temp->name.c_str(), dir, name.c_str(), 0);
      if (result == 0) unlinkat(dir, temp->name.c_str(), 0);
    }
  }
  if (result != 0) return last_error();
  forget_pending(temp);
  return {};
}

Error write_all(const Handle& file, const uint8_t* data, size_t size) {
  const int fd = fd_of(file);
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    if (n == 0) return error_of(EIO);
    data += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

Error copy_flags(const Handle& from, const Handle& to) {
#if defined(FS_IOC_GETFLAGS) && defined(FS_NOCOW_FL)
  if (Error error = copy_inode_flags(fd_of(from), fd_of(to))) return error;
  return copy_project_id(fd_of(from), fd_of(to));
#else
  (void)from, (void)to;
  return {};
#endif
}

Error copy_owner(const Handle& from, const Handle& to) {
  struct stat old;
  struct stat now;
  if (fstat(fd_of(from), &old) != 0 || fstat(fd_of(to), &now) != 0) {
    return last_error();
  }
  // One call for both, so that a group we may give is not given alone.
  if ((old.st_uid != now.st_uid || old.st_gid != now.st_gid) &&
      fchown(fd_of(to), old.st_uid, old.st_gid) != 0) {
    return last_error();
  }
  return {};
}

Error copy_attributes(const Handle& from, const Handle& to) {
  return copy_extended_attributes(fd_of(from), fd_of(to));
}

Error copy_mode(const Handle& from, const Handle& to) {
  struct stat old;
  if (fstat(fd_of(from), &old) != 0) return last_error();
  // After the ACL, whose mask it sets from the group bits: those are the old
  // file's mask already. A set-group-ID bit that the caller may not set is
  // dropped by the system, as a write by that caller would drop it.
  return fchmod(fd_of(to), old.st_mode & 07777) == 0 ? Error{} : last_error();
}

Error flush(const Handle& file) {
#if defined(__linux__)
  return fdatasync(fd_of(file)) == 0 ? Error{} : last_error();
#else
  return fsync(fd_of(file)) == 0 ? Error{} : last_error();
#endif
}

Error reserve(const Handle& file, size_t size) {
  const int fd = fd_of(file);
  struct stat st;
  if (fstat(fd, &st) != 0) return last_error();
  const off_t length = static_cast<off_t>(size);
#if defined(__linux__)
  // Without FALLOC_FL_KEEP_SIZE, so that the file-size limit is checked too.
  const int error = fallocate(fd, 0, 0, length) == 0 ? 0 : errno;
#else
  const int error = posix_fallocate(fd, 0, length);
#endif
  if (error == 0) return {};
  // A failed reservation may have grown the file in part: its old end is
  // put back, and the old bytes before it were never touched.
  if (st.st_size < length) (void)!ftruncate(fd, st.st_size);
  return error_of(error == EOPNOTSUPP ? ENOTSUP : error);
}

Error seek_to_start(const Handle& file) {
  return lseek(fd_of(file), 0, SEEK_SET) == 0 ? Error{} : last_error();
}

Error truncate_at(const Handle& file, size_t size) {
  return ftruncate(fd_of(file), static_cast<off_t>(size)) == 0 ? Error{}
                                                               : last_error();
}

SignalsHeld::SignalsHeld() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &saved_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

uint64_t process_id() { return static_cast<uint64_t>(getpid()); }

}  // namespace output_file_sys
