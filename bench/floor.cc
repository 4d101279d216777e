// The least a conversion to a variable file can cost: read the payload whole,
// lay the file out around it with its checksum, write it to a new file. No
// checks, no options, no atomic replacement. bench/run.sh builds it with -O3
// and counts its instructions beside wrap8x's.
//   floor INPUT OUTPUT
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

uint8_t input[65537];
uint8_t output[65536 + 76];

void put_word(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) return 1;
  const size_t n = std::fread(input, 1, sizeof input, in);
  std::fclose(in);
  if (n > 65460) return 1;
  std::memcpy(output, "**TI83F*\x1A\x0A", 11);
  std::memset(output + 11, ' ', 42);
  put_word(output + 53, static_cast<uint32_t>(n + 19));
  put_word(output + 55, 13);
  put_word(output + 57, static_cast<uint32_t>(n + 2));
  output[59] = 6;
  std::memset(output + 60, 0, 8);
  output[60] = 'A';
  output[68] = 0;
  output[69] = 0;
  put_word(output + 70, static_cast<uint32_t>(n + 2));
  put_word(output + 72, static_cast<uint32_t>(n));
  std::memcpy(output + 74, input, n);
  uint16_t sum = 0;
  for (size_t i = 55; i < 74 + n; ++i)
    sum = static_cast<uint16_t>(sum + output[i]);
  put_word(output + 74 + n, sum);
  const int fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return 1;
  const ssize_t written = write(fd, output, n + 76);
  return close(fd) == 0 && written == static_cast<ssize_t>(n + 76) ? 0 : 1;
}
