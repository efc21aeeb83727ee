// Observable: the base of objects that announce that something changed. notifyChange posts one
// task to the calling thread object's queue that emits the change signal; further calls made
// before that task runs are absorbed into it, so a burst of changes gives one notification.
// Notified from one thread object at a time (its owner thread); not locked.
//
// SyncStrands: a lock-protected set of named activities. Code adds a name when it starts an
// asynchronous activity and removes it when the activity ends; a waiter asks whether any is
// still active. Each change posts the change callback (when one is set) to the calling thread.
#pragma once

#include "delegate/Signal.h"
#include "threading/Lockable.h"
#include "threading/ThreadObj.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace hx::delegate {

// Change tasks posted, and calls absorbed into a pending one.
extern std::atomic<uint64_t> gEmitNotifyChange;
extern std::atomic<uint64_t> gSupressNotifyChange;

class Observable {
public:
    Observable() = default;
    virtual ~Observable() = default;

    // On a thread object.
    virtual void notifyChange();

    // Connects the listener's member function for the listener's own home thread object
    // (`listener->getThreadObj()`), then notifies once so a new listener hears a first change.
    template <class T, class U> void onChangesNotify(T* listener, void (U::*function)())
    {
        threading::ThreadObj* home = listener->getThreadObj();
        mChanged.connect(listener, function, home ? home->getInfo() : SmartPtr<threading::ThreadInfo>());
        notifyChange();
    }

    signal0<void>& changeSignal() { return mChanged; }

    static void increaseCallCount(Observable* observable);
    static int32_t callCount(Observable* observable);

private:
    signal0<void> mChanged;
    uint64_t mPendingSequence = ~uint64_t(0);
    threading::ThreadObj* mPostingThread = nullptr;
};

class SyncStrands : public threading::Lockable {
public:
    SyncStrands() = default;
    ~SyncStrands() override = default;

    // Empties the set without calling the callback.
    void init();
    // An empty name is ignored.
    void addStrand(std::string const& name);
    void addStrand(char const* name);
    // Removing an absent name is no error; the callback follows in every case.
    void removeStrand(std::string const& name);
    void removeStrand(char const* name);
    void tryRemoveStrand(std::string const& name);
    void tryRemoveStrand(char const* name);
    bool hasActiveStrands() const;

    void setChangeCallback(std::function<void()> const& callback);
    void notifyChange();

private:
    std::set<std::string> mStrands;
    std::function<void()> mCallback;
};

} // namespace hx::delegate
