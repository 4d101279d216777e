// How an output file is written: the one policy for every system, with the
// system's reason for each step in hand (see the table in output_file.h). The
// system calls it stands on are in output_file_sys.h.
#include "output_file.h"

#include <algorithm>
#include <chrono>

#include "output_file_sys.h"

using namespace output_file_sys;

bool is_refusal(const std::error_code& reason) {
  static constexpr std::errc REFUSALS[] = {
      std::errc::operation_not_permitted, std::errc::permission_denied,
      std::errc::device_or_resource_busy, std::errc::cross_device_link,
      std::errc::not_supported,           std::errc::operation_not_supported,
      std::errc::too_many_links,          std::errc::filename_too_long,
  };
  return std::any_of(
      std::begin(REFUSALS), std::end(REFUSALS),
      [&reason](std::errc refusal) { return reason == refusal; });
}

namespace {

enum class Attempt {
  DONE,
  FAILED,
  // Nothing has changed, and the old file may still be written in place.
  REFUSED,
  // A file appeared under the new file's name meanwhile: start again.
  RACED,
};

Attempt verdict(const Error& reason) {
  return is_refusal(reason) ? Attempt::REFUSED : Attempt::FAILED;
}

bool unsupported(const Error& reason) {
  return reason == std::errc::not_supported ||
         reason == std::errc::operation_not_supported;
}

// A name for a temporary file (".wrap8x-" and 12 hex digits ".tmp") that no
// other process picks at the same moment; creating it exclusively settles
// the rest.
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

// Calls `make(name)` with fresh temporary names until one is not taken.
template <class Make>
Error with_fresh_name(Make make) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const Error error = make(temp_file_name(attempt));
    if (error != std::errc::file_exists) return error;
  }
  return std::make_error_code(std::errc::file_exists);
}

// Where the output's name lives: its directory, held open, and the name in
// it.
struct Place {
  Handle directory;
  std::string name;
};

Error open_place(const std::string& path, Place* place) {
  std::string directory;
  if (const Error error = split_path(path, &directory, &place->name)) {
    return error;
  }
  // No file can be made under these names, nor replaced.
  if (place->name.empty() || place->name == "." || place->name == "..") {
    return std::make_error_code(std::errc::is_a_directory);
  }
  return open_directory(directory, &place->directory);
}

// For an existing file, the directory where the system found it: the path's
// own, or, where the path leads through links, the one that the system's
// resolution of them ends in. Either must hold that very file.
Error locate(const std::string& path, const Handle& file, Place* place) {
  bool same = false;
  if (!open_place(path, place) &&
      !names_file(place->directory, place->name, file, &same) && same) {
    return {};
  }
  std::string resolved;
  if (Error error = resolved_path(file, &resolved)) return error;
  if (Error error = open_place(resolved, place)) return error;
  if (Error error = names_file(place->directory, place->name, file, &same)) {
    return error;
  }
  return same ? Error{}
              : std::make_error_code(std::errc::no_such_file_or_directory);
}

// A temporary file that is discarded unless it was published.
class TempGuard {
 public:
  TempGuard(Temp* temp, const Handle& directory)
      : temp_(temp), directory_(directory) {}
  ~TempGuard() {
    if (temp_ != nullptr) discard(temp_, directory_);
  }
  TempGuard(const TempGuard&) = delete;
  TempGuard& operator=(const TempGuard&) = delete;
  void release() { temp_ = nullptr; }

 private:
  Temp* temp_;
  const Handle& directory_;
};

// A nameless file where the system has them, else a named one; but no name
// where `renames` says that no name can go again.
Error make_temp(const Place& place, bool for_new_file, const Error& renames,
                Temp* temp) {
  const Error nameless = create_nameless(place.directory, for_new_file, temp);
  if (!unsupported(nameless)) return nameless;
  if (renames) return renames;
  return with_fresh_name([&](const std::string& name) {
    return create_named(place.directory, name, for_new_file, temp);
  });
}

// The old file's identity, given to its replacement before a byte is written
// (a nocow flag, say, takes only on an empty file). The truncate after it is
// the one `>` does: the system strips what it strips there.
Error take_identity(const Handle& old_file, const Handle& temp) {
  for (Error (*copy)(const Handle&, const Handle&) :
       {copy_flags, copy_owner, copy_attributes, copy_mode}) {
    if (Error error = copy(old_file, temp)) return error;
  }
  return truncate_at(temp, 0);
}

// Puts the written temporary file under the place's name: as a new file,
// only where none has appeared meanwhile; over the old file, in one rename.
Attempt publish(Temp* temp, const Place& place, bool new_file) {
  const Handle& directory = place.directory;
  Error error;
  if (new_file) {
    error = temp->named
                ? rename_temp(temp, directory, place.name, /*replace=*/false)
                : link_nameless(temp, directory, place.name,
                                /*temporary=*/false);
    if (error == std::errc::file_exists) return Attempt::RACED;
    return error ? Attempt::FAILED : Attempt::DONE;
  }
  // Linux has no call that puts a nameless file over an existing name: it
  // takes a name of its own first, renamed at once.
  if (!temp->named) {
    error = with_fresh_name([&](const std::string& name) {
      return link_nameless(temp, directory, name, /*temporary=*/true);
    });
  }
  if (!error)
    error = rename_temp(temp, directory, place.name, /*replace=*/true);
  return error ? verdict(error) : Attempt::DONE;
}

// A new file with the contents, put under the path in one step: over the old
// file, whose identity it takes, or as a new file where `existing` is null.
Attempt replace(const std::string& path, Existing* existing,
                const uint8_t* data, size_t size) {
  const bool new_file = existing == nullptr;
  Place place;
  if (new_file) {
    if (open_place(path, &place)) return Attempt::FAILED;
  } else if (locate(path, existing->file, &place)) {
    return Attempt::REFUSED;
  }
  // A name given to a temporary file in a directory that lets no name go
  // (append-only) would stay for good. A replacement always needs one; a new
  // file only where it cannot be nameless.
  const Error renames = check_directory_allows_renames(place.directory);
  if (renames && !new_file) return verdict(renames);
  Temp temp;
  if (Error error = make_temp(place, new_file, renames, &temp)) {
    return verdict(error);
  }
  TempGuard guard(&temp, place.directory);
  if (!new_file) {
    if (Error error = take_identity(existing->file, temp.file)) {
      return verdict(error);
    }
  }
  if (write_all(temp.file, data, size)) return Attempt::FAILED;
  if (!new_file) {
    // Without it, a crash soon after the rename can leave an empty file
    // under the old name on filesystems that order data after metadata.
    if (flush(temp.file)) return Attempt::FAILED;
    // Windows refuses a rename over an open file.
    existing->file.reset();
  }
  const Attempt published = publish(&temp, place, new_file);
  if (published == Attempt::DONE) guard.release();
  return published;
}

// The old bytes or the new ones, whole: no signal that can be held ends the
// process between the reservation and the truncate. A pipe or a device is
// written as it comes, and may block, so it is not held.
bool write_in_place(const Existing& existing, const uint8_t* data,
                    size_t size) {
  const Handle& file = existing.file;
  if (existing.kind == Kind::OTHER) return !write_all(file, data, size);
  const SignalsHeld held;
  // A filesystem that cannot reserve space gets the writes without it, as
  // `>` would.
  const Error reserved = size > 0 ? reserve(file, size) : Error{};
  if (reserved && !unsupported(reserved)) return false;
  return !seek_to_start(file) && !write_all(file, data, size) &&
         !truncate_at(file, size);
}

Attempt write_once(const std::string& path, const uint8_t* data, size_t size) {
  Existing existing;
  const Error opened = open_existing(path, &existing);
  if (opened == std::errc::no_such_file_or_directory) {
    // Something under the name now is a file that another writer made since
    // the look, replaced on the next round, or a link that leads nowhere,
    // which stays one until the rounds run out: like cp, never through such
    // a link, for the system would create its target.
    const Error entry = look_up_entry(path);
    if (!entry) return Attempt::RACED;
    if (entry != std::errc::no_such_file_or_directory) return Attempt::FAILED;
    const Attempt attempt = replace(path, nullptr, data, size);
    return attempt == Attempt::REFUSED ? Attempt::FAILED : attempt;
  }
  // Windows opens these for some callers (wine run by root) where `>` would
  // be refused.
  if (opened || existing.read_only || existing.kind == Kind::DIRECTORY) {
    return Attempt::FAILED;
  }
  if (existing.kind == Kind::REGULAR) {
    const Attempt attempt = replace(path, &existing, data, size);
    if (attempt != Attempt::REFUSED) return attempt;
    // Closed for a rename that was refused: opened again, as `>` would.
    if (!existing.file.valid() && open_existing(path, &existing)) {
      return Attempt::FAILED;
    }
  }
  return write_in_place(existing, data, size) ? Attempt::DONE : Attempt::FAILED;
}

}  // namespace

bool write_output_file(const std::string& path, const uint8_t* data,
                       size_t size) {
  // Another writer that creates the same new file first turns this run into
  // a replacement of that file.
  for (int round = 0; round < 8; ++round) {
    const Attempt attempt = write_once(path, data, size);
    if (attempt != Attempt::RACED) return attempt == Attempt::DONE;
  }
  return false;
}

bool write_standard_output_file(const std::string& path, const uint8_t* data,
                                size_t size) {
  Existing existing;
  return !open_standard_output_file(path, &existing) &&
         write_in_place(existing, data, size);
}
