#include "variable_file.h"

#include <algorithm>

namespace {

// The comment field is padded with spaces from its first zero byte on.
void normalize_comment(std::array<uint8_t, COMMENT_SIZE>& comment) {
  std::fill(std::find(comment.begin(), comment.end(), 0), comment.end(),
            uint8_t{' '});
}

// The name field is padded with zero bytes.
void normalize_name(std::array<uint8_t, NAME_SIZE>& name) {
  std::fill(std::find(name.begin(), name.end(), 0), name.end(), uint8_t{0});
  replace_byte(NAME_SIZE, name.data(), NAME_UNDERSCORE, NAME_STORED_UNDERSCORE);
}

}  // namespace

void replace_byte(uint32_t count, uint8_t* bytes, uint8_t from, uint8_t to) {
  std::replace(bytes, bytes + count, from, to);
}

// Every step runs whatever happened before it: a write that does not fit only
// sets `overflow` on the output, and the image is judged once at the end.
bool encode_variable_file(VariableHeader& header, const ByteBuffer& input,
                          ByteBuffer& output) {
  const uint32_t n = input.length();
  output.append_bytes(reinterpret_cast<const uint8_t*>(FILE_SIGNATURE),
                      SIGNATURE_SIZE);
  output.append_bytes(MARKER_BYTES, sizeof MARKER_BYTES);
  normalize_comment(header.comment);
  output.append_bytes(header.comment.data(), COMMENT_SIZE);
  // A payload above 65517 bytes makes this word refuse its value.
  output.append_word(n + DATA_SECTION_OVERHEAD);

  const uint32_t start = output.length();
  output.append_word(header.header_size)
      .append_word(n + VARIABLE_DATA_OVERHEAD);
  output.append_byte(header.type_id);
  normalize_name(header.name);
  output.append_bytes(header.name.data(), NAME_SIZE);
  output.append_byte(header.version);
  output.append_byte(header.archived != 0 ? FLAG_ARCHIVED : 0);
  output.append_word(n + VARIABLE_DATA_OVERHEAD).append_word(n);
  output.append_buffer(input);
  output.append_word(output.sum_range(start, output.length()));
  return output.is_good();
}

namespace {

// Notes each part the decoder reaches, and the check that fails, into a
// report where there is one; the decoder's reads and checks do not depend
// on it. Parts are placed by the layout, one after the other, so that a
// read refused near the end of a file still places the parts after it.
class Recorder {
 public:
  Recorder(DecodeReport* report, const ByteBuffer& input)
      : report_(report), end_(input.length()), next_(input.read_pos()) {}

  void part(FilePart part, uint32_t size) {
    if (report_ != nullptr) {
      const uint32_t present = next_ < end_ ? std::min(size, end_ - next_) : 0;
      report_->parts.push_back({part, next_, size, present});
    }
    next_ += size;
  }

  // The data-section length, once it has been read whole: where the file
  // ends.
  void data_length(uint32_t d) { file_end_ = next_ + d + WORD_SIZE; }

  // A check that failed; on bytes the file does not have, because the file
  // is cut short. Returns false, for the decoder to return.
  bool fail(const ByteBuffer& input, DecodeCheck check, int64_t found = 0,
            int64_t expected = 0) {
    if (input.underflow())
      return refuse(DecodeCheck::CUT_SHORT, end_, file_end_);
    return refuse(check, found, expected);
  }

  // A check that failed on the bytes the file has, whatever follows them.
  bool refuse(DecodeCheck check, int64_t found = 0, int64_t expected = 0) {
    if (report_ != nullptr) {
      report_->failed = check;
      report_->found = found;
      report_->expected = expected;
    }
    return false;
  }

  void succeed(const ByteBuffer& input) {
    if (report_ != nullptr) report_->trailing = input.unread_length();
  }

 private:
  DecodeReport* report_;
  uint32_t end_;
  uint32_t next_;
  uint32_t file_end_ = 0;
};

// How many of the first `count` bytes agree with the signature and the
// marker bytes that are checked, in a row.
uint32_t matching_start(const uint8_t* bytes, uint32_t count) {
  uint32_t i = 0;
  for (; i < count && i < SIGNATURE_SIZE + CHECKED_MARKER_SIZE; ++i) {
    const uint8_t wanted = i < SIGNATURE_SIZE
                               ? static_cast<uint8_t>(FILE_SIGNATURE[i])
                               : MARKER_BYTES[i - SIGNATURE_SIZE];
    if (bytes[i] != wanted) break;
  }
  return i;
}

// The signature and the marker bytes that are checked.
bool read_file_header_start(ByteBuffer& input, Recorder& recorder) {
  uint8_t start[SIGNATURE_SIZE + sizeof MARKER_BYTES];
  recorder.part(FilePart::SIGNATURE, SIGNATURE_SIZE);
  if (!input.read_bytes(start, sizeof start).is_good()) {
    // Too short to hold both, and nothing read; what it holds may be wrong
    // already.
    const uint32_t there = input.unread_length();
    const uint32_t matching = matching_start(input.unread_data(), there);
    if (matching < std::min(there, SIGNATURE_SIZE)) {
      return recorder.refuse(DecodeCheck::SIGNATURE);
    }
    recorder.part(FilePart::MARKER, MARKER_SIZE);
    if (matching < std::min(there, SIGNATURE_SIZE + CHECKED_MARKER_SIZE)) {
      return recorder.refuse(DecodeCheck::MARKER);
    }
    return recorder.fail(input, DecodeCheck::MARKER);
  }
  if (!std::equal(start, start + SIGNATURE_SIZE,
                  reinterpret_cast<const uint8_t*>(FILE_SIGNATURE))) {
    return recorder.refuse(DecodeCheck::SIGNATURE);
  }
  recorder.part(FilePart::MARKER, MARKER_SIZE);
  if (!std::equal(start + SIGNATURE_SIZE,
                  start + SIGNATURE_SIZE + CHECKED_MARKER_SIZE, MARKER_BYTES)) {
    return recorder.refuse(DecodeCheck::MARKER);
  }
  return true;
}

// D minus the variable data length: ENTRY_OVERHEAD for an entry with the
// version and flag bytes, SHORT_ENTRY_OVERHEAD for one without them (which
// must declare H = 11), and 0 when the lengths fit neither layout.
int32_t entry_overhead(uint32_t h, int32_t d, uint32_t l) {
  constexpr int32_t long_gap = ENTRY_OVERHEAD;
  constexpr int32_t short_gap = SHORT_ENTRY_OVERHEAD;
  const int32_t length = static_cast<int32_t>(l);
  if (length == d - long_gap) return long_gap;
  if (h == SHORT_ENTRY_HEADER_SIZE && length == d - short_gap) return short_gap;
  return 0;
}

// The entry header from H through the flag byte into `header`, with the
// version and flag only for the long layout; sets `overhead` to D minus the
// variable data length. False when H is neither 11 nor 13 or the variable
// data length fits neither layout.
bool read_entry_header(ByteBuffer& input, int32_t d, VariableHeader& header,
                       int32_t& overhead, Recorder& recorder) {
  uint32_t h = 0;
  recorder.part(FilePart::ENTRY_HEADER, WORD_SIZE);
  input.read_word(h);
  if (h != ENTRY_HEADER_SIZE && h != SHORT_ENTRY_HEADER_SIZE) {
    return recorder.fail(input, DecodeCheck::ENTRY_HEADER, h,
                         ENTRY_HEADER_SIZE);
  }
  header.header_size = static_cast<uint8_t>(h);
  uint32_t l = 0;
  recorder.part(FilePart::VARIABLE_DATA_LENGTH, WORD_SIZE);
  input.read_word(l);
  overhead = entry_overhead(h, d, l);
  if (overhead == 0) {
    return recorder.fail(input, DecodeCheck::VARIABLE_DATA_LENGTH, l,
                         int64_t{d} - ENTRY_OVERHEAD);
  }
  const bool long_entry = overhead == static_cast<int32_t>(ENTRY_OVERHEAD);

  recorder.part(FilePart::TYPE, TYPE_SIZE);
  input.read_byte(header.type_id);
  recorder.part(FilePart::NAME, NAME_SIZE);
  input.read_bytes(header.name.data(), NAME_SIZE);
  replace_byte(NAME_SIZE, header.name.data(), NAME_STORED_UNDERSCORE,
               NAME_UNDERSCORE);
  uint8_t flag = 0;
  header.version = 0;
  if (long_entry) {
    recorder.part(FilePart::VERSION, VERSION_SIZE);
    recorder.part(FilePart::FLAG, FLAG_SIZE);
    input.read_byte(header.version).read_byte(flag);
  }
  header.archived = (flag & FLAG_ARCHIVED) != 0 ? 1 : 0;
  return true;
}

// The repeated variable data length and the payload length, each checked
// against the entry's length L, then the payload into `output`.
bool read_payload(ByteBuffer& input, int32_t entry_length, ByteBuffer& output,
                  Recorder& recorder) {
  uint32_t l = 0;
  recorder.part(FilePart::VARIABLE_DATA_LENGTH_AGAIN, WORD_SIZE);
  input.read_word(l);
  if (static_cast<int32_t>(l) != entry_length) {
    return recorder.fail(input, DecodeCheck::REPEATED_LENGTH, l, entry_length);
  }
  uint32_t p = 0;
  recorder.part(FilePart::PAYLOAD_LENGTH, WORD_SIZE);
  input.read_word(p);
  const int32_t payload_length =
      entry_length - static_cast<int32_t>(VARIABLE_DATA_OVERHEAD);
  if (static_cast<int32_t>(p) != payload_length) {
    return recorder.fail(input, DecodeCheck::PAYLOAD_LENGTH, p, payload_length);
  }
  recorder.part(FilePart::PAYLOAD, p);
  input.read_into(output, p);
  return true;
}

// The checksum word against the sum of the data section read since `start`.
bool read_checksum_matches(ByteBuffer& input, uint32_t start,
                           Recorder& recorder) {
  const uint16_t sum = input.sum_range(start, input.read_pos());
  uint32_t checksum = 0;
  recorder.part(FilePart::CHECKSUM, WORD_SIZE);
  input.read_word(checksum);
  if (checksum != sum) {
    return recorder.fail(input, DecodeCheck::CHECKSUM, checksum, sum);
  }
  return true;
}

// A short read past the signature only sets `underflow`; the fields read
// after it are judged together at the end.
bool decode(VariableHeader& header, ByteBuffer& input, ByteBuffer& output,
            DecodeReport* report) {
  Recorder recorder(report, input);
  if (!read_file_header_start(input, recorder)) return false;
  recorder.part(FilePart::COMMENT, COMMENT_SIZE);
  input.read_bytes(header.comment.data(), COMMENT_SIZE);
  uint32_t word = 0;
  recorder.part(FilePart::DATA_LENGTH, WORD_SIZE);
  input.read_word(word);
  if (input.is_good()) recorder.data_length(word);
  const int32_t d = static_cast<int32_t>(word);
  const uint32_t start = input.read_pos();

  int32_t overhead = 0;
  if (!read_entry_header(input, d, header, overhead, recorder)) return false;
  if (!read_payload(input, d - overhead, output, recorder)) return false;
  if (!read_checksum_matches(input, start, recorder)) return false;
  if (!input.is_good()) return recorder.fail(input, DecodeCheck::CUT_SHORT);
  if (!output.is_good()) {
    return recorder.refuse(DecodeCheck::OUTPUT_FULL,
                           int64_t{d} - static_cast<int64_t>(overhead) -
                               static_cast<int64_t>(VARIABLE_DATA_OVERHEAD));
  }
  recorder.succeed(input);
  return true;
}

}  // namespace

bool decode_variable_file(VariableHeader& header, ByteBuffer& input,
                          ByteBuffer& output) {
  return decode(header, input, output, nullptr);
}

bool decode_variable_file(VariableHeader& header, ByteBuffer& input,
                          ByteBuffer& output, DecodeReport& report) {
  report = DecodeReport{};
  return decode(header, input, output, &report);
}
