/*
 * Moves bytes between ByteBuffers and files or the standard streams. Reading fills the buffer's
 * free room in place through unwritten() and mark_appended(). Writing sends the unread bytes to
 * one of three places: the standard output stream, the file that standard output already is, or
 * write_output_file().
 */
#include "file_transfer.h"

#include "output_file.h"
#include "process.h"

bool read_stream(std::FILE* in, ByteBuffer& buffer) {
  const uint32_t room = buffer.room();
  const size_t got = std::fread(buffer.unwritten(), 1, room, in);
  buffer.mark_appended(static_cast<uint32_t>(got));
  // One byte beyond the room tells that the input does not fit; nothing
  // after it is read.
  uint8_t beyond = 0;
  // The probe byte is tried only when the room was filled. For example, with room 65536 and a
  // 65537-byte input, the probe succeeds, and appending it to the full buffer sets overflow, so
  // the read returns false.
  if (got == room && std::fread(&beyond, 1, 1, in) == 1) {
    buffer.append_byte(beyond);
  }
  const bool failed = std::ferror(in) != 0;
  std::clearerr(in);
  return buffer.is_good() && !failed;
}

bool write_stream(std::FILE* out, ByteBuffer& buffer) {
  bool failed = false;
  if (buffer.is_good()) {
    const uint32_t n = buffer.unread_length();
    failed = std::fwrite(buffer.unread_data(), 1, n, out) != n;
    // Marking the written bytes as read means a second call writes nothing more.
    buffer.skip(n);
  }
  if (std::fflush(out) != 0 || std::ferror(out) != 0) failed = true;
  buffer.clear_underflow();
  return !buffer.overflow() && !failed;
}

bool read_input(const std::string& path, ByteBuffer& buffer) {
  if (path == STDIO_NAME) return read_stream(binary_standard_input(), buffer);
  const UniqueFile file = open_input_file(path);
  return file != nullptr && read_stream(file.get(), buffer);
}

bool is_standard_output_path(const std::string& path) {
  return path == STDIO_NAME || is_standard_output(path);
}

bool write_output(const std::string& path, ByteBuffer& buffer) {
  // An incomplete image is never written, and nothing is opened for it.
  if (buffer.overflow()) return false;
  const bool standard_output = is_standard_output_path(path);
  // A regular file behind standard output is rewritten in place. A pipe, a terminal or a device
  // gets the stream instead.
  if (standard_output &&
      (path == STDIO_NAME || !standard_output_is_regular_file())) {
    return write_stream(binary_standard_output(), buffer);
  }
  const uint32_t n = buffer.unread_length();
  const uint8_t* data = buffer.unread_data();
  if (standard_output ? !write_standard_output_file(path, data, n)
                      : !write_output_file(path, data, n)) {
    return false;
  }
  // The bytes are marked read only after a successful write, so after a failure they stay unread.
  buffer.skip(n);
  return true;
}
