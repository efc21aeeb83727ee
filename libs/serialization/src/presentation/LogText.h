// Received texts (messages, result texts) as they may appear in a log line: passed through the
// log cleaner, so no password reaches the log, and cut to cMaxLoggedText characters. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace sl {

constexpr size_t cMaxLoggedText = 300;

std::string textForLog(std::string_view text);

} // namespace sl
