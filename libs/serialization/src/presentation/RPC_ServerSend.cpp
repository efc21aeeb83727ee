#include "presentation/RPC_Server.h"

#include "presentation/Message.h"
#include "presentation/SerializationContext.h"
#include "presentation/XmlMessage.h"
#include "time/Time.h"

namespace sl {

RPC_Server::CreateAndSendMessageContext::CreateAndSendMessageContext(
    AddressLabel* label, SmartPtr<RPC_Server> const& server)
    : mMessage(nullptr)
    , mAccess(server)
    , mLabel(label)
{
    mMessage = SerializationContext::GetSerializationContext()->PushSerializingMessage(label);
    if (mAccess)
        mSlot = mAccess.get()->onBeginSerialization();
}

RPC_Server::CreateAndSendMessageContext::~CreateAndSendMessageContext()
{
    if (mAccess)
        mAccess.get()->onEndSerialization(mLabel ? &mLabel->mSentPackage : nullptr, mSlot, mLabel, mMessage);
    SerializationContext::GetSerializationContext()->PopSerializingMessage();
}

unsigned RPC_Server::onBeginSerialization()
{
    hx::threading::ScopedLock lock(mSerializeReorderers);
    SerializeReorderer& queue = mSerializeReorderers[pthread_self()];
    queue.emplace_back();
    return unsigned(queue.size() - 1);
}

void RPC_Server::onEndSerialization(
    SmartPtr<SerialScatterGather>* out, unsigned slot, AddressLabel const* label, sl::Message const* message)
{
    if (!accessEvent())
        return;
    SerializeReorderer* queue;
    {
        hx::threading::ScopedLock lock(mSerializeReorderers);
        queue = &mSerializeReorderers[pthread_self()];
    }
    if (slot >= queue->size())
        return;
    auto& pair = (*queue)[slot];
    // A message without a command (its label was refused) has nothing to send.
    if (label && message && message->HasWrittenCommands()) {
        pair.first = *label;
        auto* writable = const_cast<sl::Message*>(message);
        SmartPtr<SerialScatterGather> package = writable->GetBinaryPackage();
        package->mSourceChannel = connectorId();
        package->mPackagingTime = int64_t(hx::time::time_ms());
        package->SetStackProperties(label->mTransportProperties);
        writable->Clear();
        pair.second = package;
        if (out)
            *out = package;
    }
    if (slot != 0)
        return;
    SerializeReorderer local;
    local.swap(*queue);
    for (auto& [sentLabel, package] : local) {
        if (!package || (package->mXmlPart.size() == 0 && package->size() == 0))
            continue;
        unsigned reached = getWriteEvent()(sentLabel, package, gEmptyEvent);
        if (reached != 0) {
            if (sentLabel.mModifier & ALL_SUBSCRIBERS)
                ++mStatistics.mSentToSubscribers;
            else if (sentLabel.mModifier & HOME_CHANNEL)
                ++mStatistics.mSentToHome;
            else if (sentLabel.mModifier & REPLY_CHANNEL)
                ++mStatistics.mSentToReply;
            else
                ++mStatistics.mSentOther;
        }
        mStatistics.mBytesSent += uint64_t(package->mXmlPart.size()) + uint64_t(package->size());
        ++mStatistics.mMessagesSent;
    }
}

} // namespace sl
