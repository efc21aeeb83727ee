// ChatTimer: when the unread postings of others in a chat view count as read. A posting added
// waits for the decision from the view's event queue: started, it is read cReadAfterMs later,
// otherwise it waits until every pending posting is started or completed. Started again, a
// posting counts from then. All postings run on one single-shot timer set to the earliest due
// one, so an unread posting costs its entry, not a timer object and its connections.
//
// Each posting read, in the order they were added, goes to the receiver given at construction,
// taken out of the pending ones first: the receiver may add, start or complete postings. Main
// thread only.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/session/Posting.h"

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

class ChatPage;

class ChatTimer {
public:
    static constexpr int cReadAfterMs = 5000;

    // A pending posting and the block of a page whose new marker its reading ends.
    struct Unread {
        enum class State { Added, Waiting, Running };
        SmartPtr<application::dm::Posting> posting;
        // Gone with its page when the list is built again.
        QPointer<ChatPage> page;
        int block;
        State state;
        std::chrono::steady_clock::time_point due;
    };
    using Receiver = std::function<void(Unread const&)>;

    explicit ChatTimer(Receiver receiver);
    ChatTimer(ChatTimer const&) = delete;
    ChatTimer& operator=(ChatTimer const&) = delete;

    void add(SmartPtr<application::dm::Posting> const& posting, ChatPage* page, int block);
    // The postings added since the last decision start now when `start`, otherwise they wait.
    void decideAdded(bool start);
    // Every pending posting is read cReadAfterMs from now.
    void startAll();
    // Every pending posting is read now.
    void completeAll();

    int pending() const { return static_cast<int>(mPending.size()); }

private:
    void onTimeout();
    // The timer set to the earliest running posting, stopped when none runs.
    void arm();
    void deliver(std::vector<Unread> const& read) const;

    Receiver mReceiver;
    std::vector<Unread> mPending;
    QTimer mTimer;
};
