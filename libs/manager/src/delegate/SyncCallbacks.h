// SyncCallbacks: joins several asynchronous operations into one result. The caller creates a
// joiner with a final success and a final failure callback, binds a pair of completion callbacks
// for every operation it starts, then calls triggerUpdate once. When every bound operation has
// reported, exactly one final callback runs: failure with the first error, else success. The
// joiner lives until then, but only while someone can still report: the bound callbacks hold it, so
// operations that are dropped without reporting (their owner ended) take the joiner with them
// instead of leaving it alive for ever. Bound callbacks run the joiner on whichever thread calls
// them; a report after the final callback changes nothing.
//
// Not locked: all bound callbacks of one joiner, triggerUpdate and the posted check run on one
// thread at a time. The final callback runs on the thread that delivers the last report.
//
// SyncObjCallbacks<Object>: the same for operations that deliver objects (or lists of them);
// each delivery first passes a per-operation handler, then counts.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

namespace hx::delegate {

class SyncCallbacks : public CallBack, public smart_ptr::Obj {
public:
    SyncCallbacks(std::function<void()> const& success, std::function<void(ErrorID)> const& failure);
    ~SyncCallbacks() override;

    std::function<void()> bindSuccess();
    std::function<void(ErrorID)> bindError();
    std::function<void(ErrorID)> bindError(char const* name);
    // A warning completes its operation without failing the whole.
    std::function<void(ErrorID)> bindWarning(char const* name);
    // For operations that report only success, or only failure.
    std::function<void()> bindSuccessOnly();
    std::function<void(ErrorID)> bindErrorOnly();

    void onSuccess();
    void onError(ErrorID error, char const* name);
    void onWarning(ErrorID error, char const* name);
    void onVerifyState();
    // With nothing outstanding: the state check runs later on the calling thread.
    void triggerUpdate();

protected:
    // Counts one report of one operation.
    void completeOne();

    int32_t mSuccessSide = 0;
    int32_t mFailureSide = 0;

private:
    std::function<void(ErrorID)> bindFailure(void (SyncCallbacks::*handler)(ErrorID, char const*), char const* name);
    void report();

    std::function<void()> mSuccess;
    std::function<void(ErrorID)> mFailure;
    ErrorID mError = NoError;
    bool mReported = false;
    SmartPtr<SyncCallbacks> mSelf;
};

template <class Object> class SyncObjCallbacks : public SyncCallbacks {
public:
    using ObjectList = smart_ptr::CreatePtrType<std::deque<SmartPtr<Object>>>;
    using Handler = std::function<void(SmartPtr<Object>)>;
    using ListHandler = std::function<void(SmartPtr<ObjectList>)>;

    using SyncCallbacks::bindSuccess;
    using SyncCallbacks::SyncCallbacks;
    ~SyncObjCallbacks() override { disconnect_all(); }

    Handler bindSuccess(Handler const& perOperation)
    {
        ++mSuccessSide;
        return [self = SmartPtr<SyncObjCallbacks>(this), perOperation](
                   SmartPtr<Object> object) { self->onDO(std::move(object), perOperation); };
    }
    ListHandler bindDOsSuccessOnly(ListHandler const& perOperation)
    {
        ++mSuccessSide;
        ++mFailureSide;
        return [self = SmartPtr<SyncObjCallbacks>(this), perOperation](
                   SmartPtr<ObjectList> objects) { self->onDOs(std::move(objects), perOperation); };
    }

    void onDO(SmartPtr<Object> object, Handler perOperation)
    {
        if (perOperation) {
            perOperation(object);
        }
        completeOne();
    }
    void onDOs(SmartPtr<ObjectList> objects, ListHandler perOperation)
    {
        if (perOperation) {
            perOperation(objects);
        }
        completeOne();
    }
};

} // namespace hx::delegate
