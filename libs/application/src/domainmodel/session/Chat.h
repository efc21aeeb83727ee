// application::dm::Chat: the chat of a support request or of a session: the postings its
// participants type, the session's log events and the session comments, by time and author. The
// session, the session log and the chat views write and read a chat through this interface;
// ChatImpl, the class made for the type name, keeps it.
//
// Every posting gets one more token at its end, a number: the log id of a LOG posting, -1 for the
// others. Lives on the domain model's thread; not locked.
#pragma once

#include "domainmodel/DomainObject.h"
#include "domainmodel/session/LogEvent.h"
#include "domainmodel/session/Posting.h"

#include <cstddef>
#include <string>
#include <vector>

namespace application::dm {

class Chat : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "Chat"; }
    std::string getType() const override { return type(); }

    // A LOG posting without text or author identity; its tokens are the event's, then its id.
    virtual void postLog(std::string const& author, LogEvent const& event) = 0;
    // A CHAT posting of the author's line.
    virtual void postChat(std::string const& author, std::string const& authorIdentity, std::string const& text) = 0;
    // A COMMENT posting of a session comment, kept by this chat only: the caption, and ": " and
    // the entered text when there is one; its tokens are the comment's key, its number and the
    // entered text.
    virtual void postComment(std::string const& author, std::string const& key, int index, std::string const& caption,
        std::string const& enteredText)
        = 0;
    // A LOG posting as postLog, kept by this chat only.
    virtual void postToLocalOnly(std::string const& author, LogEvent const& event) = 0;
    // Takes the postings of `record` unchanged, times included, without publishing them.
    virtual void setChatRecord(ChatRecord const& record) = 0;
    // A copy: the caller may keep it while the chat grows.
    virtual ChatRecord getChatRecord() const = 0;
    // The postings that came after the first `known`, in the order they came (not the record's:
    // a posting of another participant may be earlier than the last one); `known` becomes the
    // number so far. For whoever follows a growing chat without copying its record each time.
    virtual std::vector<SmartPtr<Posting>> postingsSince(std::size_t& known) const = 0;
    std::string identity() const { return getIdentity(); }
};

} // namespace application::dm
