// An output file written whole or not at all, where and as the shell's `>`
// could write it.
//
// The path is opened as `>` opens it, so the system applies every rule it has
// for that open (permissions, links, fs.protected_*); only a symbolic link
// that leads nowhere is refused besides, as cp refuses it. A regular file, or
// a name where none exists yet, is then replaced: the new bytes go to a new
// file in the real directory of the old one (nameless while it is written
// where the system allows, else under a fresh name that signals remove
// again), which takes the old file's identity and is flushed before it takes
// the old name in one rename. Anything else (a device, a FIFO, a pipe, a file
// already deleted but still open) is written in place, as `>` writes it.
//
// What follows when the system says no, step by step. A refusal is a reason
// for which the system will not let this replacement happen: EPERM, EACCES,
// EBUSY, EXDEV, ENOTSUP, EMLINK, ENAMETOOLONG (and Windows' nearest ones). Any
// other reason (EIO, ENOSPC, EDQUOT, EROFS, ...) is a failure.
//
//   step of a replacement                       refusal          failure
//   1 open the path as `>` opens it             fails            fails
//     (nothing there: a new file, step 2 on)
//   2 find the real directory, one that lets
//     a name go again (not append-only)         in place         in place
//   3 make the temporary file                   in place         fails
//   4 give it the old file's inode flags,
//     owner and group, extended attributes
//     (ACL) and mode, in that order             in place         fails
//   5 truncate, write and flush it              fails            fails
//   6 name it and rename it over the old one    in place         fails
//
//   step of a write in place                    refusal          failure
//   7 reserve the space (fallocate)             goes on without  fails
//                                               (ENOTSUP only;
//                                               else fails)
//   8 write from the start, truncate            fails            fails
//
// "fails" leaves every file as it was and the caller reports it; "in place"
// writes the old file in place instead (steps 7 and 8), and for a new file
// fails. Steps 7 and 8 hold back every signal that can be held, so the file
// ends as the old one or the new one, whole, unless the disk itself fails
// during them. The truncate in step 5 comes after the identity, so the system
// strips from the new file what `>`'s own truncate strips (set-user-ID and
// set-group-ID bits for a writer without CAP_FSETID, security.capability).
#ifndef WRAP8X_OS_OUTPUT_FILE_H_
#define WRAP8X_OS_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

// Whether the system's reason for a step of writing an output file is a
// refusal (see the table above) rather than a failure.
[[nodiscard]] bool is_refusal(const std::error_code& reason);

// Writes `size` bytes at `data` as the whole new contents of the file at
// `path` (UTF-8). False when the path cannot be written, or any step fails;
// then every file is as it was, but for a disk failing during a write in
// place.
[[nodiscard]] bool write_output_file(const std::string& path,
                                     const uint8_t* data, size_t size);

// The same, when standard output is already the regular file at `path`: it
// is written in place (steps 7 and 8), through an open file of its own, so
// that it holds exactly the bytes whatever position or append mode standard
// output has.
[[nodiscard]] bool write_standard_output_file(const std::string& path,
                                              const uint8_t* data, size_t size);

#endif  // WRAP8X_OS_OUTPUT_FILE_H_
