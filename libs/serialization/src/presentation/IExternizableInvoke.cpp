/*
 * Runs methods on an object by name and sends calls to objects elsewhere. localInvoke takes a call
 * with a Message and checks shutdown, method, thread and sending channel before it runs the
 * method, while rawInvoke takes ready arguments and checks only shutdown and method. Both run the
 * method inside an InvocationScope, which puts the object and a result record on the serialization
 * context. sendCall notes where a request went, and localInvoke later uses that note to decide
 * whose answer it accepts.
 */
#include "presentation/IExternizableDecl.h"

#include "FullLog.h"
#include "presentation/Message.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"
#include "threading/ThreadObj.h"
#include "time/Statistic.h"

#include <algorithm>
#include <cstring>

namespace sl {

namespace {

// Pushes the object and its method record for one call; pops both on every path.
class InvocationScope {
public:
    InvocationScope(IExternizable* object, MethodInfo const* method)
        : mContext(SerializationContext::GetSerializationContext())
        , mHold(object)
    {
        mContext->PushCurrentObject(object);
        mContext->mInvokedObjects.push_back(object);
        mContext->mMethods.push_back({ method, {} });
        // The size after the push, so this call's record sits at mDepth - 1: with two records
        // below it the depth is 3 and the index 2.
        mDepth = mContext->mMethods.size();
    }
    InvocationScope(InvocationScope const&) = delete;
    InvocationScope& operator=(InvocationScope const&) = delete;
    ~InvocationScope()
    {
        // Also drops records that nested calls left above this one, and leaves the list alone if
        // it is already shorter.
        if (mContext->mMethods.size() >= mDepth)
            mContext->mMethods.resize(mDepth - 1);
        mContext->mInvokedObjects.pop_back();
        mContext->PopCurrentObject();
    }

    // Reads by index, not from the end, and only while the scope lives, since the destructor
    // removes the record.
    SerializationContext::MethodResult result() const { return mContext->mMethods[mDepth - 1].second; }

private:
    SerializationContext* mContext;
    hx::smart_ptr::HoldAlive mHold;
    size_t mDepth;
};

// The monitor's label "<type>::<method>", cut to the buffer as a formatted print would cut it; a
// formatted print per call showed in the profile of every remote call.
void joinLabel(char (&label)[512], char const* type, char const* method)
{
    size_t at = 0;
    for (char const* text : { type, "::", method }) {
        // One byte stays free for the terminator: after a type of 505 characters and the colons, 4
        // of the method's characters still fit.
        size_t const part = std::min(std::strlen(text), sizeof label - 1 - at);
        std::memcpy(label + at, text, part);
        at += part;
    }
    label[at] = '\0';
}

} // namespace

SerializationContext::MethodResult IExternizable::localInvoke(std::string const& name, Message& args)
{
    hx::smart_ptr::HoldAlive hold(this);
    if (isShutDown())
        return { hx::sl_ObjectIsFinishing, nullptr };
    TypeInfo const* type = getTypeInfo();
    MethodInfo const* method = type ? type->GetMethod(name) : nullptr;
    if (!method)
        return { onFailedLocalInvoke(name, args) ? hx::NoError : hx::sl_UnknownMethod, nullptr };
    hx::threading::ThreadObj* owner = getOwnerThreadObj();
    // The method has not run at this point: the result hands the owner thread back to the caller.
    // Without an owner the call runs on the current thread.
    if (owner && !isCurrentThread() && !(method->mAttributes & ANY_THREAD))
        return { hx::hx_AsyncExec, owner };
    if (method->mAttributes & ALL_SUBSCRIBERS) {
        // Any peer could otherwise change a replica by sending what only its home sends.
        int32_t const channel = SerializationContext::PeekCurrentChannel();
        if (channel >= 0 && !takesSubscriberCallFrom(channel)) {
            logRefusedCall(name.c_str(), channel);
            return { hx::hx_AccessDenied, nullptr };
        }
    }
    if (method->mAttributes & REPLY_CHANNEL) {
        // Any peer could otherwise answer another's request to this object by guessing its id.
        int32_t const channel = SerializationContext::PeekCurrentChannel();
        // Passes calls made in this process, from the home, and from a channel that sendCall noted
        // as asked.
        if (channel >= 0 && !takesSubscriberCallFrom(channel) && !mRequestChannels.contains(channel)) {
            HX_LOG(LogError) << "refused the answer '" << name << "' on '" << getUrpPath() << "' from channel "
                             << channel << ", which no request of it went to" << std::endl;
            return { hx::hx_AccessDenied, nullptr };
        }
    }
    char label[512];
    joinLabel(label, type->GetCppName_c_str(), name.c_str());
    hx::time::MonitorCallDuration monitor(static_cast<char const*>(label), 50000);
    SerializationContext::MethodResult result;
    {
        InvocationScope scope(this, method);
        if (method->mAttributes & HOME_CHANNEL)
            mReplyChannel.store(SerializationContext::PeekCurrentChannel());
        method->Invoke(this, args);
        result = scope.result();
    }
    // Raised once the scope is closed, so listeners no longer find this call on the context.
    mInvokedEvent(this, name);
    return result;
}

// Runs on the calling thread without the owner and channel checks; a result the method left in its
// record is not passed on.
hx::ErrorID IExternizable::rawInvoke(std::string const& name, ArgContainer const& args)
{
    if (isShutDown())
        return hx::sl_ObjectIsFinishing;
    TypeInfo const* type = getTypeInfo();
    if (!type || !type->HasMethod(name))
        return onFailedRawInvoke(name, args) ? hx::NoError : hx::sl_UnknownMethod;
    MethodInfo const* method = type->GetMethod(name);
    {
        InvocationScope scope(this, method);
        method->rawInvoke(this, args);
    }
    mInvokedEvent(this, name);
    return hx::NoError;
}

void IExternizable::sendCall(AddressLabel& label, MethodInfo const* method, ArgContainer const& args)
{
    SmartPtr<RPC_Server> server = getRpcServer();
    RPC_Server::CreateAndSendMessageContext send(&label, server);
    // A channel the caller named, not one found among the subscribers.
    bool const named = label.mDestination != -2;
    if (!label.FinishAddressLabel(this, method))
        return;
    if (!method)
        method = getTypeInfo()->GetMethod(label.mMethod);
    if (!method)
        return;
    // Noted before the arguments are written, so the channel is on record by the time an answer
    // can arrive.
    mRequestChannels.noteCall(label, method->mAttributes, named);
    IExternizableAndRpcServerContext current(server, this, false);
    {
        Message::WriteCommand command(*send.mMessage, label);
        method->mSignature->serializeArgs(*send.mMessage, args);
    }
}

} // namespace sl
