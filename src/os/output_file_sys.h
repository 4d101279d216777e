// The system calls beneath output_file.cc, one implementation per system
// (output_file_posix.cc, output_file_windows.cc). Every decision is taken in
// output_file.cc; these only do what they are told and say whether it worked.
#ifndef VAR8X_OS_OUTPUT_FILE_SYS_H_
#define VAR8X_OS_OUTPUT_FILE_SYS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace output_file_sys {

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

enum class Found {
  FILE,     // an existing file, now open for writing
  NOTHING,  // no file under the name: a new one may be made there
  REFUSED,  // the system would not let `>` write there, or the name is a
            // symbolic link that leads nowhere
};

enum class Kind {
  REGULAR,   // a file on a disk, under a name
  UNLINKED,  // a file on a disk whose last name is gone (still open)
  OTHER,     // a device, a FIFO, a pipe, a socket
};

struct Existing {
  Handle file;
  Kind kind = Kind::OTHER;
};

// Opens the file at `path` for writing, without creating or truncating it,
// following links as the system does for `>`.
[[nodiscard]] Found open_existing(const std::string& path, Existing* existing);

// Where the output's name lives: its directory, held open, and the name in
// it.
struct Place {
  Handle directory;
  std::string name;
};

// The directory that holds `existing` (its links resolved by the system,
// and checked to hold that very file), or for a new file the directory that
// `path` names it in.
[[nodiscard]] bool open_place(const std::string& path, const Existing* existing,
                              Place* place);

// A new file in `place`'s directory for the new contents: without a name
// where the system can give it one later, else under a fresh name that only
// its owner may open. A named one is removed again by a fatal signal. A
// nameless one `for_new_file` gets the permissions any new file there would
// get; nobody can open it before it has a name.
struct Temp {
  Handle file;
  bool named = false;
  std::string name;  // when named
};
[[nodiscard]] bool create_temp(const Place& place, bool for_new_file,
                               Temp* temp);

// Removes a named temporary file; a nameless one goes when it is closed.
void discard(Temp* temp);

// Writes all `size` bytes at the file's current position.
[[nodiscard]] bool write_all(const Handle& file, const uint8_t* data,
                             size_t size);

// Gives `to` the owner, group, mode, ACL and extended attributes of `from`.
// False when any of them cannot be given exactly.
[[nodiscard]] bool copy_identity(const Handle& from, const Handle& to);

// Gives a temporary file the permissions that a file created under the name
// would get.
[[nodiscard]] bool take_new_file_mode(const Temp& temp);

// Flushes the file's data to the disk.
[[nodiscard]] bool flush(const Handle& file);

// Puts the temporary file under `place.name`, replacing in one step whatever
// is there.
[[nodiscard]] bool publish(Temp* temp, const Place& place);

// For a file written in place: room for `size` bytes from its start, so that
// the writes after it cannot run out of space; then the write from its start;
// then its end set at `size`.
[[nodiscard]] bool reserve(const Handle& file, size_t size);
[[nodiscard]] bool write_from_start(const Handle& file, const uint8_t* data,
                                    size_t size);
[[nodiscard]] bool truncate_at(const Handle& file, size_t size);

// A name for a temporary file (".var8x-" and 12 hex digits ".tmp") that no
// other process picks at the same moment; creating it exclusively settles
// the rest. Shared by both systems.
std::string temp_file_name(uint64_t process_id, unsigned attempt);

}  // namespace output_file_sys

#endif  // VAR8X_OS_OUTPUT_FILE_SYS_H_
