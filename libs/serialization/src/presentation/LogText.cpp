#include "presentation/LogText.h"

#include "LogCleaner.h"

#include <algorithm>

namespace sl {

std::string textForLog(std::string_view text)
{
    std::string cleaned = hx::LogCleaner::cleanLogLineStart(text, cMaxCleanedText);
    if (cleaned.size() > cMaxLoggedText || text.size() > cMaxCleanedText) {
        cleaned.resize(std::min(cleaned.size(), cMaxLoggedText));
        cleaned += "...";
    }
    return cleaned;
}

} // namespace sl
