// application::dm::ChatRecordOnServer: the postings of a chat as a server object, one persistent
// key per posting: "<time>~<author>" (time as toISO8601_w_MS in UTC, each part escaped by
// createKey), the posting's stored text as value. It reads its entry once per subscription, so
// after loading only this process's own appends change it; other participants' postings arrive
// through the chat's current posting.
//
// Any holder of the entry may write its keys: a key that does not split into time and author, or
// a value that is no posting, is left out of the record.
//
// Lives on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/session/Posting.h"

#include <string>

namespace application::dm {

class ChatRecordOnServer : public NotSubscribingServerDO {
public:
    static std::string type() { return "ChatRecordOnServer"; }
    std::string getType() const override { return type(); }

    // A second posting of the same time and author replaces the first.
    void append(SmartPtr<Posting> const& posting);
    // Decoded afresh from the keys on every call; valid until the next call. Callers copy what
    // they keep.
    ChatRecord const& getRecord() const;

    // The key of a posting in this record.
    static std::string postingKey(Posting const& posting);
    // The posting in a stored text; empty when the text is no posting.
    static SmartPtr<Posting> postingFromText(std::string const& text);

private:
    mutable ChatRecord mRecord;
};

} // namespace application::dm
