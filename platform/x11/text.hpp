// Text encodings of the selection: UTF8_STRING is UTF-8, STRING is ISO 8859-1.
#pragma once

#include <string>

namespace platform::x11 {

// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(const std::string& bytes);
std::string latin1ToUtf8(const std::string& latin1);
// Characters outside ISO 8859-1 become '?'.
std::string utf8ToLatin1(const std::string& utf8);

}  // namespace platform::x11
