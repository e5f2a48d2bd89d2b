// Text encodings of the selection: UTF8_STRING is UTF-8, STRING is ISO 8859-1.
#pragma once

#include <string>

namespace platform::x11 {

std::string latin1ToUtf8(const std::string& latin1);
// Characters outside ISO 8859-1, and ill-formed UTF-8 subparts, become '?'.
std::string utf8ToLatin1(const std::string& utf8);

}  // namespace platform::x11
