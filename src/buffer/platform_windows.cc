// The Windows side of platform.h. Paths and arguments are UTF-8 inside the
// program and UTF-16 at the system's interface.
#include "buffer/platform.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdint>

#include "buffer/byte_buffer.h"

namespace {

// UTF-16 from UTF-8; false for a text that is not valid UTF-8.
bool widen(const std::string& text, std::wstring* wide) {
  wide->clear();
  if (text.empty()) return true;
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                    size, nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<size_t>(n));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size,
                             wide->data(), n) == n;
}

std::string narrow(const wchar_t* wide) {
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
  text.resize(static_cast<size_t>(n - 1));
  return text;
}

// The temporary file that Ctrl+C, Ctrl+Break or closing the console must
// take with it, if any. The handler runs on a thread of its own.
std::atomic<const wchar_t*> pending_temp{nullptr};
std::wstring pending_temp_storage;

BOOL WINAPI remove_pending_temp(DWORD) {
  const wchar_t* path = pending_temp.exchange(nullptr);
  // The file is open with FILE_SHARE_DELETE: it goes when the process does.
  if (path != nullptr) DeleteFileW(path);
  return FALSE;  // the default handler then ends the process
}

void register_pending_temp(const std::wstring& path) {
  static bool installed = false;
  if (!installed) installed = SetConsoleCtrlHandler(remove_pending_temp, TRUE);
  pending_temp = nullptr;
  pending_temp_storage = path;
  pending_temp = pending_temp_storage.c_str();
}

// A handle to what `path` names, without access to its contents; directories
// included. INVALID_HANDLE_VALUE when nothing can be opened there.
HANDLE open_for_query(const std::wstring& path) {
  return CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x;
  BY_HANDLE_FILE_INFORMATION y;
  return GetFileInformationByHandle(a, &x) &&
         GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
         x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

// What the output path holds now.
struct Existing {
  bool exists = false;
  bool regular = false;     // a file on disk, not a directory or a device
  std::wstring final_path;  // the file a symbolic link leads to
};

Existing look_at(const std::wstring& path) {
  Existing found;
  found.final_path = path;
  const HANDLE h = open_for_query(path);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    found.exists =
        error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    return found;
  }
  found.exists = true;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) == FILE_TYPE_DISK &&
      GetFileInformationByHandle(h, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    found.regular = true;
    const DWORD link = GetFileAttributesW(path.c_str());
    if (link != INVALID_FILE_ATTRIBUTES &&
        (link & FILE_ATTRIBUTE_REPARSE_POINT)) {
      wchar_t target[32768];
      const DWORD n = GetFinalPathNameByHandleW(h, target, 32768, 0);
      if (n > 0 && n < 32768) found.final_path.assign(target, n);
    }
  }
  CloseHandle(h);
  return found;
}

// Everything up to and including the last separator, or "" for a bare name.
std::wstring directory_of(const std::wstring& path) {
  const size_t end = path.find_last_of(L"/\\:");
  return end == std::wstring::npos ? std::wstring() : path.substr(0, end + 1);
}

// A new file beside `final_path`, open for writing, or INVALID_HANDLE_VALUE
// with the system's error code in `error`.
HANDLE create_temp(const std::wstring& final_path, std::wstring* temp_path,
                   DWORD* error) {
  const std::wstring directory = directory_of(final_path);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::wstring name;
    widen(temp_file_name(GetCurrentProcessId(), attempt), &name);
    *temp_path = directory + name;
    const HANDLE h =
        CreateFileW(temp_path->c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    *error = GetLastError();
    if (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS) break;
  }
  temp_path->clear();
  return INVALID_HANDLE_VALUE;
}

// A C stream over a file handle; it owns the handle from then on.
std::FILE* stream_over(HANDLE h) {
  const int fd =
      _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "wb");
  if (stream == nullptr) _close(fd);
  return stream;
}

}  // namespace

void prepare_process() {}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int n = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) arguments.push_back(narrow(wide[i]));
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
  if (path == STDIO_NAME) return true;
  std::wstring wide;
  if (!widen(path, &wide)) return false;
  const HANDLE h = open_for_query(wide);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool same = same_file(GetStdHandle(STD_OUTPUT_HANDLE), h);
  CloseHandle(h);
  return same;
}

bool OutputFile::open(const std::string& path) {
  abandon();
  std::wstring wide;
  if (!widen(path, &wide)) return false;
  const Existing existing = look_at(wide);
  if (!is_standard_output(path) && (!existing.exists || existing.regular)) {
    std::wstring temp;
    DWORD error = 0;
    const HANDLE h = create_temp(existing.final_path, &temp, &error);
    if (h != INVALID_HANDLE_VALUE) {
      temp_path_ = narrow(temp.c_str());
      final_path_ = narrow(existing.final_path.c_str());
      register_pending_temp(temp);
      stream_.reset(stream_over(h));
      if (stream_ != nullptr) return true;
      abandon();
      return false;
    }
    // A directory that admits no new file: the file itself may still be
    // writable. Any other failure (a full disk, say) must not truncate it.
    if (!existing.exists || error != ERROR_ACCESS_DENIED) return false;
  }
  final_path_ = path;
  stream_.reset(_wfopen(wide.c_str(), L"wb"));
  remove_on_abandon_ = stream_ != nullptr && existing.regular;
  return stream_ != nullptr;
}

bool replace_file(const std::string& from, const std::string& to) {
  std::wstring wide_from;
  std::wstring wide_to;
  return widen(from, &wide_from) && widen(to, &wide_to) &&
         MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                     MOVEFILE_REPLACE_EXISTING) != 0;
}

void remove_file(const std::string& path) {
  std::wstring wide;
  if (widen(path, &wide)) DeleteFileW(wide.c_str());
}

void forget_pending_temp() { pending_temp = nullptr; }
