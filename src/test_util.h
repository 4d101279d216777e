// Helpers shared by the tests: a scratch directory and whole-file access.
// Paths are UTF-8 text, as the program takes them.
#ifndef VAR8X_TEST_UTIL_H_
#define VAR8X_TEST_UTIL_H_

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/xattr.h>
#endif

using Bytes = std::vector<uint8_t>;

// A path from UTF-8 text; a narrow path means the ANSI code page on Windows.
inline std::filesystem::path fs_path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes out of scope.
class TempDir {
 public:
  TempDir() {
    std::error_code error;
    const std::filesystem::path base =
        std::filesystem::temp_directory_path(error);
    std::random_device seed;
    for (int attempt = 0; !error && attempt < 100; ++attempt) {
      const std::filesystem::path candidate =
          base / ("var8x-test-" + std::to_string(seed()));
      if (std::filesystem::create_directory(candidate, error)) {
        path_ = utf8_of(candidate);
        break;
      }
    }
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(fs_path(path_), ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline Bytes read_file(const std::string& path) {
  std::ifstream in(fs_path(path), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in),
               std::istreambuf_iterator<char>());
}

inline std::string read_text(const std::string& path) {
  const Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

inline bool write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(fs_path(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// The names in a directory, sorted.
inline std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(fs_path(path), error)) {
    names.push_back(utf8_of(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// n bytes counting up from `first`, wrapping at 256.
inline Bytes counting_bytes(size_t n, uint8_t first = 0) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

#if defined(__linux__)
// A POSIX ACL as the kernel stores it in system.posix_acl_access (or
// system.posix_acl_default): version 2, then (tag, permissions, id)
// entries, all little-endian.
inline std::string acl_xattr(unsigned user, unsigned user_permissions,
                             unsigned group_permissions, unsigned mask) {
  std::string acl;
  auto put = [&acl](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      acl.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
  };
  put(2, 4);
  const uint32_t undefined = 0xFFFFFFFF;
  const uint32_t entries[][3] = {{0x01, 6, undefined},
                                 {0x02, user_permissions, user},
                                 {0x04, group_permissions, undefined},
                                 {0x10, mask, undefined},
                                 {0x20, 0, undefined}};
  for (const auto& entry : entries) {
    put(entry[0], 2);
    put(entry[1], 2);
    put(entry[2], 4);
  }
  return acl;
}

// An extended attribute's value, or "(none)".
inline std::string xattr_of(const std::string& path, const char* name) {
  std::string value(256, '\0');
  const ssize_t n = getxattr(path.c_str(), name, value.data(), value.size());
  return n < 0 ? std::string("(none)") : value.substr(0, size_t(n));
}
#endif  // __linux__

#endif  // VAR8X_TEST_UTIL_H_
