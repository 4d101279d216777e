// How an output file is written: the one policy for every system (see the
// table in output_file.h), on the system calls of output_file_sys.h.
#include "output_file.h"

#include <chrono>

#include "output_file_sys.h"

namespace output_file_sys {

std::string temp_file_name(unsigned attempt) {
  uint64_t x = static_cast<uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  x ^= process_id() << 32 ^ attempt;
  // splitmix64's finalizer spreads every input bit over the name.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9U;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBU;
  x ^= x >> 31;
  static const char HEX[] = "0123456789abcdef";
  std::string name = ".wrap8x-";
  for (int i = 0; i < 12; ++i, x >>= 4) name.push_back(HEX[x & 0xF]);
  return name.append(".tmp");
}

}  // namespace output_file_sys

using namespace output_file_sys;

namespace {

enum class Attempt {
  DONE,
  FAILED,
  // Nothing has changed, and the old file is to be written in place.
  IN_PLACE,
  // A file appeared under the new file's name meanwhile: start again.
  RACED,
};

bool is_io_error(const Error& reason) { return reason == std::errc::io_error; }

// What a reason for a step of a replacement leads to.
Attempt verdict(const Error& reason) {
  return is_io_error(reason) ? Attempt::FAILED : Attempt::IN_PLACE;
}

// What the last step of making a new file leads to.
Attempt outcome(const Error& reason) {
  if (reason == std::errc::file_exists) return Attempt::RACED;
  return reason ? Attempt::FAILED : Attempt::DONE;
}

// Whether a step of making a new file leaves the next way to try.
bool try_next(const Error& reason) {
  return reason && reason != std::errc::file_exists && !is_io_error(reason);
}

// A temporary file that is discarded unless it was published.
class TempGuard {
 public:
  TempGuard(Temp* temp, const Place& place) : temp_(temp), place_(place) {}
  ~TempGuard() {
    if (temp_ != nullptr) discard(temp_, place_);
  }
  TempGuard(const TempGuard&) = delete;
  TempGuard& operator=(const TempGuard&) = delete;
  void release() { temp_ = nullptr; }

 private:
  Temp* temp_;
  const Place& place_;
};

Error create_named_fresh(const Place& place, const Existing* like, Temp* temp) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const Error error =
        create_named(place, temp_file_name(attempt), like, temp);
    if (error != std::errc::file_exists) return error;
  }
  return std::make_error_code(std::errc::file_exists);
}

// Writes the temporary file, flushes it and puts it under the place's name,
// over the file `replaced` where there is one: after a crash the name holds
// the whole file, or what it held before. Discards the file if that fails.
Error write_and_publish(Temp* temp, const Place& place, const uint8_t* data,
                        size_t size, Existing* replaced = nullptr) {
  TempGuard guard(temp, place);
  if (Error error = write_all(temp->file, data, size)) return error;
  if (Error error = flush(temp->file)) return error;
  if (CLOSE_BEFORE_RENAME && replaced != nullptr) replaced->file.reset();
  if (Error error = publish(temp, place, replaced != nullptr)) return error;
  guard.release();
  return {};
}

// A new file where nothing is under the name: in the first of three ways
// that the system allows.
Attempt make_new(const Place& place, const uint8_t* data, size_t size) {
  Temp nameless;
  Error error = create_nameless(place, nullptr, &nameless);
  if (!error) error = write_and_publish(&nameless, place, data, size);
  if (!try_next(error)) return outcome(error);
  Temp named;
  error = create_named_fresh(place, nullptr, &named);
  if (!error) error = write_and_publish(&named, place, data, size);
  if (!try_next(error)) return outcome(error);
  // Where no file can be renamed without replacing (exFAT through FUSE).
  return outcome(create_and_write(place, data, size));
}

// A new file put over the old one in one step, where it can be exactly the
// old one; IN_PLACE where anything of the old file would be lost, or the
// system does not let or cannot tell.
Attempt replace(const Place& given, Existing* existing, const uint8_t* data,
                size_t size) {
  Place found;
  const Place* place = &given;
  if (!existing->located) {
    if (Error error = locate(existing->file, &found)) return verdict(error);
    place = &found;
  }
  Temp temp;
  Error error = create_nameless(*place, existing, &temp);
  if (error == std::errc::not_supported) {
    error = create_named_fresh(*place, existing, &temp);
  }
  if (error) return verdict(error);
  bool same = false;
  {
    TempGuard guard(&temp, *place);
    if (Error e = match_identity(*existing, *place, temp, &same)) {
      return verdict(e);
    }
    if (!same) return Attempt::IN_PLACE;
    guard.release();
  }
  error = write_and_publish(&temp, *place, data, size, existing);
  return error ? verdict(error) : Attempt::DONE;
}

Attempt write_once(const std::string& path, const uint8_t* data, size_t size,
                   bool* standard_output) {
  Place place;
  if (open_place(path, &place)) return Attempt::FAILED;
  Existing existing;
  if (open_existing(place, &existing)) return Attempt::FAILED;
  *standard_output = existing.standard_output;
  switch (existing.kind) {
    case Kind::NOTHING:
      return make_new(place, data, size);
    case Kind::OTHER:
      // A device, a FIFO, a pipe: as it comes.
      return write_all(existing.file, data, size) ? Attempt::FAILED
                                                  : Attempt::DONE;
    case Kind::REGULAR:
    case Kind::UNLINKED:
      break;
    default:
      // Like cp, never through a link that leads nowhere, for the system
      // would create its target.
      return Attempt::FAILED;
  }
  // Windows opens these for some callers (wine run by root) where `>` would
  // be refused.
  if (existing.read_only) return Attempt::FAILED;
  if (existing.kind == Kind::REGULAR && existing.plain &&
      !existing.standard_output) {
    const Attempt attempt = replace(place, &existing, data, size);
    if (attempt != Attempt::IN_PLACE) return attempt;
    // Closed for a rename that was refused: opened again, as `>` would.
    if (!existing.file.valid() &&
        (open_existing(place, &existing) || existing.kind != Kind::REGULAR)) {
      return Attempt::FAILED;
    }
  }
  return rewrite(existing.file, data, size) ? Attempt::FAILED : Attempt::DONE;
}

}  // namespace

bool write_output_file(const std::string& path, const uint8_t* data,
                       size_t size, bool* standard_output) {
  *standard_output = false;
  // Another writer that makes the same new file first turns this run into a
  // replacement of that file.
  for (int round = 0; round < 8; ++round) {
    const Attempt attempt = write_once(path, data, size, standard_output);
    if (attempt != Attempt::RACED) return attempt == Attempt::DONE;
  }
  return false;
}
