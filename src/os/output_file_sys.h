// The system calls beneath output_file.cc, one implementation per system
// (output_file_posix.cc, output_file_windows.cc). These only do what they are
// told and say why when it did not work: every reason is an errno value in
// std::generic_category(), Windows' own errors mapped onto the nearest one,
// so that output_file.cc alone decides what follows from it.
#ifndef WRAP8X_OS_OUTPUT_FILE_SYS_H_
#define WRAP8X_OS_OUTPUT_FILE_SYS_H_

#ifndef _WIN32
#include <signal.h>
#endif

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

namespace output_file_sys {

using Error = std::error_code;

// A file or directory the system holds open for us: a descriptor on POSIX, a
// HANDLE on Windows. Closed with the object.
class Handle {
 public:
  static constexpr intptr_t NONE = -1;

  Handle() = default;
  explicit Handle(intptr_t native) : native_(native) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept
      : native_(std::exchange(other.native_, NONE)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      native_ = std::exchange(other.native_, NONE);
    }
    return *this;
  }

  bool valid() const { return native_ != NONE; }
  intptr_t get() const { return native_; }
  void reset();

 private:
  intptr_t native_ = NONE;
};

enum class Kind {
  REGULAR,    // a file on a disk, under a name
  UNLINKED,   // a file on a disk whose last name is gone (still open)
  DIRECTORY,  // opened although `>` could not write it (Windows, wine)
  OTHER,      // a device, a FIFO, a pipe, a socket
};

struct Existing {
  Handle file;
  Kind kind = Kind::OTHER;
  bool read_only = false;  // marked so, although the system opened it
};

// Opens the file at `path` for writing as `>` opens it, with every rule the
// system applies to that open, but without creating or truncating it:
// ENOENT when nothing is there, or only a symbolic link that leads nowhere.
[[nodiscard]] Error open_existing(const std::string& path, Existing* existing);

// Whether anything, a link that leads nowhere included, has the name `path`.
[[nodiscard]] Error look_up_entry(const std::string& path);

// The file that standard output is (a regular file at `path`), with a
// position and mode of its own, for writing in place.
[[nodiscard]] Error open_standard_output_file(const std::string& path,
                                              Existing* existing);

// `path` as the system would resolve its syntax (on Windows: absolute, with
// the trailing dots and spaces of its names dropped), split at its last
// separator into a directory and a last name.
[[nodiscard]] Error split_path(const std::string& path, std::string* directory,
                               std::string* name);

// The path that the system resolved for the open file, links and all.
[[nodiscard]] Error resolved_path(const Handle& file, std::string* path);

[[nodiscard]] Error open_directory(const std::string& path, Handle* directory);

// Whether `name` in `directory` is, itself and not through a link, `file`.
[[nodiscard]] Error names_file(const Handle& directory, const std::string& name,
                               const Handle& file, bool* same);

// EPERM when the directory lets names be added but not renamed or removed
// (append-only or immutable), so a name given to a temporary file there
// could never go again.
[[nodiscard]] Error check_directory_allows_renames(const Handle& directory);

// A new file in the directory for the new contents. `for_new_file`: it gets
// the permissions that the system gives any new file there (the umask, a
// default ACL); else only its owner may open it, until it takes the old
// file's identity.
struct Temp {
  Handle file;
  bool named = false;
  std::string name;  // when named
};
// Without a name, given one later; ENOTSUP where the system cannot.
[[nodiscard]] Error create_nameless(const Handle& directory, bool for_new_file,
                                    Temp* temp);
// Under `name`; EEXIST when it is taken. Until it is renamed or discarded,
// any signal that ends the process removes it again, and on Windows so does
// the end of the process itself.
[[nodiscard]] Error create_named(const Handle& directory,
                                 const std::string& name, bool for_new_file,
                                 Temp* temp);
// Gives a nameless temporary file the name `name`; EEXIST when it is taken.
// `temporary`: from then on it is named, and removed as create_named() says;
// else the name is the file's for good.
[[nodiscard]] Error link_nameless(Temp* temp, const Handle& directory,
                                  const std::string& name, bool temporary);

// Removes a named temporary file; a nameless one goes when it is closed.
void discard(Temp* temp, const Handle& directory);

// Renames the named temporary file to `name`. `replace`: over whatever is
// there; else EEXIST when something is.
[[nodiscard]] Error rename_temp(Temp* temp, const Handle& directory,
                                const std::string& name, bool replace);

// Writes all `size` bytes at the file's current position.
[[nodiscard]] Error write_all(const Handle& file, const uint8_t* data,
                              size_t size);

// What makes up a file's identity besides its bytes, each given by the old
// file `from` to its replacement `to`. EPERM (or the system's own reason)
// when it cannot be given exactly.
// The inode flags that a user may set (nodump, noatime, nocow, ...) and the
// project id, where the filesystem has them.
[[nodiscard]] Error copy_flags(const Handle& from, const Handle& to);
// The owner and group, in one call.
[[nodiscard]] Error copy_owner(const Handle& from, const Handle& to);
// The extended attributes (the POSIX ACL among them) or, on Windows, the
// file attributes and the DACL; whatever `to` inherited is replaced.
[[nodiscard]] Error copy_attributes(const Handle& from, const Handle& to);
// The permission bits.
[[nodiscard]] Error copy_mode(const Handle& from, const Handle& to);

// Flushes the file's data to the disk.
[[nodiscard]] Error flush(const Handle& file);

// For a file written in place: room for `size` bytes from its start, so that
// the writes after it cannot run out of space (ENOTSUP where the filesystem
// cannot reserve; the file is as it was after any error); its position put
// back at its start; and its end set at `size`.
[[nodiscard]] Error reserve(const Handle& file, size_t size);
[[nodiscard]] Error seek_to_start(const Handle& file);
[[nodiscard]] Error truncate_at(const Handle& file, size_t size);

// Holds back, for the life of the object, every signal that can be held, so
// that a sequence of steps is done whole; one that arrives meanwhile takes
// effect afterwards.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
#ifndef _WIN32
  sigset_t saved_;
#endif
};

// For temporary names that no other process picks at the same moment.
[[nodiscard]] uint64_t process_id();

}  // namespace output_file_sys

#endif  // WRAP8X_OS_OUTPUT_FILE_SYS_H_
