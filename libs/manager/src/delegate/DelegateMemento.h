// One slot of a signal: a member function bound to an object, or a free function, with the
// liveness token that all copies of the slot share and, for objects that derive from CallBack,
// the owner's state. A slot is live while its token is 1 and its owner has not disconnected all
// its slots since the slot was made. The typed call goes through a stub that the connecting
// signal chose, so a slot is only ever called through a signal of its own signature.
// Copies are cheap (shared pointers); a slot's fields never change after it is made, except the
// token and the removal mark.
#pragma once

#include "delegate/SmartPtr.h"
#include "threading/SaveCounter.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace hx::delegate {

class CallBack;

namespace comfort {

// Shared by an owner and every slot it owns. disconnect_all raises the generation, which kills
// every slot and every pending delivery of the owner at once, and then waits until deliveries
// running on other threads have ended.
class OwnerState : public smart_ptr::Obj {
public:
    // Around a cross-thread call of one of the owner's slots.
    void beginDelivery();
    void endDelivery();
    // Raises the generation and waits for the deliveries under way on other threads; a delivery
    // on the calling thread (which may be the caller itself) is not waited for.
    void retire();

    // Read by every emission to the owner's slots, on the emitting threads; kept off the line of
    // the delivery counts, which the receiving thread changes twice per delivery.
    alignas(64) std::atomic<uint32_t> mGeneration { 0 };

private:
    alignas(64) std::atomic<int32_t> mInFlight { 0 };
    std::atomic<int32_t> mRetiring { 0 };
    std::mutex mMutex;
    std::condition_variable mEnded;
};

} // namespace comfort

// Shared by all copies of one slot: its counter is 1 while the slot is connected, 0 after. For a
// slot whose object derives from CallBack it also names the owner's state and the generation the
// slot was made in, so a copy travelling in a delivery task carries a single shared reference.
class LivenessToken : public smart_ptr::Obj {
public:
    // Read by every emission on the emitting threads; kept off the line of the reference count,
    // which the receiving thread changes for every delivery.
    alignas(64) threading::SaveCounter mLive { 1 };
    SmartPtr<comfort::OwnerState> mOwnerState;
    uint32_t mOwnerGeneration = 0;
};

// What a call of a slot needs: the call data, the typed caller and the token. A cross-thread
// delivery carries this part only, which keeps the task within three cache lines.
class SlotCall {
public:
    using AnyFunction = void (*)();

    // A new token with counter 1; no call data.
    SlotCall();
    // The call data of `call` with the given reference to its token.
    SlotCall(SlotCall const& call, SmartPtr<LivenessToken> token)
        : mObject(call.mObject)
        , mFunction { call.mFunction[0], call.mFunction[1] }
        , mFree(call.mFree)
        , mStub(call.mStub)
        , mToken(std::move(token))
    {
    }

    // Same object, same member function, same free function.
    bool sameAs(SlotCall const& other) const;
    // False also without a token.
    bool isConnected() const;

    template <class MemberFunction> MemberFunction getMember() const
    {
        MemberFunction function;
        std::memcpy(&function, mFunction, sizeof(MemberFunction));
        return function;
    }

    void* mObject = nullptr;
    uint64_t mFunction[2] = { 0, 0 };
    AnyFunction mFree = nullptr;
    AnyFunction mStub = nullptr; // the typed caller, chosen by the connecting signal
    SmartPtr<LivenessToken> mToken;
};

// A slot as it is connected: its call, and the owner and shared-object parts of its object.
class DelegateMemento : public SlotCall {
public:
    // `object` as the connecting code knows it (owner and shared-object parts are taken from it),
    // `adjusted` as the class that declares the function sees it.
    template <class T, class U, class MemberFunction> void setMember(T* object, U* adjusted, MemberFunction function)
    {
        static_assert(sizeof(MemberFunction) <= sizeof(mFunction));
        mObject = adjusted;
        std::memcpy(mFunction, &function, sizeof(MemberFunction));
        if constexpr (std::is_base_of_v<CallBack, T>) {
            setOwner(static_cast<CallBack*>(object));
        }
        if constexpr (std::is_base_of_v<smart_ptr::Obj, T>) {
            mObj = static_cast<smart_ptr::Obj*>(object);
        }
    }
    CallBack* mOwner = nullptr;
    smart_ptr::Obj* mObj = nullptr;

private:
    void setOwner(CallBack* owner);
};

} // namespace hx::delegate
