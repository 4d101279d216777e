// The Windows system calls beneath output_file.cc. Paths are UTF-8 inside
// the program and UTF-16 here. Every name is reached through the full path
// of its directory in the \\?\ form, so that no length limit but the
// system's own applies. Windows' errors are mapped onto the errno values
// that output_file.cc tells apart.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "output_file_sys.h"
#include "text_windows.h"

namespace output_file_sys {

namespace {

Error error_of(int code) { return Error(code, std::generic_category()); }

// Only these reasons lead to something of their own (output_file.cc): a
// name taken, a failing device, a call the system lacks. Every other one is
// a refusal.
Error mapped(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return error_of(ENOENT);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return error_of(EEXIST);
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_SEEK:
    case ERROR_NOT_READY:
    case ERROR_DEVICE_NOT_CONNECTED:
      return error_of(EIO);
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER:
      return error_of(ENOTSUP);
    default:
      return error_of(EPERM);
  }
}

Error last_error() { return mapped(GetLastError()); }

Error done_if(BOOL ok) { return ok ? Error{} : last_error(); }

HANDLE handle_of(const Handle& handle) {
  return reinterpret_cast<HANDLE>(handle.get());
}

Handle own(HANDLE handle) {
  return Handle(handle == INVALID_HANDLE_VALUE
                    ? Handle::NONE
                    : reinterpret_cast<intptr_t>(handle));
}

constexpr DWORD SHARE_ALL =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A full path in the form that the system takes at any length.
std::wstring long_form(const std::wstring& full) {
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) {
    return full;
  }
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// `name` in the place's directory, as a path.
Error path_in(const Place& place, const std::string& name, std::wstring* path) {
  std::wstring wide;
  if (!widen(place.path, path) || !widen(name, &wide)) return error_of(ENOENT);
  if (path->empty() || path->back() != L'\\') path->push_back(L'\\');
  path->append(wide);
  return {};
}

// A call that fills a buffer of wide characters and answers the size it
// needs when that is more than it has (GetFullPathNameW and its kind).
template <class Call>
Error sized_text(Call call, std::wstring* text) {
  DWORD size = 260;
  for (int attempt = 0; attempt < 4; ++attempt) {
    text->assign(size, L'\0');
    const DWORD n = call(text->data(), size);
    if (n == 0) return last_error();
    if (n < size) {
      text->resize(n);
      return {};
    }
    size = n + 1;
  }
  return error_of(ENAMETOOLONG);
}

Error identity_of(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
  return done_if(GetFileInformationByHandle(file, info));
}

bool same_identity(const BY_HANDLE_FILE_INFORMATION& a,
                   const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

bool not_found(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// Sets or clears the temporary file's delete-on-close disposition.
Error set_delete_on_close(const Handle& file, bool on) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = on ? TRUE : FALSE;
  return done_if(SetFileInformationByHandle(
      handle_of(file), FileDispositionInfo, &disposition, sizeof disposition));
}

Error seek(const Handle& file, size_t offset) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  return done_if(SetFilePointerEx(handle_of(file), at, nullptr, FILE_BEGIN));
}

// Ctrl+C and Ctrl+Break that came while held, to take effect afterwards.
std::atomic<bool> interrupted{false};

BOOL WINAPI hold_interrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  interrupted = true;
  return TRUE;
}

// A console's Ctrl+C and Ctrl+Break are the signals here, held for the
// life of the object; the end of the console itself cannot be held.
class SignalsHeld {
 public:
  SignalsHeld() { SetConsoleCtrlHandler(hold_interrupt, TRUE); }
  ~SignalsHeld() {
    SetConsoleCtrlHandler(hold_interrupt, FALSE);
    // As the default handler ends a process on Ctrl+C: with
    // STATUS_CONTROL_C_EXIT.
    if (interrupted.exchange(false)) ExitProcess(0xC000013AU);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// What kind of file an open handle is, how many names it has and whether it
// is marked read-only.
Error describe(Existing* existing) {
  const HANDLE file = handle_of(existing->file);
  FILE_BASIC_INFO basic = {};
  if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
    existing->read_only = (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    existing->kind = Kind::OTHER;
    return {};
  }
  FILE_STANDARD_INFO info = {};
  if (!GetFileInformationByHandleEx(file, FileStandardInfo, &info,
                                    sizeof info)) {
    return last_error();
  }
  existing->kind = info.Directory       ? Kind::DIRECTORY
                   : info.DeletePending ? Kind::UNLINKED
                                        : Kind::REGULAR;
  existing->plain = info.NumberOfLinks == 1 && !existing->read_only;
  return {};
}

// The attributes that a file has only when they were set on it; a new file
// is made without them.
constexpr DWORD OWN_ATTRIBUTES =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY |
    FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_SPARSE_FILE;
// Those that a new file takes from its folder.
constexpr DWORD FOLDER_ATTRIBUTES = FILE_ATTRIBUTE_COMPRESSED |
                                    FILE_ATTRIBUTE_ENCRYPTED |
                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

Error same_attributes(HANDLE old_file, HANDLE temp, bool* same) {
  FILE_BASIC_INFO a = {};
  FILE_BASIC_INFO b = {};
  if (!GetFileInformationByHandleEx(old_file, FileBasicInfo, &a, sizeof a) ||
      !GetFileInformationByHandleEx(temp, FileBasicInfo, &b, sizeof b)) {
    return last_error();
  }
  *same = (a.FileAttributes & OWN_ATTRIBUTES) == 0 &&
          ((a.FileAttributes ^ b.FileAttributes) & FOLDER_ATTRIBUTES) == 0;
  return {};
}

// The owner and the permissions (the DACL, and whether it takes its
// folder's), in the one form the system gives them both.
Error same_security(HANDLE old_file, HANDLE temp, bool* same) {
  constexpr SECURITY_INFORMATION WHAT =
      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  PSECURITY_DESCRIPTOR a = nullptr;
  PSECURITY_DESCRIPTOR b = nullptr;
  DWORD got = GetSecurityInfo(old_file, SE_FILE_OBJECT, WHAT, nullptr, nullptr,
                              nullptr, nullptr, &a);
  if (got == ERROR_SUCCESS) {
    got = GetSecurityInfo(temp, SE_FILE_OBJECT, WHAT, nullptr, nullptr, nullptr,
                          nullptr, &b);
  }
  if (got == ERROR_SUCCESS) {
    const DWORD size = GetSecurityDescriptorLength(a);
    *same =
        size == GetSecurityDescriptorLength(b) && std::memcmp(a, b, size) == 0;
  }
  LocalFree(a);
  LocalFree(b);
  return got == ERROR_SUCCESS ? Error{} : mapped(got);
}

// No stream besides the file's own data (::$DATA) in the file at `path`.
Error no_other_streams(const std::wstring& path, bool* none) {
  WIN32_FIND_STREAM_DATA stream = {};
  const HANDLE find =
      FindFirstStreamW(path.c_str(), FindStreamInfoStandard, &stream, 0);
  if (find == INVALID_HANDLE_VALUE) {
    // None at all (wine keeps none).
    if (GetLastError() != ERROR_HANDLE_EOF) return last_error();
    *none = true;
    return {};
  }
  *none = std::wcscmp(stream.cStreamName, L"::$DATA") == 0 &&
          !FindNextStreamW(find, &stream) && GetLastError() == ERROR_HANDLE_EOF;
  FindClose(find);
  return {};
}

}  // namespace

void Handle::reset() {
  if (valid()) CloseHandle(reinterpret_cast<HANDLE>(native_));
  native_ = NONE;
}

Error open_place(const std::string& path, Place* place) {
  std::wstring wide;
  if (!widen(path, &wide) || wide.empty()) return error_of(ENOENT);
  // Normalised as CreateFileW normalises it: absolute, and "dot.8xp." or
  // "space.8xp " named as the file that CreateFileW would make, without the
  // trailing dots and spaces.
  std::wstring full;
  if (Error error = sized_text(
          [&wide](wchar_t* text, DWORD size) {
            return GetFullPathNameW(wide.c_str(), size, text, nullptr);
          },
          &full)) {
    return error;
  }
  const size_t end = full.find_last_of(L"/\\");
  if (end == std::wstring::npos) return error_of(ENOENT);
  // "C:\" and "\\?\C:\" keep their separator: they name a root.
  const bool root = end == 0 || full[end - 1] == L':';
  const std::wstring directory =
      long_form(full.substr(0, root ? end + 1 : end));
  const std::wstring name = full.substr(end + 1);
  if (name.empty() || name == L"." || name == L"..") return error_of(EISDIR);
  if (!narrow(directory, &place->path) || !narrow(name, &place->name)) {
    return error_of(ENOENT);
  }
  place->directory = own(CreateFileW(directory.c_str(), FILE_READ_ATTRIBUTES,
                                     SHARE_ALL, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return place->directory.valid() ? Error{} : last_error();
}

Error open_existing(const Place& place, Existing* existing) {
  std::wstring path;
  if (Error error = path_in(place, place.name, &path)) return error;
  // The name's own attributes, a link's included: it is not followed.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (!not_found(GetLastError())) return last_error();
    existing->kind = Kind::NOTHING;
    return {};
  }
  // No access to the contents, and every sharing mode: this opens even what
  // cmd's `>` holds open without sharing writes.
  const Handle probe =
      own(CreateFileW(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!probe.valid()) {
    if (!not_found(GetLastError())) return last_error();
    existing->kind = Kind::DANGLING;
    return {};
  }
  BY_HANDLE_FILE_INFORMATION found = {};
  BY_HANDLE_FILE_INFORMATION out = {};
  if (Error error = identity_of(handle_of(probe), &found)) return error;
  const HANDLE standard_output = GetStdHandle(STD_OUTPUT_HANDLE);
  existing->standard_output =
      GetFileInformationByHandle(standard_output, &out) &&
      same_identity(found, out);
  existing->located = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  HANDLE file = INVALID_HANDLE_VALUE;
  if (existing->standard_output) {
    // A second open would be refused where cmd's `>` shares no writes: a
    // copy of standard output's own handle writes it.
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, standard_output, process, &file, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      return last_error();
    }
  } else {
    // READ_CONTROL to compare the file's permissions with a new one's.
    file = CreateFileW(path.c_str(), GENERIC_WRITE | READ_CONTROL, SHARE_ALL,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
      file = CreateFileW(path.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) return last_error();
  }
  existing->file = own(file);
  return describe(existing);
}

Error locate(const Handle& file, Place* place) {
  std::wstring wide;
  if (Error error = sized_text(
          [&file](wchar_t* text, DWORD size) {
            return GetFinalPathNameByHandleW(handle_of(file), text, size,
                                             FILE_NAME_NORMALIZED);
          },
          &wide)) {
    return error;
  }
  std::string resolved;
  if (!narrow(wide, &resolved)) return error_of(ENOENT);
  if (Error error = open_place(resolved, place)) return error;
  std::wstring path;
  if (Error error = path_in(*place, place->name, &path)) return error;
  // The entry itself: a link is not followed.
  const Handle entry = own(CreateFileW(
      path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!entry.valid()) return last_error();
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  if (Error error = identity_of(handle_of(entry), &a)) return error;
  if (Error error = identity_of(handle_of(file), &b)) return error;
  return same_identity(a, b) ? Error{} : error_of(ENOENT);
}

Error create_nameless(const Place&, const Existing*, Temp*) {
  return error_of(ENOTSUP);
}

Error create_named(const Place& place, const std::string& name, const Existing*,
                   Temp* temp) {
  std::wstring path;
  if (Error error = path_in(place, name, &path)) return error;
  // Shared with nobody while it is written; it gets the folder's inherited
  // permissions, as any new file there.
  temp->file =
      own(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE | READ_CONTROL, 0,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!temp->file.valid()) return last_error();
  temp->named = true;
  temp->name = name;
  // However the process ends from here on, the system removes the file when
  // its last handle closes, until publish() clears this.
  if (Error error = set_delete_on_close(temp->file, true)) {
    temp->file.reset();
    DeleteFileW(path.c_str());
    temp->named = false;
    return error;
  }
  return {};
}

Error create_and_write(const Place& place, const uint8_t* data, size_t size) {
  std::wstring path;
  if (Error error = path_in(place, place.name, &path)) return error;
  const SignalsHeld held;
  const Handle file =
      own(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return last_error();
  const Error error = write_all(file, data, size);
  if (error) (void)set_delete_on_close(file, true);
  return error;
}

// The owner is not given: that takes a privilege that a user does not have.
// Nor the permissions: a read-only file was refused before it came to this.
Error match_identity(const Existing& old_file, const Place& place,
                     const Temp& temp, bool* same) {
  const HANDLE from = handle_of(old_file.file);
  const HANDLE to = handle_of(temp.file);
  *same = false;
  bool attributes = false;
  bool security = false;
  if (Error error = same_attributes(from, to, &attributes)) return error;
  if (!attributes) return {};
  if (Error error = same_security(from, to, &security)) return error;
  if (!security) return {};
  std::wstring path;
  if (Error error = path_in(place, place.name, &path)) return error;
  return no_other_streams(path, same);
}

Error publish(Temp* temp, const Place& place, bool replace) {
  std::wstring target;
  if (Error error = path_in(place, place.name, &target)) return error;
  const size_t name_bytes = target.size() * sizeof(wchar_t);
  std::string storage(sizeof(FILE_RENAME_INFO) + name_bytes, '\0');
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name_bytes);
  target.copy(rename->FileName, target.size());
  // The delete-on-close disposition goes just before the rename; should the
  // rename fail, discard() sets it again.
  if (Error error = set_delete_on_close(temp->file, false)) return error;
  if (!SetFileInformationByHandle(handle_of(temp->file), FileRenameInfo, rename,
                                  static_cast<DWORD>(storage.size()))) {
    return last_error();
  }
  temp->named = false;
  return {};
}

void discard(Temp* temp, const Place&) {
  if (temp->file.valid()) (void)set_delete_on_close(temp->file, true);
  temp->file.reset();
  temp->named = false;
}

Error write_all(const Handle& file, const uint8_t* data, size_t size) {
  while (size > 0) {
    const DWORD chunk =
        size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle_of(file), data, chunk, &written, nullptr)) {
      return last_error();
    }
    if (written == 0) return error_of(EIO);
    data += written;
    size -= written;
  }
  return {};
}

Error flush(const Handle& file) {
  return done_if(FlushFileBuffers(handle_of(file)));
}

Error rewrite(const Handle& file, const uint8_t* data, size_t size) {
  // Another wrap8x run that writes the file in place goes first. The lock
  // is on the last byte a file can have, far past its bytes, so that it
  // keeps out no reader (Windows' locks are mandatory); it goes with the
  // handle. A filesystem without locks gets the write without it.
  OVERLAPPED lock = {};
  lock.Offset = 0xFFFFFFFFU;
  lock.OffsetHigh = 0x7FFFFFFFU;
  (void)LockFileEx(handle_of(file), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lock);
  const SignalsHeld held;
  // An allocation below the end of the file would cut the file there; the
  // blocks a file already has need no reservation.
  LARGE_INTEGER end;
  if (!GetFileSizeEx(handle_of(file), &end)) return last_error();
  if (static_cast<LONGLONG>(size) > end.QuadPart) {
    FILE_ALLOCATION_INFO allocation = {};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(handle_of(file), FileAllocationInfo,
                                    &allocation, sizeof allocation)) {
      // A filesystem (or wine) that cannot reserve space gets the writes
      // without it.
      const Error error = last_error();
      if (error != std::errc::not_supported) return error;
    }
  }
  if (Error error = seek(file, 0)) return error;
  if (Error error = write_all(file, data, size)) return error;
  if (Error error = seek(file, size)) return error;
  if (!SetEndOfFile(handle_of(file))) return last_error();
  // The bytes are written: a file that cannot be flushed does not undo that.
  const Error flushed = flush(file);
  return flushed == std::errc::not_supported ? Error{} : flushed;
}

uint64_t process_id() { return GetCurrentProcessId(); }

}  // namespace output_file_sys
