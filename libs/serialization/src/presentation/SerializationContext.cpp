#include "presentation/SerializationContext.h"

#include "mem/StatBitArray.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"

#include <atomic>

namespace sl {

ThreadSpecificSerializationContext::ContextMap ThreadSpecificSerializationContext::mSharedSerializationContextManager;

namespace {

using hx::threading::ScopedLock;
using hx::threading::Thread;

// Exit destroys every context; a slot filled before the last Exit is stale.
std::atomic<uint32_t> gGeneration { 0 };

struct Slot {
    SerializationContext* context = nullptr;
    uint32_t generation = 0;
};
thread_local Slot tSlot;

SerializationContext* slotContext()
{
    return tSlot.generation == gGeneration.load(std::memory_order_acquire) ? tSlot.context : nullptr;
}

SerializationContext* currentContext()
{
    SerializationContext* context = slotContext();
    while (!context) {
        // Threads the library did not start announce their end too, so their entry goes with them;
        // the map follows the announcements also before Init (connecting twice changes nothing).
        hx::threading::GetThreadEvent().connect(&ThreadSpecificSerializationContext::ManageThreadStates);
        hx::threading::watchCurrentThreadEnd();
        ThreadSpecificSerializationContext::ManageThreadStates(pthread_self(), Thread::Running);
        context = slotContext();
    }
    return context;
}

} // namespace

SerializationContext::~SerializationContext()
{
    for (hx::StatBitArray* array : mBitArrays)
        delete array;
}

void SerializationContext::Init()
{
    hx::threading::GetThreadEvent().connect(&ThreadSpecificSerializationContext::ManageThreadStates);
    ThreadSpecificSerializationContext::ManageThreadStates(pthread_self(), Thread::Running);
}

void SerializationContext::Exit()
{
    ThreadSpecificSerializationContext::Exit();
}

SerializationContext* SerializationContext::GetSerializationContext()
{
    return currentContext();
}

IExternizable const* SerializationContext::GetCurrentObject()
{
    SerializationContext* context = currentContext();
    return context->mObjects.empty() ? nullptr : context->mObjects.back();
}

namespace {

// Position of the entry enclosing `object`: below it when it is the top, else the top itself.
int enclosingPosition(std::vector<IExternizable const*> const& objects, IExternizable const* object)
{
    int n = static_cast<int>(objects.size());
    if (n == 0)
        return -1;
    if (objects.back() == object)
        return n - 2;
    return n - 1;
}

} // namespace

IExternizable const* SerializationContext::GetCurrentParent(IExternizable const* object)
{
    SerializationContext* context = currentContext();
    int position = enclosingPosition(context->mObjects, object);
    return position < 0 ? nullptr : context->mObjects[position];
}

int SerializationContext::GetNumberParents(IExternizable const* object)
{
    return enclosingPosition(currentContext()->mObjects, object);
}

SmartPtr<RPC_Server> SerializationContext::GetCurrentRPC_Server()
{
    SerializationContext* context = currentContext();
    return context->mRpcServers.empty() ? SmartPtr<RPC_Server>() : context->mRpcServers.back().first;
}

bool SerializationContext::IsRPC_ServerReceiving()
{
    SerializationContext* context = currentContext();
    return !context->mRpcServers.empty() && !context->mRpcServers.back().second;
}

SerializationContext::MethodEntry& SerializationContext::GetCurrentMethod()
{
    static MethodEntry r { nullptr, {} };
    SerializationContext* context = currentContext();
    return context->mMethods.empty() ? r : context->mMethods.back();
}

int32_t SerializationContext::PeekCurrentChannel()
{
    SerializationContext* context = slotContext();
    return context && !context->mChannels.empty() ? context->mChannels.back() : -2;
}

void SerializationContext::PushCurrentObject(IExternizable const* object)
{
    mObjects.push_back(object);
}

void SerializationContext::PopCurrentObject()
{
    mObjects.pop_back();
}

int SerializationContext::hasObjectInParentContextStack(IExternizable const* object) const
{
    for (size_t i = mObjects.size(); i-- > 0;)
        if (mObjects[i] == object)
            return static_cast<int>(mObjects.size() - 1 - i);
    return -1;
}

void SerializationContext::PushCurrentRPC_Server(SmartPtr<RPC_Server> const& server, bool sending)
{
    mRpcServers.emplace_back(server, sending);
}

void SerializationContext::PopCurrentRPC_Server()
{
    mRpcServers.pop_back();
}

namespace {

// The pooled message at `depth`, made when the pool is no deeper.
XmlMessage* pooled(std::vector<SmartPtr<XmlMessage>>& pool, int32_t depth)
{
    if (depth == static_cast<int32_t>(pool.size()))
        pool.emplace_back(new XmlMessage());
    return pool[depth].get();
}

} // namespace

XmlMessage* SerializationContext::PushSerializingMessage()
{
    XmlMessage* message = pooled(mSerializingMessages, mSerializingDepth);
    message->Clear();
    ++mSerializingDepth;
    return message;
}

XmlMessage* SerializationContext::PushSerializingMessage(AddressLabel const* label)
{
    XmlMessage* message = PushSerializingMessage();
    message->mAddressLabel = label;
    return message;
}

void SerializationContext::PopSerializingMessage()
{
    --mSerializingDepth;
}

XmlMessage* SerializationContext::PushDeserializingMessage(hx::mem::MemoryAtomList const& xmlPart,
    hx::mem::MemoryAtomList const& binaryPart, SmartPtr<TypeRepository> const& repository)
{
    XmlMessage* message = pooled(mDeserializingMessages, mDeserializingDepth);
    message->Initialize(xmlPart, binaryPart, repository);
    ++mDeserializingDepth;
    return message;
}

void SerializationContext::PopDeserializingMessage()
{
    --mDeserializingDepth;
}

hx::StatBitArray* SerializationContext::PushStatBitArray(uint32_t bits)
{
    if (static_cast<uint32_t>(mBitArraySize.x) < bits)
        mBitArraySize = { static_cast<int32_t>((uint64_t(bits) + 63) / 64 * 64), 1 };
    if (mBitArrayDepth == mBitArrays.size())
        mBitArrays.push_back(new hx::StatBitArray(mBitArraySize));
    hx::StatBitArray* array = mBitArrays[mBitArrayDepth];
    array->Reset();
    array->Resize(mBitArraySize);
    ++mBitArrayDepth;
    return array;
}

void SerializationContext::PopStatBitArray()
{
    --mBitArrayDepth;
}

void ThreadSpecificSerializationContext::ManageThreadStates(pthread_t thread, Thread::State state)
{
    ContextMap& map = mSharedSerializationContextManager;
    ScopedLock lock(map);
    if (state == Thread::Running) {
        SerializationContext& context = map[thread];
        if (pthread_equal(thread, pthread_self()))
            tSlot = { &context, gGeneration.load(std::memory_order_acquire) };
    } else if (state == Thread::Ended) {
        map.erase(thread);
        if (pthread_equal(thread, pthread_self()))
            tSlot = {};
    }
}

void ThreadSpecificSerializationContext::Exit()
{
    // Disconnected first and outside the map's lock: an emission holds the signal while the slot
    // takes the map's lock, so the two are never taken in the other order.
    hx::threading::GetThreadEvent().disconnect(&ManageThreadStates);
    ContextMap& map = mSharedSerializationContextManager;
    ScopedLock lock(map);
    map.clear();
    gGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// Scope guards

IExternizableAndRpcServerContext::IExternizableAndRpcServerContext(IExternizable* object, bool sending)
    : IExternizableAndRpcServerContext(object->mRpcServer, object, sending)
{
}

IExternizableAndRpcServerContext::IExternizableAndRpcServerContext(
    SmartPtr<RPC_Server> const& server, IExternizable* object, bool sending)
{
    SerializationContext* context = SerializationContext::GetSerializationContext();
    context->PushCurrentObject(object);
    context->PushCurrentRPC_Server(server, sending);
}

IExternizableAndRpcServerContext::~IExternizableAndRpcServerContext()
{
    SerializationContext* context = SerializationContext::GetSerializationContext();
    context->PopCurrentObject();
    context->PopCurrentRPC_Server();
}

RPC_ServerContext::RPC_ServerContext(SmartPtr<RPC_Server> server, bool sending)
{
    SerializationContext::GetSerializationContext()->PushCurrentRPC_Server(server, sending);
}

RPC_ServerContext::~RPC_ServerContext()
{
    SerializationContext::GetSerializationContext()->PopCurrentRPC_Server();
}

StatBitArrayContext::~StatBitArrayContext()
{
    if (mArray)
        mContext->PopStatBitArray();
}

hx::StatBitArray& StatBitArrayContext::take(uint32_t bits)
{
    if (!mArray) {
        mContext = SerializationContext::GetSerializationContext();
        mArray = mContext->PushStatBitArray(bits);
        return *mArray;
    }
    mArray->Reset();
    if (uint32_t(mArray->size().x) < bits)
        mArray->Resize({ int32_t((uint64_t(bits) + 63) / 64 * 64), 1 });
    return *mArray;
}

DeserializingMessageContext::DeserializingMessageContext(
    SmartPtr<SerialScatterGather>& container, SmartPtr<TypeRepository> const& repository)
    : mMessage(SerializationContext::GetSerializationContext()->PushDeserializingMessage(
        container->mXmlPart, *container, repository))
{
}

DeserializingMessageContext::~DeserializingMessageContext()
{
    SerializationContext::GetSerializationContext()->PopDeserializingMessage();
}

} // namespace sl
