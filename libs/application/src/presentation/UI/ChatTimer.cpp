/*
 * Holds the pending postings in one vector and moves each from Added to Running or Waiting, and in
 * the end out to the receiver. The due time counts for Running entries only; arm() scans these for
 * the earliest and sets the timer anew after each start and timeout, since a single-shot timer
 * does not go on by itself.
 */
#include "presentation/UI/ChatTimer.h"

#include "presentation/UI/ChatPage.h"

#include <algorithm>
#include <utility>

ChatTimer::ChatTimer(Receiver receiver)
    : mReceiver(std::move(receiver))
{
    mTimer.setSingleShot(true);
    // A coarse timer may fire before the due time; the postings are read no earlier than it.
    mTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&mTimer, &QTimer::timeout, [this] { onTimeout(); });
}

void ChatTimer::add(SmartPtr<application::dm::Posting> const& posting, ChatPage* page, int block)
{
    mPending.push_back({ posting, page, block, Unread::State::Added, {} });
}

void ChatTimer::decideAdded(bool start)
{
    auto const due = std::chrono::steady_clock::now() + std::chrono::milliseconds(cReadAfterMs);
    for (Unread& unread : mPending) {
        if (unread.state != Unread::State::Added)
            continue;
        unread.state = start ? Unread::State::Running : Unread::State::Waiting;
        unread.due = due;
    }
    if (start)
        arm();
}

void ChatTimer::startAll()
{
    auto const due = std::chrono::steady_clock::now() + std::chrono::milliseconds(cReadAfterMs);
    for (Unread& unread : mPending) {
        unread.state = Unread::State::Running;
        unread.due = due;
    }
    arm();
}

void ChatTimer::completeAll()
{
    mTimer.stop();
    std::vector<Unread> const read = std::exchange(mPending, {});
    deliver(read);
}

void ChatTimer::onTimeout()
{
    auto const now = std::chrono::steady_clock::now();
    std::vector<Unread> read;
    // Entries to keep go to the front and due ones to the back, both in their old order. With dues
    // at 5000 and 7200 ms, a timeout at 5000 takes out the first, and arm() then sets 2200 ms for
    // the second.
    auto const kept = std::stable_partition(mPending.begin(), mPending.end(),
        [now](Unread const& unread) { return unread.state != Unread::State::Running || unread.due > now; });
    std::move(kept, mPending.end(), std::back_inserter(read));
    mPending.erase(kept, mPending.end());
    arm();
    deliver(read);
}

void ChatTimer::arm()
{
    auto earliest = std::chrono::steady_clock::time_point::max();
    for (Unread const& unread : mPending)
        if (unread.state == Unread::State::Running)
            earliest = std::min(earliest, unread.due);
    if (earliest == std::chrono::steady_clock::time_point::max()) {
        mTimer.stop();
        return;
    }
    // Rounded up: 0.4 ms left becomes 1, where 0 would fire before the due time. A due time
    // already past gives 0.
    auto const left = std::chrono::ceil<std::chrono::milliseconds>(earliest - std::chrono::steady_clock::now());
    mTimer.start(std::max(left, std::chrono::milliseconds(0)));
}

void ChatTimer::deliver(std::vector<Unread> const& read) const
{
    for (Unread const& unread : read)
        mReceiver(unread);
}
