#include "domainmodel/session/CurrentPosting.h"

#include "domainmodel/StoredForm.h"
#include "domainmodel/session/ChatRecordOnServer.h"

namespace application::dm {

namespace {

char const* const cCurrentPostingKey = "post";

} // namespace

void CurrentPosting::post(SmartPtr<Posting> const& posting)
{
    checkThread("CurrentPosting::post");
    setPersistantKey(cCurrentPostingKey, storedText(*posting));
}

SmartPtr<Posting> CurrentPosting::lastPost() const
{
    checkThread("CurrentPosting::lastPost");
    auto const found = mValues.find(cCurrentPostingKey);
    if (found == mValues.end())
        return nullptr;
    return ChatRecordOnServer::postingFromText(found->second);
}

} // namespace application::dm
