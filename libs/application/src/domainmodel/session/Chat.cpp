#include "domainmodel/session/Chat.h"

namespace application::dm {

ChatRecord Chat::getChatRecord() const
{
    checkThread("Chat::getChatRecord");
    return mRecord;
}

void Chat::postChat(std::string const& author, std::string const& authorIdentity, std::string const& text)
{
    createPosting(CHAT, author, authorIdentity, text, {}, -1);
}

void Chat::postLog(std::string const& author, LogEvent const& event)
{
    createPosting(LOG, author, {}, {}, event.tokens, event.id);
}

void Chat::postComment(std::string const& author, std::string const& key, int index, std::string const& caption,
    std::string const& enteredText)
{
    std::string const text = enteredText.empty() ? caption : caption + ": " + enteredText;
    createPosting(COMMENT, author, {}, text, { key, std::to_string(index), enteredText }, -1);
}

void Chat::createPosting(PostType type, std::string const& author, std::string const& authorIdentity,
    std::string const& text, std::vector<std::string> tokens, int trailingNumber)
{
    checkThread("Chat::createPosting");
    // Postings are keyed by time and author: a second posting in the same millisecond would
    // replace the first.
    DateTime time = DateTime::Current();
    if (!(mLastPostingTime < time)) {
        time = mLastPostingTime;
        time.addMs(1);
    }
    mLastPostingTime = time;
    tokens.push_back(std::to_string(trailingNumber));
    mRecord[{ time, author }] = new Posting(author, type, time, std::move(tokens), authorIdentity, text);
    notifyChange();
}

} // namespace application::dm
