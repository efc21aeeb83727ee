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
    for (auto const& [key, value] : mValues) {
        Keys const parts = splitKey(key);
        if (parts.size() != 2)
            continue;
        SmartPtr<Posting> posting = postingFromText(value);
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
    SmartPtr<Posting> posting(new Posting());
    if (!readJson(text, [&](sl::Message& message) { posting->deserialize(message); }))
        return nullptr;
    return posting;
}

} // namespace application::dm
