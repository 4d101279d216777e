// An output file, written where and as the shell's `>` could write it:
// replaced in one step where the new file can be exactly the old one, and
// written in place, as `>` writes, everywhere else.
//
// The path is opened as `>` opens it, so the system applies every rule it has
// for that open (permissions, links, fs.protected_*); a symbolic link that
// leads nowhere is refused besides, as cp refuses it. Then:
//
//   what is there                what happens
//   nothing                      a new file, whole and flushed before it
//                                has the name: nameless and then linked;
//                                else under a temporary name, renamed
//                                without replacing; else created
//                                exclusively and written, and removed again
//                                if the write fails
//   a regular file with one      a new file in its directory takes its
//   name and no set-ID bit       owner, group and mode, read back; if its
//                                extended attributes (ACL) and inode flags
//                                (all of them) are then those of the old
//                                file, it is written, flushed and renamed
//                                over it
//   anything else, or any        written in place: the same file, room for
//   difference, refusal or       the bytes reserved first, the signals that
//   unknown on the way           end the process held until it is whole,
//                                one such write of the file at a time
//
// Any reason the system gives for a step of a replacement leads to the write
// in place (a directory that is read-only or full while the file is not, a
// filesystem that ignores or refuses a step), but for an I/O error, which
// changes nothing and fails: nothing more is written to a failing disk.
#ifndef WRAP8X_OS_OUTPUT_FILE_H_
#define WRAP8X_OS_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

// Writes `size` bytes at `data` as the whole new contents of the file at
// `path` (UTF-8). Sets `standard_output` when the path is another name of
// what standard output is, which is then written (a regular file in place).
// False when the path cannot be written or a step fails; then every file is
// as it was, but for a disk failing during a write in place.
[[nodiscard]] bool write_output_file(const std::string& path,
                                     const uint8_t* data, size_t size,
                                     bool* standard_output);

#endif  // WRAP8X_OS_OUTPUT_FILE_H_
