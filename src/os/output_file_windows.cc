// The Windows system calls beneath output_file.cc. Paths are UTF-8 inside
// the program and UTF-16 here; the system's own final paths (\\?\ form)
// carry the work after the first open, so no length limit but the system's
// applies. Windows' errors are mapped onto the errno values they mean.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

#include "output_file_sys.h"
#include "text_windows.h"

namespace output_file_sys {

namespace {

Error error_of(int code) { return Error(code, std::generic_category()); }

Error mapped(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return error_of(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_INVALID_OWNER:
      return error_of(EACCES);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
    case ERROR_USER_MAPPED_FILE:
      return error_of(EBUSY);
    case ERROR_NOT_SAME_DEVICE:
      return error_of(EXDEV);
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return error_of(ENOTSUP);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return error_of(EEXIST);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return error_of(ENOSPC);
    case ERROR_WRITE_PROTECT:
      return error_of(EROFS);
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return error_of(ENAMETOOLONG);
    case ERROR_DIRECTORY:
      return error_of(ENOTDIR);
    case ERROR_INVALID_PARAMETER:
      return error_of(EINVAL);
    default:
      return error_of(EIO);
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

// The path the system resolved for an open file or directory.
Error final_path(HANDLE handle, std::wstring* path) {
  path->assign(32768, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(handle, path->data(), 32768,
                                            FILE_NAME_NORMALIZED);
  if (n == 0) return last_error();
  if (n >= 32768) return error_of(ENAMETOOLONG);
  path->resize(n);
  return {};
}

// `name` in the open directory, as a path.
Error path_in(const Handle& directory, const std::string& name,
              std::wstring* path) {
  std::wstring wide;
  if (!widen(name, &wide)) return error_of(ENOENT);
  if (Error error = final_path(handle_of(directory), path)) return error;
  path->append(L"\\").append(wide);
  return {};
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

Error identity_of(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
  return done_if(GetFileInformationByHandle(file, info));
}

}  // namespace

void Handle::reset() {
  if (valid()) CloseHandle(reinterpret_cast<HANDLE>(native_));
  native_ = NONE;
}

namespace {

// What kind of file an open handle is, and whether it is marked read-only.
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
  return {};
}

}  // namespace

Error open_existing(const std::string& path, Existing* existing) {
  std::wstring wide;
  if (!widen(path, &wide) || wide.empty()) return error_of(ENOENT);
  // READ_CONTROL to copy the file's permissions to its replacement.
  constexpr DWORD share =
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_WRITE | READ_CONTROL, share, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    file = CreateFileW(wide.c_str(), GENERIC_WRITE, share, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) return last_error();
  existing->file = own(file);
  return describe(existing);
}

Error look_up_entry(const std::string& path) {
  std::wstring wide;
  if (!widen(path, &wide)) return error_of(ENOENT);
  // The name's own attributes, a link's included: it is not followed.
  return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES
             ? Error{}
             : last_error();
}

Error open_standard_output_file(const std::string&, Existing* existing) {
  // cmd's `>` holds the file open without sharing writes: a second open
  // would be refused, so it is written through a copy of that handle.
  HANDLE copy = INVALID_HANDLE_VALUE;
  const HANDLE process = GetCurrentProcess();
  if (!DuplicateHandle(process, GetStdHandle(STD_OUTPUT_HANDLE), process, &copy,
                       0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return last_error();
  }
  existing->file = own(copy);
  existing->kind = Kind::REGULAR;
  return {};
}

Error split_path(const std::string& path, std::string* directory,
                 std::string* name) {
  std::wstring wide;
  if (!widen(path, &wide) || wide.empty()) return error_of(ENOENT);
  // Normalised as CreateFileW normalises it: absolute, and "dot.8xp." or
  // "space.8xp " named as the file that CreateFileW would make, without the
  // trailing dots and spaces.
  std::wstring full(32768, L'\0');
  const DWORD n = GetFullPathNameW(wide.c_str(), 32768, full.data(), nullptr);
  if (n == 0) return last_error();
  if (n >= 32768) return error_of(ENAMETOOLONG);
  full.resize(n);
  const size_t end = full.find_last_of(L"/\\");
  if (end == std::wstring::npos) return error_of(ENOENT);
  // "C:\" and "\\?\C:\" keep their separator: they name a root.
  const bool root = end == 0 || full[end - 1] == L':';
  const std::wstring wide_directory = full.substr(0, root ? end + 1 : end);
  if (!narrow(wide_directory, directory) ||
      !narrow(full.substr(end + 1), name)) {
    return error_of(ENOENT);
  }
  return {};
}

Error resolved_path(const Handle& file, std::string* path) {
  std::wstring wide;
  if (Error error = final_path(handle_of(file), &wide)) return error;
  return narrow(wide, path) ? Error{} : error_of(ENOENT);
}

Error open_directory(const std::string& path, Handle* directory) {
  std::wstring wide;
  if (!widen(path, &wide)) return error_of(ENOENT);
  *directory = own(
      CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_ADD_FILE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return directory->valid() ? Error{} : last_error();
}

Error names_file(const Handle& directory, const std::string& name,
                 const Handle& file, bool* same) {
  std::wstring path;
  if (Error error = path_in(directory, name, &path)) return error;
  // The entry itself: a link is not followed.
  const Handle entry = own(CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!entry.valid()) return last_error();
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  if (Error error = identity_of(handle_of(entry), &a)) return error;
  if (Error error = identity_of(handle_of(file), &b)) return error;
  *same = a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
          a.nFileIndexHigh == b.nFileIndexHigh &&
          a.nFileIndexLow == b.nFileIndexLow;
  return {};
}

Error check_directory_allows_renames(const Handle&) { return {}; }

Error create_nameless(const Handle&, bool, Temp*) { return error_of(ENOTSUP); }

Error create_named(const Handle& directory, const std::string& name, bool,
                   Temp* temp) {
  std::wstring path;
  if (Error error = path_in(directory, name, &path)) return error;
  // Shared with nobody while it is written; it gets the folder's inherited
  // permissions, as any new file there.
  temp->file =
      own(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC, 0,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!temp->file.valid()) return last_error();
  temp->named = true;
  temp->name = name;
  // However the process ends from here on, the system removes the file when
  // its last handle closes, until rename_temp() clears this.
  if (Error error = set_delete_on_close(temp->file, true)) {
    temp->file.reset();
    DeleteFileW(path.c_str());
    temp->named = false;
    return error;
  }
  return {};
}

Error link_nameless(Temp*, const Handle&, const std::string&, bool) {
  return error_of(ENOTSUP);
}

void discard(Temp* temp, const Handle&) {
  if (temp->file.valid()) (void)set_delete_on_close(temp->file, true);
  temp->file.reset();
  temp->named = false;
}

Error rename_temp(Temp* temp, const Handle& directory, const std::string& name,
                  bool replace) {
  std::wstring target;
  if (Error error = path_in(directory, name, &target)) return error;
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

// Windows has no inode flags to carry besides the attributes, which
// copy_attributes() gives.
Error copy_flags(const Handle&, const Handle&) { return {}; }

// The owner is not carried: giving a file another owner takes a privilege
// that a user does not have.
Error copy_owner(const Handle&, const Handle&) { return {}; }

Error copy_attributes(const Handle& from, const Handle& to) {
  // The attributes that describe the file (hidden, archive, not indexed...);
  // a read-only file was refused before it came to this.
  FILE_BASIC_INFO old = {};
  if (!GetFileInformationByHandleEx(handle_of(from), FileBasicInfo, &old,
                                    sizeof old)) {
    return last_error();
  }
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes =
      old.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(handle_of(to), FileBasicInfo, &basic,
                                  sizeof basic)) {
    return last_error();
  }
  // The permissions: the old file's own entries, and whether it inherits
  // its folder's.
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD got = GetSecurityInfo(handle_of(from), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    &acl, nullptr, &descriptor);
  if (got != ERROR_SUCCESS) return mapped(got);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
  if (GetSecurityDescriptorControl(descriptor, &control, &revision)) {
    what |= (control & SE_DACL_PROTECTED)
                ? PROTECTED_DACL_SECURITY_INFORMATION
                : UNPROTECTED_DACL_SECURITY_INFORMATION;
  }
  const DWORD set = SetSecurityInfo(handle_of(to), SE_FILE_OBJECT, what,
                                    nullptr, nullptr, acl, nullptr);
  LocalFree(descriptor);
  return set == ERROR_SUCCESS ? Error{} : mapped(set);
}

// The permissions are the DACL, which copy_attributes() gives.
Error copy_mode(const Handle&, const Handle&) { return {}; }

Error flush(const Handle& file) {
  return done_if(FlushFileBuffers(handle_of(file)));
}

Error reserve(const Handle& file, size_t size) {
  // An allocation below the end of the file would cut the file there; the
  // blocks a file already has need no reservation.
  LARGE_INTEGER end;
  if (!GetFileSizeEx(handle_of(file), &end)) return last_error();
  if (static_cast<LONGLONG>(size) <= end.QuadPart) return {};
  FILE_ALLOCATION_INFO allocation = {};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(handle_of(file), FileAllocationInfo,
                                 &allocation, sizeof allocation)) {
    return {};
  }
  // How a filesystem (or wine) that cannot reserve space says so.
  const DWORD error = GetLastError();
  if (error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_NOT_SUPPORTED ||
      error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_PARAMETER) {
    return error_of(ENOTSUP);
  }
  return mapped(error);
}

Error seek_to_start(const Handle& file) { return seek(file, 0); }

Error truncate_at(const Handle& file, size_t size) {
  if (Error error = seek(file, size)) return error;
  return done_if(SetEndOfFile(handle_of(file)));
}

namespace {

// Ctrl+C and Ctrl+Break that came while held, to take effect afterwards.
std::atomic<bool> interrupted{false};

BOOL WINAPI hold_interrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  interrupted = true;
  return TRUE;
}

}  // namespace

// A console's Ctrl+C and Ctrl+Break are the signals here; the end of the
// console itself cannot be held.
SignalsHeld::SignalsHeld() { SetConsoleCtrlHandler(hold_interrupt, TRUE); }

SignalsHeld::~SignalsHeld() {
  SetConsoleCtrlHandler(hold_interrupt, FALSE);
  // As the default handler ends a process on Ctrl+C: with
  // STATUS_CONTROL_C_EXIT.
  if (interrupted.exchange(false)) ExitProcess(0xC000013AU);
}

uint64_t process_id() { return GetCurrentProcessId(); }

}  // namespace output_file_sys
