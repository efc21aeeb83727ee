#include "clipboard/ClipboardLCI.h"

#include "threading/Event.h"
#include "threading/ThreadObj.h"

namespace service {

namespace {

// A thread object told to finish returns from an unlimited wait at once; waits of this length
// keep it blocked (the last tick still wakes it) instead of spinning.
constexpr unsigned cPendingWaitStepOnFinishingThreadMs = 100;

} // namespace

ClipboardLCI::ClipboardLCI()
    : mPendingOperations(new hx::threading::CountableEvent(1))
{
}

ClipboardLCI::~ClipboardLCI()
{
    unsigned wait = hx::threading::cInfinite;
    while (hasPendingOperations()) {
        if (hx::threading::WaitForObjectEx(mPendingOperations, wait) == hx::threading::cEventFinished) {
            wait = cPendingWaitStepOnFinishingThreadMs;
        }
    }
}

void ClipboardLCI::registerEvents(IClipboardEvent* listener)
{
    hx::threading::ScopedLock lock(mListeners);
    mListeners.insert(listener);
}

void ClipboardLCI::unregisterEvents(IClipboardEvent* listener)
{
    hx::threading::ScopedLock lock(mListeners);
    mListeners.erase(listener);
}

bool ClipboardLCI::hasPendingOperations() const
{
    return mPendingOperations->ticks() > 0;
}

} // namespace service
