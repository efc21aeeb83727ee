// A chat that keeps what reaches it as lines: "log <id> <tokens>", "local <id> <tokens>",
// "chat <author> <identity>: <text>", "comment <key> <index> <entered text>".
#pragma once

#include "domainmodel/session/Chat.h"

#include <string>
#include <vector>

namespace application::test {

// All kinds of posting share one list, so a test can compare their order as well as their content.
// The chat record is not kept: setting it does nothing, and reading it gives a default one.
class LineChat : public application::dm::Chat {
public:
    void postLog(std::string const&, application::dm::LogEvent const& event) override
    {
        lines.push_back("log " + describe(event));
    }
    void postChat(std::string const& author, std::string const& identity, std::string const& text) override
    {
        lines.push_back("chat " + author + " " + identity + ": " + text);
    }
    // The first and fourth strings are dropped, so a test cannot see them in the line.
    void postComment(std::string const&, std::string const& key, int index, std::string const&,
        std::string const& enteredText) override
    {
        lines.push_back("comment " + key + " " + std::to_string(index) + " " + enteredText);
    }
    void postToLocalOnly(std::string const&, application::dm::LogEvent const& event) override
    {
        lines.push_back("local " + describe(event));
    }
    void setChatRecord(application::dm::ChatRecord const&) override { }
    application::dm::ChatRecord getChatRecord() const override { return {}; }
    // Reports no postings and leaves the caller's position unchanged.
    std::vector<SmartPtr<application::dm::Posting>> postingsSince(std::size_t&) const override { return {}; }

    // An event with id 7 and tokens "a" and "b" becomes "7 a b", without tokens just "7". Tokens
    // are not quoted, so one holding a space reads like two.
    static std::string describe(application::dm::LogEvent const& event)
    {
        std::string text = std::to_string(int(event.id));
        for (std::string const& token : event.tokens)
            text.append(" ").append(token);
        return text;
    }
    std::vector<std::string> lines;
};

} // namespace application::test
