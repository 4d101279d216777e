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
    buffer.skip(n);
  }
  if (std::fflush(out) != 0 || std::ferror(out) != 0) failed = true;
  buffer.clear_underflow();
  return !buffer.overflow() && !failed;
}

bool read_input(const std::string& path, ByteBuffer& buffer) {
  if (path == STDIO_NAME) return read_stream(binary_standard_input(), buffer);
  const UniqueFile file = open_input_file(path);
  if (file == nullptr) return false;
  // The reads go straight into the buffer: a stream buffer of its own would
  // cost the system's look at the file's block size, and a copy.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return read_stream(file.get(), buffer);
}

bool write_output(const std::string& path, ByteBuffer& buffer,
                  bool* standard_output) {
  *standard_output = path == STDIO_NAME;
  // An incomplete image is never written, and nothing is opened for it.
  if (buffer.overflow()) return false;
  if (*standard_output) {
    return write_stream(binary_standard_output(), buffer);
  }
  const uint32_t n = buffer.unread_length();
  if (!write_output_file(path, buffer.unread_data(), n, standard_output)) {
    return false;
  }
  buffer.skip(n);
  return true;
}
