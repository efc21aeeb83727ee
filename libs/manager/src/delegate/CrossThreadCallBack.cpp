#include "delegate/CrossThreadCallBack.h"

#include "threading/CountableEvent.h"
#include "threading/Thread.h"

namespace hx::delegate::comfort {

namespace {

// References to the token a thread last emitted through, taken in bunches: the receiving thread
// drops one per delivery, and taking each on its own would pull the count's cache line back to
// the emitting thread for every emission.
class TokenReserve {
public:
    ~TokenReserve()
    {
        giveBack();
        tGone = true;
    }

    static SmartPtr<LivenessToken> take(SmartPtr<LivenessToken> const& token)
    {
        if (!token || tGone) {
            return token;
        }
        return tReserve.hand(token.get());
    }

private:
    static constexpr int32_t cBunch = 64;

    SmartPtr<LivenessToken> hand(LivenessToken* token)
    {
        if (token != mToken) {
            giveBack();
            token->__rc_add(cBunch);
            mToken = token;
            mSpare = cBunch;
        }
        SmartPtr<LivenessToken> one = SmartPtr<LivenessToken>::adopt(token);
        if (--mSpare == 0) {
            mToken = nullptr;
        }
        return one;
    }

    // Keeps one of the spares to drop like any reference, so a last release deletes as usual.
    void giveBack()
    {
        if (mToken == nullptr) {
            return;
        }
        SmartPtr<LivenessToken> last = SmartPtr<LivenessToken>::adopt(mToken);
        mToken->__rc_sub(mSpare - 1);
        mToken = nullptr;
        mSpare = 0;
    }

    LivenessToken* mToken = nullptr;
    int32_t mSpare = 0;

    static thread_local TokenReserve tReserve;
    // Set once the thread's reserve is destroyed, for emissions from later thread-exit code.
    static thread_local bool tGone;
};

thread_local TokenReserve TokenReserve::tReserve;
thread_local bool TokenReserve::tGone = false;

} // namespace

CrossThreadCallBack::CrossThreadCallBack(DelegateMemento const& slot, SmartPtr<threading::ThreadInfo> const& thread,
    SmartPtr<threading::CountableEvent> const& confirmation)
    : Foo_w_ArgsBase(thread, confirmation)
    , mSlot(slot, TokenReserve::take(slot.mToken))
{
    smart_ptr::Obj* object = slot.mObj;
    if (object == nullptr) {
        return;
    }
    bool held;
    if (object->getSmartCount() == 0) {
        // Not managed by SmartPtr: a hold would keep nothing alive and could outlive the object's
        // storage; only refuse what another thread is shutting down.
        held = !object->isShutDown() || pthread_equal(object->getShutdownThreadId(), pthread_self());
    } else {
        mHold.set(object);
        held = mHold.get() == object;
    }
    if (!held) {
        mSlot.mToken.reset();
    }
}

// The hold goes last: releasing it may delete the slot's object (on its owner thread).
CrossThreadCallBack::~CrossThreadCallBack() = default;

void CrossThreadCallBack::deliver() const
{
    if (!mSlot.mToken) {
        return;
    }
    OwnerState* owner = mSlot.mToken->mOwnerState.get();
    if (owner == nullptr) {
        if (mSlot.isConnected()) {
            invoke(mSlot);
        }
        return;
    }
    owner->beginDelivery();
    struct End {
        OwnerState* owner;
        ~End() { owner->endDelivery(); }
    } end { owner };
    if (mSlot.isConnected()) {
        invoke(mSlot);
    }
}

} // namespace hx::delegate::comfort
