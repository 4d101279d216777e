// An output file written whole or not at all, where and as the shell's `>`
// could write it.
//
// The path is opened the way `>` opens it, by the system, with its rules for
// links and permissions; a path that `>` could not write is refused, and so
// is a symbolic link that leads nowhere. Then one of two strategies:
//
//   REPLACE   a regular file, or a name where none exists yet. The bytes go
//             to a new file in the real directory of the old one, without a
//             name while it is written (or under a fresh name that only its
//             owner may open, where the system has no nameless files). It
//             takes the old file's owner, group, mode, ACL and extended
//             attributes, is flushed to the disk, and only then takes the
//             old name. Until that moment the old file is untouched, and a
//             run that fails or is killed leaves nothing else behind. Another
//             hard link to the old file keeps the old bytes.
//   IN_PLACE  anything else: a device, a FIFO or pipe, a file already
//             deleted but still open, and a regular file whose identity
//             cannot be carried over to a new one (its owner or ACL not
//             ours to give, or a directory that admits no new file). The
//             bytes go into the opened file itself, as `>` would put them.
//             For a regular file the space is reserved first, so a full disk
//             or a file-size limit fails before a single byte changes; an
//             I/O error after that can still leave the file partly written.
//
// Writing to standard output is not handled here: the caller sends that,
// under any name, through the standard output stream.
#ifndef VAR8X_OS_OUTPUT_FILE_H_
#define VAR8X_OS_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

// Writes `size` bytes at `data` as the whole new contents of the file at
// `path` (UTF-8). False when the path cannot be written, or any step fails;
// then every file is as it was, but for the in-place case above.
[[nodiscard]] bool write_output_file(const std::string& path,
                                     const uint8_t* data, size_t size);

#endif  // VAR8X_OS_OUTPUT_FILE_H_
