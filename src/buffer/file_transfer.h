// Whole files and the standard streams, into and out of a ByteBuffer.
#ifndef WRAP8X_BUFFER_FILE_TRANSFER_H_
#define WRAP8X_BUFFER_FILE_TRANSFER_H_

#include <cstdio>
#include <string>

#include "byte_buffer.h"

// Reads `in` straight into `buffer`'s free room, unformatted, until the end
// of the input or the first byte that no longer fits (which sets
// `overflow`): an endless input ends there. False when the input did not fit
// or could not be read to its end; the bytes read so far stay in the buffer
// either way. The stream's error and end-of-file indicators are cleared
// afterwards.
[[nodiscard]] bool read_stream(std::FILE* in, ByteBuffer& buffer);

// Writes the unread bytes of `buffer` to `out` in one piece and flushes it.
// Writes nothing if a flag is already set. Clears `underflow`. False when
// `overflow` is set, or the write or the flush failed.
[[nodiscard]] bool write_stream(std::FILE* out, ByteBuffer& buffer);

// Reads the file at `path`, or standard input when `path` is exactly ".",
// into `buffer`. False when the file cannot be opened or read, or holds more
// bytes than the buffer has room for. The file is closed on return.
[[nodiscard]] bool read_input(const std::string& path, ByteBuffer& buffer);

// True when the output at `path` is standard output: "." (exactly), or any
// other name for the file standard output already is (/dev/stdout, say, or
// the file that `>` sent it to).
[[nodiscard]] bool is_standard_output_path(const std::string& path);

// Writes the unread bytes of `buffer` as the whole output: to standard
// output for "." and for another name of a pipe, a terminal or a device that
// standard output is; for another name of the regular file that standard
// output is, in place as that file's whole contents (so `>>` or `1<>` on it
// change nothing); else through write_output_file(), which replaces a file
// only once the new one is whole (see os/output_file.h). False when
// `overflow` is already set (then nothing is opened) or the write fails.
[[nodiscard]] bool write_output(const std::string& path, ByteBuffer& buffer);

#endif  // WRAP8X_BUFFER_FILE_TRANSFER_H_
