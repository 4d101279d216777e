/*
 * Converts between the program's UTF-8 and Windows' UTF-16, failing on invalid input instead of
 * putting replacement characters in its place.
 */
#include "text_windows.h"

#include <windows.h>

bool widen(const std::string& text, std::wstring* wide) {
  wide->clear();
  // The system calls answer 0 for an empty input, which would read as failure.
  if (text.empty()) return true;
  const int size = static_cast<int>(text.size());
  // Without a buffer, this call only measures how many UTF-16 units the text needs, and answers 0
  // for invalid UTF-8.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                    size, nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<size_t>(n));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size,
                             wide->data(), n) == n;
}

bool narrow(const std::wstring& wide, std::string* text) {
  text->clear();
  if (wide.empty()) return true;
  const int size = static_cast<int>(wide.size());
  // The same measuring pass, here in bytes.
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                                    size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  text->resize(static_cast<size_t>(n));
  return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size,
                             text->data(), n, nullptr, nullptr) == n;
}
