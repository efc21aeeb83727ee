// The peer's line protocol: a command is one line of words separated by single blanks; a word that
// may hold a blank or any other byte is percent-encoded and decoded by the command that takes it.
// Every command gets exactly one reply line: "ok" with optional words, or
// "error <ErrorID number> <text>". Pure functions, any thread.
#pragma once

#include "ErrorID.h"

#include <optional>
#include <string>
#include <vector>

namespace testpeer {

using Words = std::vector<std::string>;

// The line's words; nothing for an empty line or an empty word (two blanks in a row, a blank at
// either end).
std::optional<Words> splitWords(std::string const& line);
// "%41" is "A"; nothing for a '%' not followed by two hexadecimal digits.
std::optional<std::string> percentDecode(std::string const& word);
// A decimal int, all of the word; nothing otherwise.
std::optional<int> number(std::string const& word);

std::string okReply(std::string const& words = {});
// Line breaks in the text become blanks, so the reply stays one line.
std::string errorReply(hx::ErrorID error, std::string const& text);

} // namespace testpeer
