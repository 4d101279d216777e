// UTF-8 inside the program, UTF-16 at the Windows interface.
#ifndef WRAP8X_OS_TEXT_WINDOWS_H_
#define WRAP8X_OS_TEXT_WINDOWS_H_

#include <string>

// UTF-16 from UTF-8; false for a text that is not valid UTF-8.
[[nodiscard]] bool widen(const std::string& text, std::wstring* wide);

// UTF-8 from UTF-16; false for a text that is not valid UTF-16.
[[nodiscard]] bool narrow(const std::wstring& wide, std::string* text);

#endif  // WRAP8X_OS_TEXT_WINDOWS_H_
