// What the byte transfer needs from the operating system, and the only place
// that differs between systems: files opened by UTF-8 paths, the standard
// streams in binary mode, and an output file that replaces the old one whole
// or not at all. platform_posix.cc and platform_windows.cc implement it.
#ifndef VAR8X_BUFFER_PLATFORM_H_
#define VAR8X_BUFFER_PLATFORM_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Called once at the start of the process. A write to a closed pipe is then
// an error that the writer sees, not a signal that ends the process.
void prepare_process();

// The command-line arguments in UTF-8, the program's name first. Windows
// hands a narrow argv over in the ANSI code page, so there they are taken
// from the wide command line instead.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// The file at `path` opened for binary reading, or null.
UniqueFile open_input_file(const std::string& path);

// Standard input and output, switched to binary mode where the system has a
// text mode, so that every byte passes unchanged.
std::FILE* binary_standard_input();
std::FILE* binary_standard_output();

// True for "." and for any path that names the file standard output already
// is (the same file, however it is spelled).
bool is_standard_output(const std::string& path);

// An output file that appears under its path only once it has been written
// whole. A regular file, or a path where none exists yet, is written to a new
// temporary file in the same directory, which `commit` renames over the path:
// until then the old file stays as it was, and a run that fails or is
// interrupted (SIGINT, SIGTERM, SIGHUP) removes the temporary file again. A
// symbolic link keeps pointing where it did, at the new file; an existing
// file keeps its permission bits. Anything else (a device, a FIFO, standard
// output itself) is written in place, and so is a file whose directory admits
// no new file while the file itself is writable. The program writes one
// output at a time: a fatal signal removes the temporary file of the latest.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { abandon(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False when neither a temporary file nor the file itself can be opened.
  bool open(const std::string& path);

  // Where the bytes go between open() and commit().
  std::FILE* stream() const { return stream_.get(); }

  // Closes the stream and puts the file in place. False when the close or
  // the rename fails; nothing is left behind then but what was there before.
  bool commit();

  // Closes and removes what open() made; the old file, if any, is untouched.
  // A file written in place that is a regular file is removed, so that a
  // partial file cannot pass for a good one.
  void abandon();

 private:
  UniqueFile stream_;
  // With a temporary file, the file the path leads to (links followed);
  // written in place, the path as given.
  std::string final_path_;
  std::string temp_path_;  // empty when writing in place
  // A regular file written in place is removed when it cannot be finished.
  bool remove_on_abandon_ = false;
};

// The system calls beneath OutputFile's commit and abandon.

// A name for a temporary file (".var8x-" and 12 hex digits ".tmp") that no
// other process picks at the same moment; creating it exclusively settles
// the rest.
std::string temp_file_name(uint64_t process_id, unsigned attempt);

// Renames `from` over `to`, replacing in one step any file that is there.
bool replace_file(const std::string& from, const std::string& to);

// Removes the file at `path`, if it can.
void remove_file(const std::string& path);

// The temporary file is gone or in its place: no signal must remove it now.
void forget_pending_temp();

#endif  // VAR8X_BUFFER_PLATFORM_H_
