// Whole files and the standard streams, into and out of a ByteBuffer: the
// I/O of the program, on top of the os layer.
#ifndef WRAP8X_TRANSFER_FILE_TRANSFER_H_
#define WRAP8X_TRANSFER_FILE_TRANSFER_H_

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

// Writes the unread bytes of `buffer` as the whole output: to standard
// output for "."; else through write_output_file() (os/output_file.h), which
// also writes another name of standard output (/dev/stdout, say, or the file
// that `>` sent it to) as what standard output is. Sets `standard_output`
// in both cases, for the status line must then go elsewhere. False when
// `overflow` is already set (then nothing is opened) or the write fails.
[[nodiscard]] bool write_output(const std::string& path, ByteBuffer& buffer,
                                bool* standard_output);

#endif  // WRAP8X_TRANSFER_FILE_TRANSFER_H_
