// The Windows system calls beneath output_file.cc. Paths are UTF-8 inside
// the program and UTF-16 here; the system's own final paths (\\?\ form)
// carry the work after the first open, so no length limit but the system's
// applies.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>

#include <cstdint>
#include <string>

#include "output_file_sys.h"
#include "text_windows.h"

namespace output_file_sys {

namespace {

HANDLE handle_of(const Handle& handle) {
  return reinterpret_cast<HANDLE>(handle.get());
}

Handle own(HANDLE handle) {
  return Handle(handle == INVALID_HANDLE_VALUE
                    ? Handle::NONE
                    : reinterpret_cast<intptr_t>(handle));
}

// The path the system resolved for an open file or directory.
bool final_path(HANDLE handle, std::wstring* path) {
  path->assign(32768, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(handle, path->data(), 32768,
                                            FILE_NAME_NORMALIZED);
  if (n == 0 || n >= 32768) return false;
  path->resize(n);
  return true;
}

// Splits at the last separator: "a\b" into "a" and "b", "b" into "." and
// "b", "C:b" into "C:" and "b". False when the last name is not one a file
// can be made under.
bool split(const std::wstring& path, std::wstring* directory,
           std::wstring* name) {
  const size_t end = path.find_last_of(L"/\\:");
  if (end == std::wstring::npos) {
    *directory = L".";
    *name = path;
  } else {
    // "C:\" and "\" keep their separator: they name a root.
    const bool root =
        end == 0 || (end == 2 && path[1] == L':') || path[end] == L':';
    *directory = path.substr(0, root ? end + 1 : end);
    *name = path.substr(end + 1);
  }
  return !name->empty() && *name != L"." && *name != L"..";
}

HANDLE open_directory(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_ADD_FILE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

// Sets or clears the temporary file's delete-on-close disposition.
bool set_delete_on_close(const Handle& file, bool on) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = on ? TRUE : FALSE;
  return SetFileInformationByHandle(handle_of(file), FileDispositionInfo,
                                    &disposition, sizeof disposition) != 0;
}

bool seek(const Handle& file, size_t offset) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(handle_of(file), at, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

void Handle::reset() {
  if (valid()) CloseHandle(reinterpret_cast<HANDLE>(native_));
  native_ = NONE;
}

Found open_existing(const std::string& path, Existing* existing) {
  std::wstring wide;
  if (!widen(path, &wide) || wide.empty()) return Found::REFUSED;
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
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return Found::REFUSED;
    // A link that leads nowhere is not written through.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ? Found::NOTHING
                                                 : Found::REFUSED;
  }
  existing->file = own(file);
  // Windows refuses a read-only file to GENERIC_WRITE already; wine, run by
  // root, does not.
  FILE_BASIC_INFO basic = {};
  if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
      (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return Found::REFUSED;
  }
  FILE_STANDARD_INFO info = {};
  if (GetFileType(file) != FILE_TYPE_DISK) {
    existing->kind = Kind::OTHER;
  } else if (!GetFileInformationByHandleEx(file, FileStandardInfo, &info,
                                           sizeof info)) {
    return Found::REFUSED;
  } else if (info.Directory) {
    return Found::REFUSED;
  } else {
    existing->kind = info.DeletePending ? Kind::UNLINKED : Kind::REGULAR;
  }
  return Found::FILE;
}

bool open_place(const std::string& path, const Existing* existing,
                Place* place) {
  std::wstring target;
  if (existing != nullptr) {
    if (!final_path(handle_of(existing->file), &target)) return false;
  } else if (!widen(path, &target)) {
    return false;
  }
  std::wstring directory;
  std::wstring name;
  if (!split(target, &directory, &name) || !narrow(name, &place->name)) {
    return false;
  }
  place->directory = own(open_directory(directory));
  return place->directory.valid();
}

bool create_temp(const Place& place, bool, Temp* temp) {
  std::wstring directory;
  if (!final_path(handle_of(place.directory), &directory)) return false;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = temp_file_name(GetCurrentProcessId(), attempt);
    std::wstring wide;
    if (!widen(name, &wide)) return false;
    const std::wstring path = directory + L"\\" + wide;
    // Shared with nobody while it is written.
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC, 0,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
        continue;
      }
      return false;
    }
    temp->file = own(file);
    temp->named = true;
    temp->name = name;
    // However the process ends from here on, the system removes the file
    // when its last handle closes, until publish() clears this.
    if (set_delete_on_close(temp->file, true)) return true;
    temp->file.reset();
    DeleteFileW(path.c_str());
    return false;
  }
  return false;
}

void discard(Temp* temp) {
  if (temp->file.valid()) (void)set_delete_on_close(temp->file, true);
  temp->file.reset();
  temp->named = false;
}

bool write_all(const Handle& file, const uint8_t* data, size_t size) {
  while (size > 0) {
    const DWORD chunk =
        size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle_of(file), data, chunk, &written, nullptr) ||
        written == 0) {
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool copy_identity(const Handle& from, const Handle& to) {
  // The attributes that describe the file (hidden, archive, not indexed...);
  // a read-only file was refused before it came to this.
  FILE_BASIC_INFO old = {};
  if (!GetFileInformationByHandleEx(handle_of(from), FileBasicInfo, &old,
                                    sizeof old)) {
    return false;
  }
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes =
      old.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(handle_of(to), FileBasicInfo, &basic,
                                  sizeof basic)) {
    return false;
  }
  // The permissions: the old file's own entries, and whether it inherits
  // its folder's.
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle_of(from), SE_FILE_OBJECT,
                      DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
  if (GetSecurityDescriptorControl(descriptor, &control, &revision)) {
    what |= (control & SE_DACL_PROTECTED)
                ? PROTECTED_DACL_SECURITY_INFORMATION
                : UNPROTECTED_DACL_SECURITY_INFORMATION;
  }
  const bool copied =
      SetSecurityInfo(handle_of(to), SE_FILE_OBJECT, what, nullptr, nullptr,
                      acl, nullptr) == ERROR_SUCCESS;
  LocalFree(descriptor);
  return copied;
}

bool take_new_file_mode(const Temp&) {
  // It was made with its folder's inherited permissions, as any new file.
  return true;
}

bool flush(const Handle& file) {
  return FlushFileBuffers(handle_of(file)) != 0;
}

bool publish(Temp* temp, const Place& place) {
  std::wstring directory;
  std::wstring name;
  if (!final_path(handle_of(place.directory), &directory) ||
      !widen(place.name, &name)) {
    return false;
  }
  const std::wstring target = directory + L"\\" + name;
  const size_t name_bytes = target.size() * sizeof(wchar_t);
  std::string storage(sizeof(FILE_RENAME_INFO) + name_bytes, '\0');
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name_bytes);
  target.copy(rename->FileName, target.size());
  // The delete-on-close disposition goes just before the rename; should the
  // rename fail, discard() sets it again.
  if (!set_delete_on_close(temp->file, false)) return false;
  if (!SetFileInformationByHandle(handle_of(temp->file), FileRenameInfo, rename,
                                  static_cast<DWORD>(storage.size()))) {
    return false;
  }
  temp->named = false;
  return true;
}

bool reserve(const Handle& file, size_t size) {
  // An allocation below the end of the file would cut the file there; the
  // blocks a file already has need no reservation.
  LARGE_INTEGER end;
  if (!GetFileSizeEx(handle_of(file), &end)) return false;
  if (static_cast<LONGLONG>(size) <= end.QuadPart) return true;
  FILE_ALLOCATION_INFO allocation = {};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(handle_of(file), FileAllocationInfo,
                                 &allocation, sizeof allocation)) {
    return true;
  }
  // A filesystem (or wine) that cannot reserve space gets the writes
  // without it, as `>` would.
  const DWORD error = GetLastError();
  return error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_PARAMETER;
}

bool write_from_start(const Handle& file, const uint8_t* data, size_t size) {
  return seek(file, 0) && write_all(file, data, size);
}

bool truncate_at(const Handle& file, size_t size) {
  return seek(file, size) && SetEndOfFile(handle_of(file)) != 0;
}

}  // namespace output_file_sys
