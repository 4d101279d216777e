// The system calls beneath output_file.cc, one implementation per system
// (output_file_posix.cc, output_file_windows.cc). They only do what they are
// told and say why when it did not work, as an errno value in
// std::generic_category() (Windows' own errors mapped onto the nearest one),
// so that output_file.cc alone decides what follows.
#ifndef WRAP8X_OS_OUTPUT_FILE_SYS_H_
#define WRAP8X_OS_OUTPUT_FILE_SYS_H_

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

// Where a name lives: its directory, held open, and the name in it. `path`
// is the directory's own path where the system needs one to reach a name in
// it (Windows).
struct Place {
  Handle directory;
  std::string path;
  std::string name;
};

// The directory of `path` as the system resolves the path's syntax (on
// Windows: absolute, trailing dots and spaces of the name dropped), opened,
// and the last name. EISDIR where the last name can be no file (".", "..").
[[nodiscard]] Error open_place(const std::string& path, Place* place);

enum class Kind {
  NOTHING,    // no entry under the name
  DANGLING,   // a symbolic link that leads nowhere
  REGULAR,    // a file on a disk, under a name
  UNLINKED,   // a file on a disk whose last name is gone (still open)
  DIRECTORY,  // opened although `>` could not write it (Windows, wine)
  OTHER,      // a device, a FIFO, a pipe, a socket
};

// What is under an output's name, opened for writing as `>` opens it but
// without creating or truncating it.
struct Existing {
  Handle file;
  Kind kind = Kind::NOTHING;
  // Another name of standard output; `file` then writes to it.
  bool standard_output = false;
  // The place's own entry is this file, not a link to it.
  bool located = false;
  // One name, no set-ID bit, not marked read-only: a file that a new one
  // may be exactly, if the system lets it.
  bool plain = false;
  bool read_only = false;  // marked so, although the system opened it
  // POSIX: the old file's owner, group and permission bits.
  uint32_t owner = 0;
  uint32_t group = 0;
  uint32_t mode = 0;
};

// Fills `existing` for the name of `place`. An error only where the system
// refuses the open or cannot tell what is there.
[[nodiscard]] Error open_existing(const Place& place, Existing* existing);

// The place where the system found the open file, through the links of the
// path that led to it: the directory that its name is in.
[[nodiscard]] Error locate(const Handle& file, Place* place);

// A new file in the place's directory, for the new contents.
struct Temp {
  Handle file;
  bool named = false;
  std::string name;  // when named
};
// Without a name (ENOTSUP where the system cannot make one, or cannot give
// it a name afterwards); with the permissions `>` gives a new file there
// (`like` null), or with those of `like`, less the umask.
[[nodiscard]] Error create_nameless(const Place& place, const Existing* like,
                                    Temp* temp);
// Under `name` (EEXIST where it is taken; EPERM in a directory that lets no
// name go again, append-only): with the permissions `>` gives a new file
// there (`like` null), or for its owner alone. Until it is renamed or
// discarded, every signal that ends the process and can be caught removes
// it, and on Windows so does the end of the process.
[[nodiscard]] Error create_named(const Place& place, const std::string& name,
                                 const Existing* like, Temp* temp);
// The place's own name, as `>` would make it but only where nothing is
// there, written whole: with the signals that end the process held, and
// removed again if the write fails.
[[nodiscard]] Error create_and_write(const Place& place, const uint8_t* data,
                                     size_t size);

// Makes the temporary file's owner, group and permissions those of the old
// file (under the place's name) where the system lets it, reads them back,
// and compares what else the old file has besides its bytes with what the
// temporary file has by itself: `same` when nothing of the old file would be
// lost. An error where the system cannot tell.
[[nodiscard]] Error match_identity(const Existing& old_file, const Place& place,
                                   const Temp& temp, bool* same);

// Puts the temporary file under the place's name: over whatever is there
// (`replace`), or only where nothing is (else EEXIST). Either way the name
// never holds a part of the file, and no other name is left (EPERM where it
// could be).
[[nodiscard]] Error publish(Temp* temp, const Place& place, bool replace);

// Removes a named temporary file; a nameless one goes when it is closed.
void discard(Temp* temp, const Place& place);

// Writes all `size` bytes at the file's current position.
[[nodiscard]] Error write_all(const Handle& file, const uint8_t* data,
                              size_t size);

// Flushes the file's data to the disk.
[[nodiscard]] Error flush(const Handle& file);

// Writes a regular file in place with exactly these bytes, once another
// run's write in place of the same file is done (a lock of its own): room
// for them reserved first (where the filesystem can; where it may copy on
// write, only with room for all of them and a margin), so that a full disk
// or a size limit fails before a byte changes; then written from its start,
// cut at their end and flushed, with every signal that can be held waiting.
[[nodiscard]] Error rewrite(const Handle& file, const uint8_t* data,
                            size_t size);

// Windows refuses a rename over a file that is still open.
#ifdef _WIN32
inline constexpr bool CLOSE_BEFORE_RENAME = true;
#else
inline constexpr bool CLOSE_BEFORE_RENAME = false;
#endif

// For temporary names that no other process picks at the same moment.
[[nodiscard]] uint64_t process_id();

// A temporary name (".wrap8x-", 12 hex digits, ".tmp"), another for each
// attempt; the same for every system (output_file.cc).
[[nodiscard]] std::string temp_file_name(unsigned attempt);

}  // namespace output_file_sys

#endif  // WRAP8X_OS_OUTPUT_FILE_SYS_H_
