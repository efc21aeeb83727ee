// Received texts (messages, result texts) as they may appear in a log line: passed through the
// log cleaner, so no password reaches the log, and cut to cMaxLoggedText characters. Only the
// first cMaxCleanedText bytes are cleaned, so a peer's large message costs little; a value that
// this cut leaves open goes whole. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace sl {

constexpr size_t cMaxLoggedText = 300;
constexpr size_t cMaxCleanedText = 16384;

std::string textForLog(std::string_view text);
// textForLog with every control character (below 0x20, and 0x7F) and the backslash written as an
// escape (\n, \t, \x1b, \\): a peer's text stays one log line and cannot forge others.
std::string lineForLog(std::string_view text);

} // namespace sl
