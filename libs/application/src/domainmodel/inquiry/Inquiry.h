// application::dm::Inquiry: a support request kept as a server object under "Inquiry~<name>".
// Lives on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/DomainEnums.h"
#include "domainmodel/Identity.h"
#include "domainmodel/ServerDO.h"

#include "ErrorID.h"

#include <functional>
#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class Chat;
class ComputerInquiries;
class DateTime;
class InquiryDescription;
class OwnerOfInquiryDescription;
class RemoteAccessConfigurationValue;
class Session;
class Supporter;
class User;
class UserIdentity;

class Inquiry : public ServerDO {
public:
    // The customer's details as the request keeps them under "cClientInformation".
    class InquiryClientInformation : public hx::smart_ptr::Obj {
    public:
        static SmartPtr<InquiryClientInformation> create(std::string const& companyName, std::string const& name,
            std::string const& phone, std::string const& clientId);
        static SmartPtr<InquiryClientInformation> createEmpty() { return create({}, {}, {}, {}); }

        std::string const& companyName() const { return mCompanyName; }
        std::string const& name() const { return mName; }
        std::string const& phone() const { return mPhone; }
        std::string const& clientId() const { return mClientId; }

        // A complex value: the version text, then the four texts.
        void serialize(sl::Message& message) const;

    private:
        std::string mCompanyName;
        std::string mName;
        std::string mPhone;
        std::string mClientId;
    };

    // The facade's calls a request makes, set by the factory that makes it: the session a
    // supporter starts for it, and the list of support requests of a computer.
    using OnFailure = std::function<void(hx::ErrorID)>;
    using SessionCreation
        = std::function<void(SmartPtr<RemoteAccessConfigurationValue> const&, SmartPtr<Inquiry> const&,
            SmartPtr<Supporter> const&, std::function<void(SmartPtr<DomainObject> const&)> const&, OnFailure const&)>;
    using ComputerInquiriesLookup = std::function<void(
        Identity const&, std::function<void(SmartPtr<ComputerInquiries> const&)> const&, OnFailure const&)>;

    static std::string type() { return "Inquiry"; }
    std::string getType() const override { return type(); }

    void setSessionCreation(SessionCreation const& createSession) { mCreateSession = createSession; }
    void setComputerInquiriesLookup(ComputerInquiriesLookup const& find) { mFindComputerInquiries = find; }

    // The value under "AssignedRemoteAccess", the address of its session; empty when unset.
    std::string assignedSession() const { return get("AssignedRemoteAccess"); }
    // The identities of the request's chat, history chat, support notes and description object;
    // empty when the key is unset.
    std::string chatIdentity() const { return get("AssignedChat"); }
    std::string historyIdentity() const { return get("AssignedHistory"); }
    std::string notesIdentity() const { return get("SupportNotes"); }
    std::string descriptionIdentity() const { return get("Description"); }
    // The supporter the request is assigned to, read from "cAssignedTo"; empty when the key is
    // unset or its value does not read (logged, and then the request counts as unassigned).
    SmartPtr<OwnerOfInquiryDescription> assignedSupporter() const;
    bool isAssigned() const;
    // A supporter was assigned once: "cLastAssignedTo" is set.
    bool wasOrIsAssigned() const;
    // The customer: of the clients the request keeps ("ClientInInquiryDescription~<uuid>"), the
    // one who joined first, when his presence ("UserIdentity~<uuid>") is there; empty otherwise.
    // Of clients with the same join time, the one whose key sorts last counts. Any holder of the
    // request writes these keys: a description that does not read counts as no client.
    UserIdentity assignedClient() const;

    // Reserves the request for the supporter and assigns it to him; nothing for an empty
    // supporter or the one already assigned. A reservation for another supporter ends his
    // assignment first.
    void overtakeInquiryBySupporter(SmartPtr<Supporter> const& supporter);
    // Erases "cAssignedTo" and "cLastAssignedTo"; the reservation stays.
    void unassignSupporter();

    // Each writes the identity of its object; an empty one writes nothing.
    void chatIdentity(SmartPtr<Chat> const& chat);
    void historyIdentity(SmartPtr<Chat> const& history);
    void set(SmartPtr<InquiryDescription> const& description);
    // The support notes.
    void set(SmartPtr<Chat> const& notes);
    // The number, the company and the reason are written only when they differ from the held one.
    void set(unsigned int inquiryId);
    void set(CompanyAccountNameIdentity const& company);
    void set(ReasonOfInquiryCreation reason);
    // The description title.
    void set(std::string const& title);
    // Nothing for an empty one.
    void set(SmartPtr<InquiryClientInformation> const& information);
    void creationTime(DateTime const& time);
    // Stores the client information, gives the description object the text (published when it
    // changed) and refers the request to it.
    void setDescriptionValues(SmartPtr<InquiryDescription> const& description, std::string const& text,
        SmartPtr<InquiryClientInformation> const& information);

    // The user joins as a client for the first time: his client record and presence (expiring)
    // are written, then the request enters the list of his computer. Either callback may be
    // empty; success is posted, a failed look-up of the list reaches onFailure unchanged, and
    // without the look-up set onFailure has sl_WrongState at once.
    void attendVeryFirstTime(SmartPtr<User> const& user, std::function<void()> const& onSuccess,
        std::function<void(hx::ErrorID)> const& onFailure);

    // Has the facade create the request's session with that configuration for the supporter;
    // once it exists its address goes under "AssignedRemoteAccess" (expiring) and success is
    // posted. A failure, or a created object that is no session (sl_WrongType), reaches
    // onFailure; without the session creation set, sl_WrongState at once.
    void startSession(SmartPtr<RemoteAccessConfigurationValue> const& configuration,
        SmartPtr<Supporter> const& supporter, std::function<void()> const& onSuccess,
        std::function<void(hx::ErrorID)> const& onFailure);
    void assignSession(SmartPtr<Session> const& session);

private:
    void setIdentityOf(char const* key, SmartPtr<DomainObject> const& object);
    // Writes only a changed value.
    void setChangedPersistantKey(char const* key, std::string const& value);

    SessionCreation mCreateSession;
    ComputerInquiriesLookup mFindComputerInquiries;
};

} // namespace application::dm
