#include "base/quoted.hpp"

namespace mv {

std::string quoted(std::string_view s) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('"');
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        unsigned code = 0;
        // A C2 followed by 80..9F is one C1 control: its second byte is the code point, and ++i
        // consumes both bytes. A lone C2 is copied as it is.
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
            code = static_cast<unsigned char>(s[i + 1]);  // C1 control
            ++i;
        } else if (c == '"') {
            out.append("\\\"");
            continue;
        } else if (c == '\\') {
            out.append("\\\\");
            continue;
        } else if (c == '\n') {
            out.append("\\n");
            continue;
        } else if (c == '\r') {
            out.append("\\r");
            continue;
        } else if (c == '\t') {
            out.append("\\t");
            continue;
        } else if (c == 0) {
            out.append("\\0");
            continue;
        } else if (c < 0x20 || c == 0x7F) {
            code = c;
        } else {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out.append("\\u{");
        if (code >= 0x10) out.push_back(hex[code >> 4]);
        out.push_back(hex[code & 0x0F]);
        out.push_back('}');
    }
    out.push_back('"');
    return out;
}

}  // namespace mv
