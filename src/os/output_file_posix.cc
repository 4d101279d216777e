// The POSIX system calls beneath output_file.cc. Everything after the
// directory is opened works relative to it, so that no path is looked up
// twice and no temporary path is longer than the output's own. What only
// Linux has (nameless files, /proc, inode flags, append-only directories) is
// marked so.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "output_file_sys.h"

namespace output_file_sys {

namespace {

Error last_error() { return Error(errno, std::generic_category()); }

Error error_of(int code) { return Error(code, std::generic_category()); }

int fd_of(const Handle& handle) { return static_cast<int>(handle.get()); }

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ---- Signals. ----

#ifdef NSIG
constexpr int SIGNAL_COUNT = NSIG;
#else
constexpr int SIGNAL_COUNT = 65;
#endif

// The named temporary file that a signal must take with it, if any. Only
// the handler and the code that names and removes the file touch them.
std::atomic<int> pending_directory{-1};
std::atomic<const char*> pending_name{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

// What each signal did before the handler took it over, and which it took.
struct sigaction previous_actions[SIGNAL_COUNT];
bool taken_over[SIGNAL_COUNT];

void remove_pending_temp(int signal_number) {
  const char* name = pending_name.exchange(nullptr);
  if (name != nullptr) unlinkat(pending_directory.load(), name, 0);
  // Then whatever the signal did before: most often the end of the process,
  // with the same signal, as whoever sent it expects. It is held here, and
  // takes effect when the handler returns.
  sigaction(signal_number, &previous_actions[signal_number], nullptr);
  raise(signal_number);
}

// Installed while a named temporary file exists: for each signal whose
// default action ends the process (SIGKILL cannot be caught), but those
// that the caller ignores (nohup, say). While it runs, every signal is
// held, so that a second one cannot end the process before the file is
// gone.
void install_cleanup_handler() {
  struct sigaction action = {};
  action.sa_handler = remove_pending_temp;
  sigfillset(&action.sa_mask);
  // They stop, continue or pass unseen.
  static constexpr int OTHERS[] = {SIGKILL, SIGSTOP, SIGCHLD, SIGCONT, SIGTSTP,
                                   SIGTTIN, SIGTTOU, SIGURG,  SIGWINCH};
  for (int signal_number = 1; signal_number < SIGNAL_COUNT; ++signal_number) {
    if (std::count(std::begin(OTHERS), std::end(OTHERS), signal_number) > 0) {
      continue;
    }
    // The C library refuses those that it keeps for itself.
    struct sigaction& old = previous_actions[signal_number];
    if (sigaction(signal_number, &action, &old) != 0) continue;
    if (old.sa_handler == SIG_IGN) {
      sigaction(signal_number, &old, nullptr);
    } else {
      taken_over[signal_number] = true;
    }
  }
}

// Gives each signal back what it did before, once no named file is left.
void remove_cleanup_handler() {
  for (int signal_number = 1; signal_number < SIGNAL_COUNT; ++signal_number) {
    if (!taken_over[signal_number]) continue;
    sigaction(signal_number, &previous_actions[signal_number], nullptr);
    taken_over[signal_number] = false;
  }
}

// Holds back, for the life of the object, every signal that can be held, so
// that a sequence of steps is done whole; one that arrives meanwhile takes
// effect afterwards.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// ---- Extended attributes and inode flags (Linux). ----

using Attributes = std::vector<std::pair<std::string, std::string>>;

#if defined(__linux__)
// Calls `get(buffer, size)`, which answers like flistxattr, until the text
// it gives has not grown meanwhile.
template <class Get>
Error read_sized(Get get, std::string* text) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) return last_error();
    text->assign(static_cast<size_t>(size), '\0');
    if (size == 0) return {};
    const ssize_t n = get(text->data(), text->size());
    if (n < 0 && errno == ERANGE) continue;
    if (n < 0) return last_error();
    text->resize(static_cast<size_t>(n));
    return {};
  }
  return error_of(ERANGE);
}

// Every extended attribute of the file (the POSIX ACL among them, as
// system.posix_acl_access), sorted by name. A filesystem that will not list
// them (ENOTSUP) may still hold some: a FUSE filesystem that hides them.
Error attributes_of(int fd, Attributes* attributes) {
  std::string names;
  if (Error error = read_sized(
          [fd](char* p, size_t n) { return flistxattr(fd, p, n); }, &names)) {
    return error;
  }
  for (size_t at = 0; at < names.size();) {
    const size_t end = std::min(names.find('\0', at), names.size());
    std::string name = names.substr(at, end - at);
    std::string value;
    if (Error error = read_sized(
            [fd, &name](char* p, size_t n) {
              return fgetxattr(fd, name.c_str(), p, n);
            },
            &value)) {
      return error;
    }
    attributes->emplace_back(std::move(name), std::move(value));
    at = end + 1;
  }
  std::sort(attributes->begin(), attributes->end());
  return {};
}
#else
// Elsewhere attributes are not looked at, so no file is known to have none.
Error attributes_of(int, Attributes*) { return error_of(ENOTSUP); }
#endif

#if defined(FS_IOC_GETFLAGS) && defined(FS_NOCOW_FL)
// The flags that chattr sets; the rest (extents, inline data, encryption,
// ...) are the filesystem's own record of how it keeps the file.
constexpr int USER_FLAGS = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL |
                           FS_IMMUTABLE_FL | FS_APPEND_FL | FS_NODUMP_FL |
                           FS_NOATIME_FL | FS_NOCOMP_FL | FS_JOURNAL_DATA_FL |
                           FS_NOTAIL_FL | FS_DIRSYNC_FL | FS_TOPDIR_FL |
                           FS_NOCOW_FL | FS_PROJINHERIT_FL;
// Of the extended flags, these record only that the file has attributes or
// blocks reserved past its end (as a write in place reserves them).
constexpr unsigned RECORD_XFLAGS = FS_XFLAG_HASATTR | FS_XFLAG_PREALLOC;

// The chattr flags, then the rest of what the inode holds besides them: the
// extended flags (DAX among them), project id and extent size hints of xfs
// and ext4. A filesystem without the calls (ENOTTY) may be one that hides
// them (FUSE).
Error same_flags(int a, int b, bool* same) {
  int flags_a = 0;
  int flags_b = 0;
  if (ioctl(a, FS_IOC_GETFLAGS, &flags_a) != 0 ||
      ioctl(b, FS_IOC_GETFLAGS, &flags_b) != 0) {
    return last_error();
  }
  struct fsxattr x = {};
  struct fsxattr y = {};
  // No kernel answers an ioctl with ENOSYS; qemu-user does, which passes
  // this one on to none. The flags above are then all that can be told.
  if ((ioctl(a, FS_IOC_FSGETXATTR, &x) != 0 ||
       ioctl(b, FS_IOC_FSGETXATTR, &y) != 0) &&
      errno != ENOSYS) {
    return last_error();
  }
  *same = ((flags_a ^ flags_b) & USER_FLAGS) == 0 &&
          ((x.fsx_xflags ^ y.fsx_xflags) & ~RECORD_XFLAGS) == 0 &&
          x.fsx_projid == y.fsx_projid && x.fsx_extsize == y.fsx_extsize &&
          x.fsx_cowextsize == y.fsx_cowextsize;
  return {};
}
#else
Error same_flags(int, int, bool*) { return error_of(ENOTSUP); }
#endif

// ---- Names. ----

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

// The path that the system resolved for the open file, links and all.
Error resolved_path(int fd, std::string* path) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  path->assign(4096, '\0');
  const ssize_t n = readlink(link.c_str(), path->data(), path->size());
  if (n < 0) return last_error();
  if (static_cast<size_t>(n) >= path->size()) return error_of(ENAMETOOLONG);
  path->resize(static_cast<size_t>(n));
  // Anything else ("pipe:[...]", say) is no path to a file.
  return !path->empty() && (*path)[0] == '/' ? Error{} : error_of(ENOENT);
}

// Gives a nameless file a name, through /proc: linkat's AT_EMPTY_PATH needs
// privileges on older kernels.
Error link_nameless(int fd, int directory, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), directory, name.c_str(),
                AT_SYMLINK_FOLLOW) == 0
             ? Error{}
             : last_error();
}

// Writes all `size` bytes from the file's start, counting in `written` those
// that are.
Error write_from_start(int fd, const uint8_t* data, size_t size,
                       size_t* written) {
  for (*written = 0; *written < size;) {
    const ssize_t n = pwrite(fd, data + *written, size - *written,
                             static_cast<off_t>(*written));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    if (n == 0) return error_of(EIO);
    *written += static_cast<size_t>(n);
  }
  return {};
}

// The one byte that a write in place locks, the last one a file can have:
// far past its bytes, so that the lock stops no reader, nor any program
// that locks the file for its own ends, only another wrap8x run.
constexpr off_t LOCK_BYTE = std::numeric_limits<off_t>::max();

// Waits for the exclusive lock of the open file description, which goes
// with the file's last descriptor. A filesystem that keeps no locks gets
// the write without it.
void lock_for_writing(int fd) {
#ifdef F_OFD_SETLKW
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = LOCK_BYTE;
  lock.l_len = 1;
  while (fcntl(fd, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) {
  }
#else
  (void)fd;
#endif
}

#if defined(__linux__)
// Filesystems that write every changed block anew (copy on write), as
// statfs names them: btrfs, bcachefs, ZFS, NILFS; and those that cannot
// tell what is beneath them (FUSE, overlayfs), where fallocate may reach a
// btrfs that holds nothing.
bool copies_on_write(const struct statfs& fs) {
  switch (static_cast<uint32_t>(fs.f_type)) {
    case 0x9123683EU:
    case 0xCA451A4EU:
    case 0x2FC12FC1U:
    case 0x3434U:
    case 0x65735546U:
    case 0x794C7630U:
      return true;
    default:
      return false;
  }
}

// Whether any of the first `length` bytes lie in blocks that the file
// shares with another (a reflinked copy, a snapshot), which a write there
// must copy. A filesystem that cannot tell shares none.
Error shares_blocks(int fd, off_t length, bool* shared) {
  constexpr unsigned COUNT = 32;
  alignas(struct fiemap) unsigned char
      storage[sizeof(struct fiemap) + COUNT * sizeof(struct fiemap_extent)];
  for (off_t start = 0; start < length;) {
    std::memset(storage, 0, sizeof storage);
    auto* map = new (storage) struct fiemap;
    map->fm_start = static_cast<uint64_t>(start);
    map->fm_length = static_cast<uint64_t>(length - start);
    map->fm_extent_count = COUNT;
    if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
      return errno == EIO ? last_error() : Error{};
    }
    if (map->fm_mapped_extents == 0) return {};
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      const uint32_t flags = map->fm_extents[i].fe_flags;
      if ((flags & FIEMAP_EXTENT_SHARED) != 0) {
        *shared = true;
        return {};
      }
      if ((flags & FIEMAP_EXTENT_LAST) != 0) return {};
    }
    const struct fiemap_extent& last =
        map->fm_extents[map->fm_mapped_extents - 1];
    start = static_cast<off_t>(last.fe_logical + last.fe_length);
  }
  return {};
}
#endif

// ENOSPC where the new bytes that overwrite old ones (the file's first
// `overwritten`) take new blocks, as on a filesystem that copies on write,
// and the disk shows no room for the whole new file and a margin: fallocate
// holds nothing for such blocks, so a write there could stop part way.
Error check_room(int fd, off_t overwritten, size_t size) {
#if defined(__linux__)
  if (overwritten == 0) return {};
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return last_error();
  bool copies = false;
  if (copies_on_write(fs)) {
    // btrfs writes a NOCOW file's own blocks in place.
    int flags = 0;
    copies =
        ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (flags & FS_NOCOW_FL) == 0;
  }
  if (!copies) {
    if (Error error = shares_blocks(fd, overwritten, &copies)) return error;
  }
  constexpr uint64_t MARGIN = 1 << 20;
  const uint64_t room =
      static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
  return copies && room < size + MARGIN ? error_of(ENOSPC) : Error{};
#else
  (void)fd, (void)overwritten, (void)size;
  return {};
#endif
}

// EPERM where the directory lets names be added but never renamed or
// removed (append-only, immutable): a temporary name there would stay for
// good. statx tells without read permission on the directory.
Error check_renames(int directory) {
#if defined(__linux__) && defined(STATX_ATTR_APPEND)
  struct statx st = {};
  if (statx(directory, "", AT_EMPTY_PATH, 0, &st) != 0) {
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

void forget_pending(Temp* temp) {
  pending_name = nullptr;
  temp->named = false;
  remove_cleanup_handler();
}

}  // namespace

void Handle::reset() {
  if (valid()) close(static_cast<int>(native_));
  native_ = NONE;
}

Error open_place(const std::string& path, Place* place) {
  std::string directory;
  split(path, &directory, &place->name);
  if (place->name.empty() || place->name == "." || place->name == "..") {
    return error_of(EISDIR);
  }
#ifdef O_PATH
  // Needs no read permission on the directory, only the search the path
  // itself needs.
  constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  const int fd = ::open(directory.c_str(), flags);
  if (fd < 0) return last_error();
  place->directory = Handle(fd);
  return {};
}

Error open_existing(const Place& place, Existing* existing) {
  const int directory = fd_of(place.directory);
  const char* name = place.name.c_str();
  struct stat entry;
  if (fstatat(directory, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return last_error();
    existing->kind = Kind::NOTHING;
    return {};
  }
  const bool link = S_ISLNK(entry.st_mode);
  struct stat target = entry;
  if (link && fstatat(directory, name, &target, 0) != 0) {
    if (errno != ENOENT) return last_error();
    existing->kind = Kind::DANGLING;
    return {};
  }
  struct stat out;
  existing->standard_output =
      fstat(STDOUT_FILENO, &out) == 0 && same_file(out, target);
  // A pipe, a terminal or a device that standard output is already, is
  // written through standard output: an open of its name may wait for a
  // reader that never comes, or be refused (a socket). Anything else is
  // opened as `>` opens it: with O_CREAT, for the kernel applies
  // fs.protected_regular and fs.protected_fifos to such opens only. The file
  // is there, so nothing is created, but for one that vanished since the
  // look: then an empty file takes its place, as `>` would have made it at
  // that moment, and is replaced like any other.
  const int fd = existing->standard_output && !S_ISREG(target.st_mode)
                     ? fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                     : openat(directory, name,
                              O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  existing->file = Handle(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) return last_error();
  if (S_ISREG(st.st_mode)) {
    existing->kind = st.st_nlink > 0 ? Kind::REGULAR : Kind::UNLINKED;
  } else {
    existing->kind = S_ISDIR(st.st_mode) ? Kind::DIRECTORY : Kind::OTHER;
  }
  existing->located = !link && same_file(entry, st);
  existing->plain = st.st_nlink == 1 && (st.st_mode & (S_ISUID | S_ISGID)) == 0;
  existing->owner = st.st_uid;
  existing->group = st.st_gid;
  existing->mode = st.st_mode & 07777;
  return {};
}

Error locate(const Handle& file, Place* place) {
  std::string path;
  if (Error error = resolved_path(fd_of(file), &path)) return error;
  if (Error error = open_place(path, place)) return error;
  struct stat entry;
  struct stat opened;
  if (fstatat(fd_of(place->directory), place->name.c_str(), &entry,
              AT_SYMLINK_NOFOLLOW) != 0 ||
      fstat(fd_of(file), &opened) != 0) {
    return last_error();
  }
  return same_file(entry, opened) ? Error{} : error_of(ENOENT);
}

Error create_nameless(const Place& place, const Existing* like, Temp* temp) {
#if defined(O_TMPFILE) && defined(__linux__)
  // Without /proc it could not be named afterwards.
  if (access("/proc/self/fd", X_OK) != 0) return error_of(ENOTSUP);
  // Nobody else can open a file without a name: it may have its final
  // permissions from the start.
  const mode_t mode = like != nullptr ? like->mode : 0666;
  const int fd = openat(fd_of(place.directory), ".",
                        O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) {
    // A kernel or filesystem without them says so in one of these ways.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ||
        errno == ENOSYS) {
      return error_of(ENOTSUP);
    }
    return last_error();
  }
  temp->file = Handle(fd);
  temp->named = false;
  return {};
#else
  (void)place, (void)like, (void)temp;
  return error_of(ENOTSUP);
#endif
}

Error create_named(const Place& place, const std::string& name,
                   const Existing* like, Temp* temp) {
  if (Error error = check_renames(fd_of(place.directory))) return error;
  // No signal between the name and its registration.
  const SignalsHeld held;
  const int fd =
      openat(fd_of(place.directory), name.c_str(),
             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, like ? 0600 : 0666);
  if (fd < 0) return last_error();
  temp->file = Handle(fd);
  install_cleanup_handler();
  temp->named = true;
  temp->name = name;
  pending_directory = fd_of(place.directory);
  pending_name = temp->name.c_str();
  return {};
}

Error create_and_write(const Place& place, const uint8_t* data, size_t size) {
  const int directory = fd_of(place.directory);
  const SignalsHeld held;
  const int fd =
      openat(directory, place.name.c_str(),
             O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  Handle file(fd);
  const Error error = write_all(file, data, size);
  if (error) unlinkat(directory, place.name.c_str(), 0);
  return error;
}

Error match_identity(const Existing& old_file, const Place&, const Temp& temp,
                     bool* same) {
  const int from = fd_of(old_file.file);
  const int to = fd_of(temp.file);
  *same = false;
  struct stat st;
  if (fstat(to, &st) != 0) return last_error();
  const auto taken = [&old_file](const struct stat& s) {
    return s.st_uid == old_file.owner && s.st_gid == old_file.group;
  };
  bool changed = false;
  // One call for both, so that a group we may give is not given alone.
  if (!taken(st)) {
    if (fchown(to, old_file.owner, old_file.group) != 0) return last_error();
    changed = true;
  }
  if ((st.st_mode & 07777) != old_file.mode) {
    if (fchmod(to, old_file.mode) != 0) return last_error();
    changed = true;
  }
  // Some filesystems take the calls and keep what they had.
  if (changed && fstat(to, &st) != 0) return last_error();
  if (!taken(st) || (st.st_mode & 07777) != old_file.mode) return {};
  // After the mode, which sets an ACL's mask: a new file's ACL, inherited
  // from a default ACL, is then the old file's own if it came from the same.
  Attributes old_attributes;
  Attributes new_attributes;
  if (Error error = attributes_of(from, &old_attributes)) return error;
  if (Error error = attributes_of(to, &new_attributes)) return error;
  if (old_attributes != new_attributes) return {};
  return same_flags(from, to, same);
}

Error publish(Temp* temp, const Place& place, bool replace) {
  const int directory = fd_of(place.directory);
  const char* target = place.name.c_str();
  if (!temp->named) {
    const int fd = fd_of(temp->file);
    if (!replace) return link_nameless(fd, directory, place.name);
    // Linux has no call that puts a nameless file over a name: it takes a
    // name of its own first, renamed at once, with every signal held, so
    // that none ends the process between the two.
    if (Error error = check_renames(directory)) return error;
    const SignalsHeld held;
    std::string name;
    Error error = error_of(EEXIST);
    for (unsigned attempt = 0; attempt < 100 && error == std::errc::file_exists;
         ++attempt) {
      name = temp_file_name(attempt);
      error = link_nameless(fd, directory, name);
    }
    if (error) return error;
    if (renameat(directory, name.c_str(), directory, target) == 0) return {};
    error = last_error();
    unlinkat(directory, name.c_str(), 0);
    return error;
  }
  const char* from = temp->name.c_str();
  int result = -1;
  if (replace) {
    result = renameat(directory, from, directory, target);
  } else {
#ifdef RENAME_NOREPLACE
    result = renameat2(directory, from, directory, target, RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS))
#endif
    {
      // Without it: a link fails where the name is taken, and the
      // temporary name goes after.
      result = linkat(directory, from, directory, target, 0);
      if (result == 0) unlinkat(directory, from, 0);
    }
  }
  if (result != 0) return last_error();
  forget_pending(temp);
  return {};
}

void discard(Temp* temp, const Place& place) {
  temp->file.reset();
  if (!temp->named) return;
  // Removed before it is forgotten: a signal in between removes nothing
  // more.
  unlinkat(fd_of(place.directory), temp->name.c_str(), 0);
  forget_pending(temp);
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

Error flush(const Handle& file) {
  return fdatasync(fd_of(file)) == 0 ? Error{} : last_error();
}

Error rewrite(const Handle& file, const uint8_t* data, size_t size) {
  const int fd = fd_of(file);
  const off_t length = static_cast<off_t>(size);
  // Before the signals are held: a run that waits can still be stopped.
  lock_for_writing(fd);
  const SignalsHeld held;
  struct stat st;
  if (fstat(fd, &st) != 0) return last_error();
  // The file-size limit holds for every byte written, not only for those
  // that grow the file, which alone the reservation checks.
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      size > limit.rlim_cur) {
    return error_of(EFBIG);
  }
  if (Error error = check_room(fd, std::min(st.st_size, length), size)) {
    return error;
  }
  if (size > 0) {
#if defined(__linux__)
    // The system's own reservation: glibc's posix_fallocate() would write
    // zeros where the filesystem has none.
    const int error = fallocate(fd, 0, 0, length) == 0 ? 0 : errno;
#else
    const int error = posix_fallocate(fd, 0, length);
#endif
    if (error != 0 && error != EOPNOTSUPP && error != ENOTSUP) {
      // A failed reservation may have grown the file in part.
      if (st.st_size < length) (void)!ftruncate(fd, st.st_size);
      return error_of(error);
    }
  }
  size_t written = 0;
  if (Error error = write_from_start(fd, data, size, &written)) {
    // Before the first byte, the file is put back as it was: the
    // reservation may have grown it.
    if (written == 0 && st.st_size < length) {
      (void)!ftruncate(fd, st.st_size);
    }
    return error;
  }
  // Only a longer old file needs cutting: some filesystems (fusefat) take
  // no truncate at all.
  if (st.st_size > length && ftruncate(fd, length) != 0) return last_error();
  // The bytes are written: a file that cannot be flushed (EINVAL) does not
  // undo that, but a flush that lost them (EIO, ENOSPC, EDQUOT) does.
  const Error flushed = flush(file);
  return flushed == std::errc::invalid_argument ? Error{} : flushed;
}

uint64_t process_id() { return static_cast<uint64_t>(getpid()); }

}  // namespace output_file_sys
