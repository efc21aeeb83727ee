#include "tunnel/ErrorMessage.h"

namespace tx {

ErrorMessage ErrorMessage::prepend(error::Error newCode, std::string const& newMessage) const
{
    return ErrorMessage(newCode, newMessage, "Was: Err " + std::to_string(int(code)) + " " + message + "\n" + history);
}

std::string toText(ErrorMessage const& error)
{
    std::string text = error.code == error::NoError ? "NoError" : "Err " + std::to_string(int(error.code));
    if (error.message.empty())
        return text;
    text += " " + error.message;
    if (!error.history.empty())
        text += "\n" + error.history;
    return text;
}

std::ostream& operator<<(std::ostream& out, ErrorMessage const& error)
{
    return out << toText(error);
}

} // namespace tx
