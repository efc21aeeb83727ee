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
    return getAsValue<Posting>(cCurrentPostingKey);
}

void CurrentPosting::combine(Values const& values, std::string const& version)
{
    checkThread("CurrentPosting::combine");
    ServerDO::combine(values, version);
    // Read from the server's state, not from the merged values: while a posting of ours waits for
    // the store's answer it stays in "post", and another participant's posting that the store took
    // just before it would otherwise never reach the chat.
    auto const found = values.find(cCurrentPostingKey);
    if (found == values.end() || found->second == mLastArrivedText)
        return;
    mLastArrivedText = found->second;
    SmartPtr<Posting> const posting = ChatRecordOnServer::postingFromText(found->second);
    if (!posting)
        return;
    mArrived.push_back(posting);
    if (mArrived.size() > cMaxArrived)
        mArrived.pop_front();
    // The merge above saw no change when our pending posting kept "post".
    notifyChange();
}

std::vector<SmartPtr<Posting>> CurrentPosting::takeArrived()
{
    checkThread("CurrentPosting::takeArrived");
    std::vector<SmartPtr<Posting>> taken(mArrived.begin(), mArrived.end());
    mArrived.clear();
    return taken;
}

} // namespace application::dm
