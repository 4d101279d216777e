// The Windows side of process.h.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include "process.h"
#include "text_windows.h"

void prepare_process() {}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int n = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::string argument;
    // An argument that is not valid UTF-16 stays as the ANSI argv has it.
    if (!narrow(wide[i], &argument) && i < argc) argument = argv[i];
    arguments.push_back(std::move(argument));
  }
  LocalFree(wide);
  return arguments;
}

UniqueFile open_input_file(const std::string& path) {
  std::wstring wide;
  if (!widen(path, &wide)) return nullptr;
  return UniqueFile(_wfopen(wide.c_str(), L"rb"));
}

std::FILE* binary_standard_input() {
  _setmode(_fileno(stdin), _O_BINARY);
  return stdin;
}

std::FILE* binary_standard_output() {
  _setmode(_fileno(stdout), _O_BINARY);
  return stdout;
}

bool is_standard_output(const std::string& path) {
  std::wstring wide;
  if (!widen(path, &wide)) return false;
  // No access to the contents, and every sharing mode: this opens even what
  // cmd's `>` holds open without sharing writes.
  const HANDLE file = CreateFileW(
      wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  const bool same =
      GetFileInformationByHandle(GetStdHandle(STD_OUTPUT_HANDLE), &a) &&
      GetFileInformationByHandle(file, &b) &&
      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
      a.nFileIndexHigh == b.nFileIndexHigh &&
      a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(file);
  return same;
}

bool standard_output_is_regular_file() {
  return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_DISK;
}
