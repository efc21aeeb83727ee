// application::dm::Chat: the chat of a support request or of a session, as far as this process
// keeps it: its postings by time and author, each stamped strictly later than the one before.
// Every posting gets one more token at its end, a number: the log id of a LOG posting, -1 for the
// others. Each post notifies the chat's observers; a burst of posts in one task gives one
// notification. Lives on the domain model's thread; not locked.
#pragma once

#include "domainmodel/DomainObject.h"
#include "domainmodel/session/LogEvent.h"
#include "domainmodel/session/Posting.h"

#include <string>

namespace application::dm {

class Chat : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "Chat"; }
    std::string getType() const override { return type(); }

    // A copy: the caller may keep it while the chat grows.
    ChatRecord getChatRecord() const;

    // A CHAT posting of the author's line.
    void postChat(std::string const& author, std::string const& authorIdentity, std::string const& text);
    // A LOG posting without text or author identity; its tokens are the event's, then its id.
    void postLog(std::string const& author, LogEvent const& event);
    // A COMMENT posting of a session comment: the caption, and ": " and the entered text when
    // there is one; its tokens are the comment's key, its number and the entered text.
    void postComment(std::string const& author, std::string const& key, int index, std::string const& caption,
        std::string const& enteredText);

protected:
    void createPosting(PostType type, std::string const& author, std::string const& authorIdentity,
        std::string const& text, std::vector<std::string> tokens, int trailingNumber);

private:
    ChatRecord mRecord;
    DateTime mLastPostingTime;
};

} // namespace application::dm
