// sl::SerializationContext: the per-thread record of re-entrant serialization: the RPC servers,
// objects and methods being handled (innermost last), the channels the handled messages came
// from, and pools of reusable XML messages and scratch bit grids, so nested writes and reads
// allocate nothing after warm-up. Each thread has exactly one context, found through a
// thread-local slot without a lock and made on first use; it is touched only by its own thread.
// Threads announce their start and end on the thread-state signal; the context of an ended
// thread is destroyed with its map entry. The RPC layer pushes and pops the stacks; the scope
// guards below keep them balanced when exceptions pass.
#pragma once

#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"
#include "threading/Lockable.h"
#include "threading/Thread.h"

#include <cstdint>
#include <map>
#include <pthread.h>
#include <utility>
#include <vector>

namespace hx {
class StatBitArray;
namespace mem {
class MemoryAtomList;
} // namespace mem
namespace threading {
class ThreadObj;
} // namespace threading
} // namespace hx

namespace sl {

class AddressLabel;
class IExternizable;
class MethodInfo;
class RPC_Server;
class SerialScatterGather;
class TypeRepository;
class XmlMessage;

class SerializationContext {
public:
    struct MethodResult {
        int32_t mResult = 0;
        hx::threading::ThreadObj* mThread = nullptr;
    };
    using MethodEntry = std::pair<MethodInfo const*, MethodResult>;

    SerializationContext() = default;
    SerializationContext(SerializationContext const&) = delete;
    SerializationContext& operator=(SerializationContext const&) = delete;
    ~SerializationContext();

    // Library start and release.
    static void Init();
    static void Exit();

    // The calling thread's context, made on first use; never null.
    static SerializationContext* GetSerializationContext();
    static IExternizable const* GetCurrentObject();
    // The object that encloses `object` on the object stack, and its position; null and -1 for none.
    static IExternizable const* GetCurrentParent(IExternizable const* object);
    static int GetNumberParents(IExternizable const* object);
    static SmartPtr<RPC_Server> GetCurrentRPC_Server();
    static bool IsRPC_ServerReceiving();
    static MethodEntry& GetCurrentMethod();
    // The channel of the message being handled, or -2; makes no context.
    static int32_t PeekCurrentChannel();

    void PushCurrentObject(IExternizable const* object);
    void PopCurrentObject();
    // Distance of the object's topmost entry from the top (0 = top), or -1.
    int hasObjectInParentContextStack(IExternizable const* object) const;
    void PushCurrentRPC_Server(SmartPtr<RPC_Server> const& server, bool sending);
    void PopCurrentRPC_Server();

    // A cleared message for writing, owned by the pool until the matching pop.
    XmlMessage* PushSerializingMessage();
    XmlMessage* PushSerializingMessage(AddressLabel const* label);
    void PopSerializingMessage();
    XmlMessage* PushDeserializingMessage(hx::mem::MemoryAtomList const& xmlPart,
        hx::mem::MemoryAtomList const& binaryPart, SmartPtr<TypeRepository> const& repository);
    void PopDeserializingMessage();
    // A cleared one-row grid of at least `bits` bits; widths grow in steps of 64 and never shrink.
    hx::StatBitArray* PushStatBitArray(uint32_t bits);
    void PopStatBitArray();

    std::vector<std::pair<SmartPtr<RPC_Server>, bool>> mRpcServers;
    std::vector<IExternizable const*> mObjects;
    // The objects whose methods run on this thread, innermost last (a received value may update
    // objects below the one its call is about).
    std::vector<IExternizable const*> mInvokedObjects;
    std::vector<MethodEntry> mMethods;
    std::vector<int32_t> mChannels;
    std::vector<SmartPtr<XmlMessage>> mSerializingMessages;
    std::vector<SmartPtr<XmlMessage>> mDeserializingMessages;
    int32_t mSerializingDepth = 0;
    int32_t mDeserializingDepth = 0;
    std::vector<hx::StatBitArray*> mBitArrays;
    uint32_t mBitArrayDepth = 0;
    hx::Point mBitArraySize;
};

class ThreadSpecificSerializationContext {
public:
    // State 2 (running) makes sure the thread has a context and points the calling thread's slot
    // to it; state 3 (ended) destroys the thread's context.
    static void ManageThreadStates(pthread_t thread, hx::threading::Thread::State state);
    static void Exit();

    using ContextMap = hx::threading::CreateLockableType<std::map<pthread_t, SerializationContext>>;
    static ContextMap mSharedSerializationContextManager;
};

// Pushes an object and an RPC server (the object's own or the given one) for a scope.
class IExternizableAndRpcServerContext {
public:
    IExternizableAndRpcServerContext(IExternizable* object, bool sending);
    IExternizableAndRpcServerContext(SmartPtr<RPC_Server> const& server, IExternizable* object, bool sending);
    IExternizableAndRpcServerContext(IExternizableAndRpcServerContext const&) = delete;
    IExternizableAndRpcServerContext& operator=(IExternizableAndRpcServerContext const&) = delete;
    ~IExternizableAndRpcServerContext();
};

// Makes an object the thread's current object for a scope.
class CurrentObjectContext {
public:
    explicit CurrentObjectContext(IExternizable const* object)
        : mContext(SerializationContext::GetSerializationContext())
    {
        mContext->PushCurrentObject(object);
    }
    CurrentObjectContext(CurrentObjectContext const&) = delete;
    CurrentObjectContext& operator=(CurrentObjectContext const&) = delete;
    ~CurrentObjectContext() { mContext->PopCurrentObject(); }

private:
    SerializationContext* mContext;
};

class RPC_ServerContext {
public:
    RPC_ServerContext(SmartPtr<RPC_Server> server, bool sending);
    RPC_ServerContext(RPC_ServerContext const&) = delete;
    RPC_ServerContext& operator=(RPC_ServerContext const&) = delete;
    ~RPC_ServerContext();
};

// A message read from a received container for a scope.
class DeserializingMessageContext {
public:
    DeserializingMessageContext(SmartPtr<SerialScatterGather>& container, SmartPtr<TypeRepository> const& repository);
    DeserializingMessageContext(DeserializingMessageContext const&) = delete;
    DeserializingMessageContext& operator=(DeserializingMessageContext const&) = delete;
    ~DeserializingMessageContext();

    XmlMessage* mMessage;
};

// Holds one scratch bit array of the calling thread's context (none at first) and gives it back
// when it ends. Made, used and ended on one thread, nested inside the scratch scopes begun before it.
class StatBitArrayContext {
public:
    StatBitArrayContext() = default;
    StatBitArrayContext(StatBitArrayContext const&) = delete;
    StatBitArrayContext& operator=(StatBitArrayContext const&) = delete;
    ~StatBitArrayContext();

    hx::StatBitArray* get() const { return mArray; }
    // A cleared one-row array of at least `bits` bits: the one held (widened when needed), else one
    // taken from the thread's context.
    hx::StatBitArray& take(uint32_t bits);

private:
    SerializationContext* mContext = nullptr;
    hx::StatBitArray* mArray = nullptr;
};

} // namespace sl
