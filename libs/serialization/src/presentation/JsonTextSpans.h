// JSON texts taken as bytes, for a text that is checked once and then passed on as it stands
// (numbers keep every digit they were sent with): the bytes of one member's value, and the same
// text on one line. Both expect a text that reads (readsAsJson or parseJson said so); on any other
// they stay within its bytes and give nothing useful. Stateless; any thread.
#pragma once

#include <string>
#include <string_view>

namespace sl {

// The value of the first member with that name of the object that is the whole text, as its bytes
// stand there; false when the text is no object or has no such member.
bool findMemberText(std::string_view objectText, std::string_view name, std::string_view& value);

// Appends the text without the white space between its tokens and with each raw control character
// in its strings escaped: the same value, written compact, on one line.
void appendCompactText(std::string& out, std::string_view text);

} // namespace sl
