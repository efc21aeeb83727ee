#include "presentation/LogText.h"

#include "LogCleaner.h"

namespace sl {

std::string textForLog(std::string_view text)
{
    std::string cleaned = hx::LogCleaner::cleanLogLine(std::string(text));
    if (cleaned.size() > cMaxLoggedText) {
        cleaned.resize(cMaxLoggedText);
        cleaned += "...";
    }
    return cleaned;
}

} // namespace sl
