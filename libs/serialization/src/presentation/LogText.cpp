#include "presentation/LogText.h"

#include "LogCleaner.h"
#include "str_utils.h"

#include <cstdio>

namespace sl {

std::string textForLog(std::string_view text)
{
    // Both cuts go before a character that does not fit whole: half of it is no UTF-8.
    std::string cleaned = hx::LogCleaner::cleanLogLineStart(text, std::utf8BoundaryBefore(text, cMaxCleanedText));
    if (cleaned.size() > cMaxLoggedText || text.size() > cMaxCleanedText) {
        cleaned.resize(std::utf8BoundaryBefore(cleaned, cMaxLoggedText));
        cleaned += "...";
    }
    return cleaned;
}

std::string lineForLog(std::string_view text)
{
    std::string const cut = textForLog(text);
    std::string line;
    line.reserve(cut.size());
    for (char c : cut) {
        unsigned char const byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            line += "\\\\";
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            line += escape;
        } else {
            line += c;
        }
    }
    return line;
}

} // namespace sl
