#include "delegate/SyncCallbacks.h"

#include "delegate/Signal.h"
#include "threading/Post.h"

#include <utility>

namespace hx::delegate {

SyncCallbacks::SyncCallbacks(std::function<void()> const& success, std::function<void(ErrorID)> const& failure)
    : mSuccess(success)
    , mFailure(failure)
{
    mSelf = this;
}

SyncCallbacks::~SyncCallbacks()
{
    disconnect_all();
}

std::function<void()> SyncCallbacks::bindSuccess()
{
    ++mSuccessSide;
    return [self = SmartPtr<SyncCallbacks>(this)] { self->onSuccess(); };
}

std::function<void(ErrorID)> SyncCallbacks::bindFailure(
    void (SyncCallbacks::*handler)(ErrorID, char const*), char const* name)
{
    return [self = SmartPtr<SyncCallbacks>(this), handler, name](ErrorID error) { ((*self).*handler)(error, name); };
}

std::function<void(ErrorID)> SyncCallbacks::bindError()
{
    return bindError("");
}

std::function<void(ErrorID)> SyncCallbacks::bindError(char const* name)
{
    ++mFailureSide;
    return bindFailure(&SyncCallbacks::onError, name);
}

std::function<void(ErrorID)> SyncCallbacks::bindWarning(char const* name)
{
    ++mFailureSide;
    return bindFailure(&SyncCallbacks::onWarning, name);
}

std::function<void()> SyncCallbacks::bindSuccessOnly()
{
    ++mFailureSide;
    return bindSuccess();
}

std::function<void(ErrorID)> SyncCallbacks::bindErrorOnly()
{
    ++mSuccessSide;
    return bindError();
}

void SyncCallbacks::completeOne()
{
    // The final callback may drop the bound callback that is running, and with it this joiner.
    SmartPtr<SyncCallbacks> const keep(this);
    --mSuccessSide;
    --mFailureSide;
    onVerifyState();
}

void SyncCallbacks::onSuccess()
{
    completeOne();
}

void SyncCallbacks::onError(ErrorID error, char const*)
{
    merge(&mError, error);
    completeOne();
}

void SyncCallbacks::onWarning(ErrorID, char const*)
{
    completeOne();
}

void SyncCallbacks::onVerifyState()
{
    if (mSuccessSide != 0) {
        return;
    }
    // Reports once, even when a posted check finds the sides at 0 again.
    if (mFailureSide == 0 && !mReported) {
        report();
    }
    if (mSuccessSide == 0 && mFailureSide == 0) {
        // May destroy this joiner when the caller let go: touch nothing after it.
        SmartPtr<SyncCallbacks> self = std::move(mSelf);
    }
}

void SyncCallbacks::report()
{
    mReported = true;
    // What the final callbacks hold goes now: a bound callback of a reported operation may be kept
    // for long (a subscription), and it keeps this joiner.
    std::function<void()> const success = std::move(mSuccess);
    std::function<void(ErrorID)> const failure = std::move(mFailure);
    mSuccess = nullptr;
    mFailure = nullptr;
    if (mError != NoError) {
        if (failure) {
            failure(mError);
        }
    } else if (success) {
        success();
    }
}

void SyncCallbacks::triggerUpdate()
{
    if (mSuccessSide != 0 || mFailureSide != 0) {
        // From here the bound callbacks keep the joiner; it may go at once when all are gone.
        SmartPtr<SyncCallbacks> self = std::move(mSelf);
        return;
    }
    SmartPtr<Foo_w_ArgsBase> check(bind_w_args(this, &SyncCallbacks::onVerifyState, nullptr, nullptr));
    // Off a thread object there is no queue to run the check later: run it now.
    if (!threading::post2current(check).second) {
        onVerifyState();
    }
}

} // namespace hx::delegate
