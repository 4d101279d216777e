// Helpers shared by the tests: a scratch directory and whole-file access.
// Paths are UTF-8 text, as the program takes them.
#ifndef VAR8X_TEST_UTIL_H_
#define VAR8X_TEST_UTIL_H_

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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

// The rows of DIR/MANIFEST.tsv, which lists a corpus of real files: each
// row's cells by the column names of the first line (empty where a row is
// short), and under "path" the path of the row's file. Empty when there is no
// manifest.
inline std::vector<std::map<std::string, std::string>> read_manifest(
    const std::string& dir) {
  const auto cells_of = [](const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream split(line);
    for (std::string cell; std::getline(split, cell, '\t');) {
      cells.push_back(cell);
    }
    return cells;
  };
  std::vector<std::map<std::string, std::string>> rows;
  std::ifstream manifest(fs_path(dir + "/MANIFEST.tsv"));
  std::string line;
  if (!std::getline(manifest, line)) return rows;
  const std::vector<std::string> columns = cells_of(line);
  while (std::getline(manifest, line)) {
    if (line.empty()) continue;
    const std::vector<std::string> cells = cells_of(line);
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < columns.size(); ++i) {
      row[columns[i]] = i < cells.size() ? cells[i] : "";
    }
    row["path"] = dir + "/" + row["file"];
    rows.push_back(std::move(row));
  }
  return rows;
}

#endif  // VAR8X_TEST_UTIL_H_
