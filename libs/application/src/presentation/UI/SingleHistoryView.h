// SingleHistoryView: the read-only history of one support request, a ChatBase without input,
// handle, timers or counter. It follows the read model's history, or shows the history stored in
// a session abstract, with emoticon codes as typed, and copies it as text. Main thread only
// (checked in debug builds).
#pragma once

#include "presentation/UI/ChatBase.h"

namespace application::dm {
class Chat;
} // namespace application::dm

class SingleHistoryView : public ChatBase {
    Q_OBJECT

public:
    explicit SingleHistoryView(QWidget* parent = nullptr);
    ~SingleHistoryView() override;

    void bindDate(application::service::DO_Repository& repository,
        SmartPtr<application::dm::InquiryRdModelProjection> const& projection,
        SmartPtr<application::dm::User> const& user);
    void setupForShowingFixedContent(application::service::DO_Repository& repository,
        SmartPtr<application::dm::InquiryAbstractValue> const& abstract);
    void unbindData();

    void setupChatTimer(SmartPtr<application::dm::Posting> const&) override { }
    void updateView() override;
    void removeAllFromCounter() override { }
    void copyContentToClipboard() override;
    void overtakeChatInput() override { }

protected:
    void enterEvent(QEnterEvent*) override { }
    void leaveEvent(QEvent*) override { }

private:
    void setupUI();
    void onHistoryChanged(SmartPtr<application::dm::Chat> const& chat);
};
