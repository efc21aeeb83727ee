#include "domainmodel/session/ChatRecordOnServer.h"

#include "domainmodel/StoredForm.h"

namespace application::dm {

void ChatRecordOnServer::append(SmartPtr<Posting> const& posting)
{
    checkThread("ChatRecordOnServer::append");
    setPersistantKey(postingKey(*posting), storedText(*posting));
}

ChatRecord const& ChatRecordOnServer::getRecord() const
{
    checkThread("ChatRecordOnServer::getRecord");
    mRecord.clear();
    for (std::string const& key : get()) {
        Keys const parts = splitKey(key);
        if (parts.size() != 2)
            continue;
        SmartPtr<Posting> posting = getAsValue<Posting>(key);
        if (!posting)
            continue;
        mRecord[{ DateTime::fromISO8601(parts[0]), parts[1] }] = std::move(posting);
    }
    return mRecord;
}

std::string ChatRecordOnServer::postingKey(Posting const& posting)
{
    return createKey(posting.time().toISO8601_w_MS(), posting.author());
}

SmartPtr<Posting> ChatRecordOnServer::postingFromText(std::string const& text)
{
    return readObject<Posting>(text);
}

} // namespace application::dm
