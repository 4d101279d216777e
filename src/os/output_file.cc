// How an output file is written: the one policy for every system. The system
// calls it stands on are in output_file_sys.h.
#include "output_file.h"

#include <chrono>

#include "output_file_sys.h"

namespace output_file_sys {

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

}  // namespace output_file_sys

namespace {

using namespace output_file_sys;

enum class OutputStrategy { REPLACE, IN_PLACE };

enum class Attempt {
  DONE,
  FAILED,
  // Nothing has changed, and the file may still be written in place.
  NOT_POSSIBLE,
};

// A temporary file that is discarded unless it was published.
class TempGuard {
 public:
  explicit TempGuard(Temp* temp) : temp_(temp) {}
  ~TempGuard() {
    if (temp_ != nullptr) discard(temp_);
  }
  TempGuard(const TempGuard&) = delete;
  TempGuard& operator=(const TempGuard&) = delete;
  void release() { temp_ = nullptr; }

 private:
  Temp* temp_;
};

// A new file with the contents, put under the path in one step: over the old
// file, whose identity it takes, or as a new file where `existing` is null.
// The old file is closed before the rename, which Windows refuses over an
// open file.
Attempt replace(const std::string& path, Existing* existing,
                const uint8_t* data, size_t size) {
  Place place;
  if (!open_place(path, existing, &place)) return Attempt::NOT_POSSIBLE;
  Temp temp;
  if (!create_temp(place, existing == nullptr, &temp)) {
    return Attempt::NOT_POSSIBLE;
  }
  TempGuard guard(&temp);
  if (!write_all(temp.file, data, size)) return Attempt::FAILED;
  if (existing == nullptr) {
    // A new file needs no flush: there is no old one to lose.
    if (!take_new_file_mode(temp)) return Attempt::FAILED;
  } else {
    if (!copy_identity(existing->file, temp.file)) {
      return Attempt::NOT_POSSIBLE;
    }
    // Without it, a crash soon after the rename can leave an empty file
    // under the old name on filesystems that order data after metadata.
    if (!flush(temp.file)) return Attempt::FAILED;
    existing->file.reset();
  }
  if (!publish(&temp, place)) {
    // Where the old file could not be replaced, it is still there as it was.
    return existing != nullptr ? Attempt::NOT_POSSIBLE : Attempt::FAILED;
  }
  guard.release();
  return Attempt::DONE;
}

bool write_in_place(const Existing& existing, const uint8_t* data,
                    size_t size) {
  if (existing.kind == Kind::OTHER) return write_all(existing.file, data, size);
  return reserve(existing.file, size) &&
         write_from_start(existing.file, data, size) &&
         truncate_at(existing.file, size);
}

}  // namespace

bool write_output_file(const std::string& path, const uint8_t* data,
                       size_t size) {
  Existing existing;
  switch (open_existing(path, &existing)) {
    case Found::REFUSED:
      return false;
    case Found::NOTHING:
      return replace(path, nullptr, data, size) == Attempt::DONE;
    case Found::FILE:
      break;
  }
  const OutputStrategy strategy = existing.kind == Kind::REGULAR
                                      ? OutputStrategy::REPLACE
                                      : OutputStrategy::IN_PLACE;
  if (strategy == OutputStrategy::REPLACE) {
    const Attempt attempt = replace(path, &existing, data, size);
    if (attempt != Attempt::NOT_POSSIBLE) return attempt == Attempt::DONE;
    // Closed for a rename that was refused: opened again, as `>` would.
    if (!existing.file.valid() &&
        open_existing(path, &existing) != Found::FILE) {
      return false;
    }
  }
  return write_in_place(existing, data, size);
}
