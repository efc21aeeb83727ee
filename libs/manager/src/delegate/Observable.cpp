/*
 * Turns changes into tasks on the calling thread's queue, in two ways. Observable remembers the
 * sequence number and thread object of its last accepted task and uses them to absorb further
 * calls. SyncStrands edits its names under its own lock and posts its callback for every change,
 * absorbing none. The call counts stand apart, in one map shared by all observables under a global
 * lock.
 */
#include "delegate/Observable.h"

#include "threading/Post.h"

namespace hx::delegate {

std::atomic<uint64_t> gEmitNotifyChange { 0 };
std::atomic<uint64_t> gSupressNotifyChange { 0 };

namespace {

std::mutex gCallCountLock;
std::map<Observable*, int32_t> gCallCountMap;

} // namespace

void Observable::notifyChange()
{
    if (mChanged.GetNumberConnectedSlots() == 0) {
        return;
    }
    threading::ThreadObj* self = threading::ThreadObj::currentThreadObj();
    if (self == nullptr) {
        return; // no queue of its own to carry the change
    }
    uint64_t executed = self->getExecutedCommands();
    // With task 7 pending, calls are absorbed while the executed count is 7 or less; at 8 a new
    // task is posted. Another thread object's numbers are not comparable, so a call there posts
    // anew.
    if (self == mPostingThread && mPendingSequence != ~uint64_t(0) && mPendingSequence >= executed) {
        gSupressNotifyChange.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    auto [sequence, accepted] = self->post(SmartPtr<Foo_w_ArgsBase>(wrap(mChanged)));
    // A refused post leaves the old record in place, so the next call tries again.
    if (accepted) {
        mPendingSequence = sequence;
        mPostingThread = self;
        gEmitNotifyChange.fetch_add(1, std::memory_order_relaxed);
    }
}

void Observable::increaseCallCount(Observable* observable)
{
    std::lock_guard lock(gCallCountLock);
    ++gCallCountMap[observable];
}

int32_t Observable::callCount(Observable* observable)
{
    std::lock_guard lock(gCallCountLock);
    auto found = gCallCountMap.find(observable);
    // Looks up with find, so asking about an unknown observable adds no entry.
    return found == gCallCountMap.end() ? 0 : found->second;
}

void SyncStrands::init()
{
    threading::ScopedLock lock(this);
    mStrands.clear();
}

void SyncStrands::addStrand(std::string const& name)
{
    threading::ScopedLock lock(this);
    if (name.empty()) {
        return;
    }
    // Names are not counted: after two adds of one name, a single remove ends it.
    mStrands.insert(name);
    // Takes the lock already held here, so the lock must stay re-entrant.
    notifyChange();
}

void SyncStrands::addStrand(char const* name)
{
    addStrand(std::string(name ? name : ""));
}

void SyncStrands::removeStrand(std::string const& name)
{
    threading::ScopedLock lock(this);
    mStrands.erase(name);
    notifyChange();
}

void SyncStrands::removeStrand(char const* name)
{
    // Null becomes the empty name, which is never in the set; the callback is still posted.
    removeStrand(std::string(name ? name : ""));
}

void SyncStrands::tryRemoveStrand(std::string const& name)
{
    removeStrand(name);
}

void SyncStrands::tryRemoveStrand(char const* name)
{
    removeStrand(name);
}

bool SyncStrands::hasActiveStrands() const
{
    threading::ScopedLock lock(this);
    return !mStrands.empty();
}

void SyncStrands::setChangeCallback(std::function<void()> const& callback)
{
    threading::ScopedLock lock(this);
    mCallback = callback;
}

void SyncStrands::notifyChange()
{
    threading::ScopedLock lock(this);
    if (mCallback) {
        // Posted rather than called, so the callback does not run inside the change that caused
        // it.
        threading::post(SmartPtr<Foo_w_ArgsBase>(bind_w_args(mCallback)));
    }
}

} // namespace hx::delegate
