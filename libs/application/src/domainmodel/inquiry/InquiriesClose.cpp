// Closing and erasing a listed support request: each step is reached through a signal made for
// the one call, so a list shut down meanwhile is reached no more.
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/user/User.h"

#include "delegate/Signal.h"

#include <QObject>

namespace application::dm {

void Inquiries::closeInquiry(InquiryIdentity const& identity, SmartPtr<User> const& user)
{
    checkThread("Inquiries::closeInquiry");
    if (!repository())
        return;
    hx::delegate::signal<void(SmartPtr<Inquiry> const&, SmartPtr<User> const&)> found;
    found.connect(this, &Inquiries::onInquiryForFinishFound);
    repository()->findOnServer(Identity(identity),
        [found, user](SmartPtr<DomainObject> const& object) {
            found(hx::smart_ptr::dynamic_pointer_cast<Inquiry>(object), user);
        },
        {});
}

void Inquiries::onInquiryForFinishFound(SmartPtr<Inquiry> const& inquiry, SmartPtr<User> const& user)
{
    if (!inquiry)
        return;
    hx::delegate::signal<void(hx::ErrorID, SmartPtr<Inquiry> const&, SmartPtr<User> const&)> finished;
    finished.connect(this, &Inquiries::onSessionFinished);
    // Finished or not, the request is closed.
    inquiry->finishSession([finished, inquiry, user] { finished(hx::NoError, inquiry, user); },
        [finished, inquiry, user](hx::ErrorID error) { finished(error, inquiry, user); });
}

void Inquiries::onSessionFinished(hx::ErrorID, SmartPtr<Inquiry> const& inquiry, SmartPtr<User> const& user)
{
    if (!repository())
        return;
    hx::delegate::signal<void(SmartPtr<Chat> const&, SmartPtr<Inquiry> const&, SmartPtr<User> const&)> chatFound;
    chatFound.connect(this, &Inquiries::onChatFoundForClosingMessage);
    hx::delegate::signal<void(hx::ErrorID, SmartPtr<Inquiry> const&)> failed;
    failed.connect(this, &Inquiries::onCloseError);
    repository()->findChat(
        Identity(inquiry->historyIdentity()),
        [chatFound, inquiry, user](SmartPtr<DomainObject> const& chat) {
            chatFound(hx::smart_ptr::dynamic_pointer_cast<Chat>(chat), inquiry, user);
        },
        [failed, inquiry](hx::ErrorID error) { failed(error, inquiry); });
}

void Inquiries::onChatFoundForClosingMessage(
    SmartPtr<Chat> const& chat, SmartPtr<Inquiry> const& inquiry, SmartPtr<User> const& user)
{
    if (chat && user && inquiry->isOpen())
        chat->postChat(user->displayName(), user->userIdentity(),
            QObject::tr("Der Supportfall wurde geschlossen.").toUtf8().toStdString());
    inquiry->close();
}

void Inquiries::onCloseError(hx::ErrorID, SmartPtr<Inquiry> const& inquiry)
{
    inquiry->close();
}

void Inquiries::eraseInquiry(InquiryIdentity const& identity)
{
    checkThread("Inquiries::eraseInquiry");
    if (repository()) {
        hx::delegate::signal<void(SmartPtr<Inquiry> const&)> found;
        found.connect(this, &Inquiries::destroyInquiry);
        repository()->findOnServer(Identity(identity),
            [found](
                SmartPtr<DomainObject> const& object) { found(hx::smart_ptr::dynamic_pointer_cast<Inquiry>(object)); },
            {});
    }
    eraseFromList(identity);
}

void Inquiries::destroyInquiry(SmartPtr<Inquiry> const& inquiry)
{
    if (inquiry && repository())
        repository()->destroyInquiry(inquiry, [] {}, {});
}

} // namespace application::dm
