// SingleChatView: the live chat of one support request, a ChatBase with the input. It shows the
// request's chat, sends what the person types (UTF-8, XML-escaped) to the request's chat and to
// the session's chat, counts unread postings of others with a ChatCounter and reports the count
// with amountChanged (only a 0 while the input has the focus). Each posting of another author
// waits on the view's ChatTimer: it starts, from the event queue, while a window of the program is
// active, the pointer is inside the view and the view is visible, and 5000 ms after its start
// marks its posting read and ends its block's new marker; the pointer entering starts every
// pending posting again (or completes them when the input has the focus), a click or key in the
// input completes them all.
//
// States: unbound (no read model, counter or pending postings), bound (follows the read model's
// chat and changes), read-only (input, its frame, the handle and the lower line gone for good;
// shows and copies a stored chat). Unbinding and destruction complete every pending posting first.
// Main thread only (checked in debug builds).
#pragma once

#include "presentation/UI/ChatBase.h"
#include "presentation/UI/ChatTimer.h"

#include <cstddef>
#include <memory>

class ChatCounter;
class ChatCounterContainer;

namespace application::dm {
class Chat;
class Supporter;
} // namespace application::dm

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
    // The postings of others not read yet.
    int pendingReads() const { return mReadTimer.pending(); }

Q_SIGNALS:
    void amountChanged(int anz);

public Q_SLOTS:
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
    void postingRead(ChatTimer::Unread const& unread);
    bool inputHasFocus() const;
    void setupFontSizes();
    // Into mRecord, what came since the last change; the whole record of another chat.
    void takeNewPostings();
    void forgetRecord();

    std::shared_ptr<ChatCounterContainer> mCounterContainer;
    std::shared_ptr<ChatCounter> mChatCounter;
    ChatTimer mReadTimer;
    // A decision on the postings added to mReadTimer is on the event queue.
    bool mReadStartQueued = false;
    QWidget* mLowerLine = nullptr;
    bool mMouseInside = false;
    // The bound chat's record, kept from what each change brings instead of copied at each one.
    application::dm::ChatRecord mRecord;
    SmartPtr<application::dm::Chat> mRecordChat;
    std::size_t mKnownPostings = 0;
};
