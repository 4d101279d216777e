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
