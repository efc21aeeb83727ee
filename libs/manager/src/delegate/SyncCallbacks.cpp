#include "delegate/SyncCallbacks.h"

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
    return hx::delegate::bind(this, &SyncCallbacks::onSuccess);
}

std::function<void(ErrorID)> SyncCallbacks::bindFailure(
    void (SyncCallbacks::*handler)(ErrorID, char const*), char const* name)
{
    return ABind1<signal<void(ErrorID, char const*)>, char const*>(hx::delegate::bind(this, handler), name);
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
        mReported = true;
        if (mError != NoError) {
            if (mFailure) {
                mFailure(mError);
            }
        } else if (mSuccess) {
            mSuccess();
        }
    }
    if (mSuccessSide == 0 && mFailureSide == 0) {
        // May destroy this joiner when the caller let go: touch nothing after it.
        SmartPtr<SyncCallbacks> self = std::move(mSelf);
    }
}

void SyncCallbacks::triggerUpdate()
{
    if (mSuccessSide != 0 || mFailureSide != 0) {
        return;
    }
    SmartPtr<Foo_w_ArgsBase> check(bind_w_args(this, &SyncCallbacks::onVerifyState, nullptr, nullptr));
    // Off a thread object there is no queue to run the check later: run it now.
    if (!threading::post2current(check).second) {
        onVerifyState();
    }
}

} // namespace hx::delegate
