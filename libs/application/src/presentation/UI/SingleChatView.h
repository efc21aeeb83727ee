// SingleChatView: the live chat of one support request, a ChatBase with the input. It shows the
// request's chat, sends what the person types (UTF-8, XML-escaped) to the request's chat and to
// the session's chat, counts unread postings of others with a ChatCounter and reports the count
// with amountChanged (only a 0 while the input has the focus). Each posting of another author
// gets a ChatTimer: it starts, from the event queue, while a window of the program is active, the
// pointer is inside the view and the view is visible, and after 5000 ms marks its posting read
// and ends its block's new marker; the pointer entering restarts the pending timers (or completes
// them when the input has the focus), a click or key in the input completes them all.
//
// States: unbound (no read model, counter or timers), bound (follows the read model's chat and
// changes), read-only (input, its frame, the handle and the lower line gone for good; shows and
// copies a stored chat). Unbinding and destruction complete every pending timer first.
// Main thread only (checked in debug builds).
#pragma once

#include "presentation/UI/ChatBase.h"

#include <QList>
#include <QTimer>

#include <memory>

class ChatCounter;
class ChatCounterContainer;
class ChatTimer;

namespace application::dm {
class Chat;
class Supporter;
} // namespace application::dm

// Handed by a firing timer to its receiver, which deletes it.
struct ChatTransporter {
    ChatTimer* mTimer;
    SmartPtr<application::dm::Posting>* mPosting;
};

// Single-shot, 5000 ms, no parent; the view deletes it (later) once it fired.
class ChatTimer : public QTimer {
    Q_OBJECT

public:
    static constexpr int cReadAfterMs = 5000;

    explicit ChatTimer(SmartPtr<application::dm::Posting> const& posting);

Q_SIGNALS:
    void fired(ChatTransporter* transporter);
    void isDone();

public Q_SLOTS:
    void done();

private:
    SmartPtr<application::dm::Posting> mPosting;
};

class SingleChatView : public ChatBase {
    Q_OBJECT

public:
    explicit SingleChatView(QWidget* parent = nullptr);
    ~SingleChatView() override;

    void bindDataForClientWithInput(application::service::DO_Repository& repository,
        SmartPtr<application::dm::InquiryRdModelProjection> const& projection,
        SmartPtr<application::dm::User> const& user);
    void bindData(application::service::DO_Repository& repository,
        SmartPtr<application::dm::InquiryRdModelProjection> const& projection,
        SmartPtr<application::dm::User> const& user, std::shared_ptr<ChatCounterContainer> container);
    void bindDateForSupporter(application::service::DO_Repository& repository,
        SmartPtr<application::dm::InquiryRdModelProjection> const& projection,
        SmartPtr<application::dm::Supporter> const& supporter, std::shared_ptr<ChatCounterContainer> container);
    void setupForShowingFixedContent(application::service::DO_Repository& repository,
        SmartPtr<application::dm::InquiryAbstractValue> const& abstract);
    void unbindData();

    void setupChatTimer(SmartPtr<application::dm::Posting> const& posting) override;
    void updateView() override;
    void removeAllFromCounter() override;
    void copyContentToClipboard() override;
    void overtakeChatInput() override;
    // The safe display text with emoticon codes as picture tags.
    std::string postingText(SmartPtr<application::dm::Posting> const& posting) const override;

    std::shared_ptr<ChatCounter> getChatCounter() const;
    int pendingTimers() const { return static_cast<int>(mTimers.size()); }

Q_SIGNALS:
    void amountChanged(int anz);

public Q_SLOTS:
    void removeFromCounter(ChatTransporter* trans);
    void onChangedAmountOfMessages(int amount);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setupUI();
    void onChatChanged(SmartPtr<application::dm::Chat> const& chat);
    void onInquiryChanged();
    void setupChatCounter();
    void disconnectChatCounter();
    void stopChatTimers();
    void startWhenSeen(ChatTimer* timer);
    bool inputHasFocus() const;
    void setupFontSizes();

    std::shared_ptr<ChatCounterContainer> mCounterContainer;
    std::shared_ptr<ChatCounter> mChatCounter;
    QList<ChatTimer*> mTimers;
    QWidget* mLowerLine = nullptr;
    bool mMouseInside = false;
};
