// application::dm::InquiryRdModelProjectionActive: the read model of one open support request,
// bound to the request and the objects around it: its chat, history chat and support-notes chat,
// its customer, its supporter, its session and its description. Its factory hands it the values
// through set(...) in the order they are declared, before the creation hook; an empty value
// means the request has none (or the customer was not found).
//
// Lives on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"

#include <string>
#include <utility>

namespace application::dm {

class Chat;
class InquiryDescription;
class LoggedOnUser;
class Supporter;

class InquiryRdModelProjectionActive : public InquiryRdModelProjection {
public:
    using Chats = std::pair<SmartPtr<Chat>, SmartPtr<Chat>>;

    ~InquiryRdModelProjectionActive() override;

    static std::string type() { return "InquiryRdModelProjectionActive"; }
    std::string getType() const override { return type(); }

    void set(SmartPtr<Inquiry> const& inquiry);
    // The chat, then the history chat.
    void set(Chats const& chats);
    void set(SmartPtr<LoggedOnUser> const& customer);
    void set(SmartPtr<Supporter> const& supporter);
    void set(SmartPtr<Session> const& session);
    void set(SmartPtr<InquiryDescription> const& description);
    // The support-notes chat.
    void set(SmartPtr<Chat> const& notes);

    // Empty before the request is set.
    InquiryIdentity identity() const override;
    SmartPtr<Inquiry> inquiry() const override { return mInquiry; }
    SmartPtr<Session> assignedSession() const override { return mSession; }
    bool isValid() const override { return bool(mInquiry); }
    bool isActiveInquiry() const override { return true; }
    // The request records no supporter it was ever assigned to.
    bool isNew() const override;
    bool isAssigned() const override { return bool(mSupporter); }
    // An open request: its closing and erasing are not followed here yet.
    bool isFinished() const override { return false; }
    bool isErased() const override { return false; }
    SmartPtr<Chat> const& chat() const { return mChats.first; }
    SmartPtr<Chat> const& history() const { return mChats.second; }
    SmartPtr<Chat> const& supportNotes() const { return mNotes; }
    SmartPtr<LoggedOnUser> const& customer() const { return mCustomer; }
    SmartPtr<Supporter> const& supporter() const { return mSupporter; }
    SmartPtr<InquiryDescription> const& description() const { return mDescription; }

private:
    SmartPtr<Inquiry> mInquiry;
    Chats mChats;
    SmartPtr<LoggedOnUser> mCustomer;
    SmartPtr<Supporter> mSupporter;
    SmartPtr<Session> mSession;
    SmartPtr<InquiryDescription> mDescription;
    SmartPtr<Chat> mNotes;
};

} // namespace application::dm
