// The part of OutputFile that is the same on every system.
#include "buffer/platform.h"

#include <chrono>

std::string temp_file_name(uint64_t process_id, unsigned attempt) {
  uint64_t x = static_cast<uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  x ^= process_id << 32 ^ attempt;
  // splitmix64's finalizer spreads every input bit over the name.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9U;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBU;
  x ^= x >> 31;
  static const char HEX[] = "0123456789abcdef";
  std::string name = ".var8x-";
  for (int i = 0; i < 12; ++i, x >>= 4) name.push_back(HEX[x & 0xF]);
  return name.append(".tmp");
}

bool OutputFile::commit() {
  if (stream_ == nullptr) return false;
  const bool closed = std::fclose(stream_.release()) == 0;
  if (temp_path_.empty()) {
    if (!closed && remove_on_abandon_) remove_file(final_path_);
    remove_on_abandon_ = false;
    return closed;
  }
  // A signal from here on finds the temporary file gone or renamed: removing
  // it by name then does no harm.
  const bool renamed = closed && replace_file(temp_path_, final_path_);
  if (!renamed) remove_file(temp_path_);
  forget_pending_temp();
  temp_path_.clear();
  return renamed;
}

void OutputFile::abandon() {
  if (stream_ == nullptr && temp_path_.empty()) return;
  stream_.reset();
  if (!temp_path_.empty()) {
    remove_file(temp_path_);
    forget_pending_temp();
    temp_path_.clear();
  } else if (remove_on_abandon_) {
    remove_file(final_path_);
  }
  remove_on_abandon_ = false;
}
