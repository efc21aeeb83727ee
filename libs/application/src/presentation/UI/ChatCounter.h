// ChatCounter: counts the postings of one chat that the own user has not read: postings of other
// authors, no log entries, later than the server time at set-up, not counted or read before. It
// counts at the chat's change notifications (one notification may bring several postings), only
// the postings that came since the last count, and reports the number with amountChanged after
// every change of it. A posting marked read never counts again for this counter. Held by shared
// pointer; made by the chat view or kept in a ChatCounterContainer.
//
// ChatCounterContainer: one counter per chat (by chat identity), shared between views, and the sum
// of all its counters, reported by overallCounterChanged. It owns its elements.
//
// Main thread only; the counter checks it in debug builds, the container is used beside it.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DateTime.h"
#include "domainmodel/Identity.h"
#include "domainmodel/session/Posting.h"
#include "service/DM_AccessTools.h"

#include <QObject>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>

namespace application::dm {
class Chat;
class User;
} // namespace application::dm

class ChatCounter : public QObject,
                    public application::DM_AccessTools,
                    public hx::delegate::CallBack,
                    public hx::delegate::Observable {
    Q_OBJECT

public:
    ChatCounter();
    ~ChatCounter() override;

    static std::shared_ptr<ChatCounter> create(application::service::DO_Repository& repository,
        SmartPtr<application::dm::Chat> const& chat, SmartPtr<application::dm::User> const& user);
    // Takes the server time as start; counts nothing until the chat's first change notification.
    void setup(application::service::DO_Repository& repository, SmartPtr<application::dm::Chat> const& chat,
        SmartPtr<application::dm::User> const& user);

    void onDomainModelChanged();
    void updateModel();
    void appendToChat(SmartPtr<application::dm::Posting> const& posting);
    // Marks the equal unread posting read; nothing happens for one that is not unread.
    void removeFromList(SmartPtr<application::dm::Posting> const& posting);
    // Marks every unread posting read; one amountChanged(0) when there was one.
    void clear();
    void forceUpdate();

    int size() const { return static_cast<int>(mUnread.size()); }
    void setMySelf(SmartPtr<application::dm::User> const& user) { mMySelf = user; }
    bool hasMyself() const { return static_cast<bool>(mMySelf); }
    SmartPtr<application::dm::Chat> const& chat() const { return mChat; }

Q_SIGNALS:
    void amountChanged(int neu);

private:
    // Equal postings (time, author, shown text) have equal keys.
    static std::string postingKey(application::dm::Posting const& posting);

    std::size_t mKnownPostings = 0;
    std::unordered_set<std::string> mUnread;
    std::unordered_set<std::string> mRead;
    SmartPtr<application::dm::Chat> mChat;
    SmartPtr<application::dm::User> mMySelf;
    application::dm::DateTime mStartTime;
};

struct ChatCounterContainerElement {
    SmartPtr<application::dm::Chat> mChat;
    std::shared_ptr<ChatCounter> mCounter;

    application::dm::ChatIdentity assignedChatIdentity() const;
    bool operator==(ChatCounterContainerElement const& other) const;
};

class ChatCounterContainer : public QObject {
    Q_OBJECT

public:
    ChatCounterContainer() = default;
    ~ChatCounterContainer() override;

    // Takes the element unless one is registered for its chat already.
    void addElement(ChatCounterContainerElement* element);
    // Unregisters (does not delete) the element registered for the element's chat.
    void removeElement(ChatCounterContainerElement* element);
    ChatCounterContainerElement* find(application::dm::ChatIdentity const& identity) const;
    // Gives the element the counter registered for its chat. Like removeElement, for a chat view
    // that joins or leaves a shown chat; every view here lives as long as its chat, so only the
    // tests call the two.
    void completeElement(ChatCounterContainerElement* element);

Q_SIGNALS:
    void isCompleted(ChatCounterContainerElement* is);
    void overallCounterChanged(int anz);

public Q_SLOTS:
    void countElements(int val);

private:
    std::map<std::string, ChatCounterContainerElement*> mElements;
};
