// Feeds arbitrary bytes to the decoder. Besides the sanitizers' checks, a
// successful decode must agree with a plain reading of the file's own
// lengths, and re-encoding it must give back the file, up to what the format
// lets two files mean the same. The decode that also reports what it read
// must come to the same result, header and payload, and name a failed check
// exactly when it fails, with the bytes of each part it read within what it
// was given.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "variable_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t word_at(const Bytes& file, size_t offset) {
  return file[offset] | static_cast<uint32_t>(file[offset + 1]) << 8;
}

// The file as this encoder writes it: marker 1A 0A 00, the comment spaced
// from its first zero byte on, the name zeroed from its first zero byte on
// and every "_" stored as "[", the flag reduced to its archived bit, and the
// checksum recomputed.
Bytes canonical(Bytes file, size_t data_end) {
  file.resize(data_end + 2);
  file[10] = 0;
  auto comment = file.begin() + 11;
  std::fill(std::find(comment, comment + COMMENT_SIZE, 0),
            comment + COMMENT_SIZE, uint8_t{' '});
  auto name = file.begin() + 60;
  std::fill(std::find(name, name + NAME_SIZE, 0), name + NAME_SIZE, uint8_t{0});
  std::replace(name, name + NAME_SIZE, uint8_t{'_'}, uint8_t{'['});
  file[69] = file[69] & 0x80;
  uint32_t sum = 0;
  for (size_t i = 55; i < data_end; ++i) sum += file[i];
  file[data_end] = static_cast<uint8_t>(sum & 0xFF);
  file[data_end + 1] = static_cast<uint8_t>((sum >> 8) & 0xFF);
  return file;
}

void check_decoded(const Bytes& file, const VariableHeader& header,
                   const ByteBuffer& output) {
  FUZZ_CHECK(file.size() >= 74);
  FUZZ_CHECK(std::memcmp(file.data(), FILE_SIGNATURE, SIGNATURE_SIZE) == 0);
  FUZZ_CHECK(file[8] == 0x1A && file[9] == 0x0A);
  const uint32_t d = word_at(file, 53);
  const uint32_t h = word_at(file, 55);
  const size_t data_end = 55 + size_t{d};
  FUZZ_CHECK(h == 13 || h == 11);
  FUZZ_CHECK(data_end + 2 <= file.size());
  const bool long_entry = word_at(file, 57) + 17 == d;
  FUZZ_CHECK(long_entry || (h == 11 && word_at(file, 57) + 15 == d));
  const size_t payload_at = long_entry ? 74 : 72;
  const uint32_t p = word_at(file, payload_at - 2);
  FUZZ_CHECK(payload_at + p == data_end);
  FUZZ_CHECK(output.length() == p);
  FUZZ_CHECK(
      std::equal(output.data(), output.data() + p,
                 file.begin() + static_cast<std::ptrdiff_t>(payload_at)));
  uint32_t sum = 0;
  for (size_t i = 55; i < data_end; ++i) sum += file[i];
  FUZZ_CHECK((sum & 0xFFFF) == word_at(file, data_end));

  FUZZ_CHECK(std::equal(header.comment.begin(), header.comment.end(),
                        file.begin() + 11));
  FUZZ_CHECK(header.header_size == h);
  FUZZ_CHECK(header.type_id == file[59]);
  for (size_t i = 0; i < NAME_SIZE; ++i) {
    FUZZ_CHECK(header.name[i] == (file[60 + i] == '[' ? '_' : file[60 + i]));
  }
  FUZZ_CHECK(header.version == (long_entry ? file[68] : 0));
  FUZZ_CHECK(header.archived == (long_entry ? file[69] >> 7 : 0));
  if (!long_entry) return;

  VariableHeader again = header;
  ByteBuffer encoded(BUFFER_CAPACITY);
  FUZZ_CHECK(encode_variable_file(again, output, encoded));
  FUZZ_CHECK(Bytes(encoded.data(), encoded.data() + encoded.length()) ==
             canonical(file, data_end));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The driver never reads more than this into its input buffer.
  if (size > BUFFER_CAPACITY) return -1;
  const Bytes file(data, data + size);
  // Sized to the input, so that AddressSanitizer sees any read past it.
  ByteBuffer input(static_cast<uint32_t>(size));
  input.append_bytes(data, static_cast<uint32_t>(size));
  ByteBuffer output(BUFFER_CAPACITY);
  VariableHeader header;
  const bool decoded = decode_variable_file(header, input, output);
  if (decoded) check_decoded(file, header, output);

  ByteBuffer reread(static_cast<uint32_t>(size));
  reread.append_bytes(data, static_cast<uint32_t>(size));
  ByteBuffer reported_output(BUFFER_CAPACITY);
  VariableHeader reported_header;
  DecodeReport report;
  FUZZ_CHECK(decode_variable_file(reported_header, reread, reported_output,
                                  report) == decoded);
  FUZZ_CHECK((report.failed == DecodeCheck::NONE) == decoded);
  if (decoded) {
    FUZZ_CHECK(reported_header.comment == header.comment &&
               reported_header.header_size == header.header_size &&
               reported_header.type_id == header.type_id &&
               reported_header.name == header.name &&
               reported_header.version == header.version &&
               reported_header.archived == header.archived);
    FUZZ_CHECK(Bytes(reported_output.data(),
                     reported_output.data() + reported_output.length()) ==
               Bytes(output.data(), output.data() + output.length()));
  }
  for (const DecodeReport::Part& part : report.parts) {
    FUZZ_CHECK(part.present <= part.size);
    // A part past the end is placed by the layout, with nothing present.
    FUZZ_CHECK(part.present == 0 || part.offset + part.present <= size);
  }
  return 0;
}
