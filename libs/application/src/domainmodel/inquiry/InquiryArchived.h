// application::dm::InquiryArchived: the snapshot of one support request that its company's
// archive keeps: what a reader of the archive shows (client, title, number, times, state,
// reserving supporter), the three chat records, the description text and the request's persistent
// pairs but for the identities of its chats and description. The session password is left out:
// an archive entry is readable by the whole company and kept for good.
//
// A value held through SmartPtr, never kept in a repository; its own domain-object identity stays
// empty. Stored form (version "1.1"): ["1.1", identity, creation time, client name, reserver's
// logon name, title, number, reason, state flags, reserver's company account, client company,
// client phone, <chat>, <history>, <notes>, {pairs}, description, last session end]; "1.0" ends
// after the description. The client id is held in memory only.
//
// Not changed once made; read on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/DateTime.h"
#include "domainmodel/DomainEnums.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"
#include "domainmodel/session/Posting.h"

#include "ErrorID.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace sl {
class Message;
} // namespace sl

namespace application::dm {

class DO_Shortcuts;
class Inquiry;
class InquiryRdModelProjection;

class InquiryArchived : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    enum StateFlag : uint32_t {
        NeverAssigned = 1,
        WasAssigned = 2,
        Closed = 4,
        Erased = 8,
    };

    struct Content {
        std::string identity;
        DateTime creationTime;
        std::string clientName;
        std::string reserverLogonName;
        std::string title;
        uint32_t inquiryId = 0;
        uint32_t reasonOfCreation = 0;
        uint32_t stateFlags = 0;
        std::string reserverCompanyAccountIdentity;
        std::string clientCompanyName;
        std::string clientPhone;
        ChatRecord chatRecords;
        ChatRecord historyRecords;
        ChatRecord supportNotesRecords;
        std::map<std::string, std::string> persistantValues;
        std::string description;
        DateTime lastAssignedSessionEndTime;
        std::string clientId;
    };

    using OnArchived = std::function<void(SmartPtr<InquiryArchived> const&)>;
    using OnFailure = std::function<void(hx::ErrorID)>;

    InquiryArchived() = default;
    explicit InquiryArchived(Content content)
        : mContent(std::move(content))
    {
    }
    InquiryArchived(InquiryIdentity const& identity, uint32_t inquiryId)
    {
        mContent.identity = identity;
        mContent.inquiryId = inquiryId;
    }

    static std::string type() { return "InquiryArchived"; }
    std::string getType() const override { return type(); }
    using DomainObjectTraits::getVersion;
    std::string getVersion() const override { return "1.1"; }

    // Builds the request's read model, then the snapshot; `onArchived` must be set, `onFailure`
    // may be empty. Either runs later, on the thread the repository reports on.
    // A read model of another class fails with sl_WrongType.
    static void create(OnArchived const& onArchived, OnFailure const& onFailure, DO_Shortcuts* repository,
        SmartPtr<Inquiry> const& inquiry);
    // The snapshot at once; without a read model the records, the description and the pairs stay
    // empty.
    static SmartPtr<InquiryArchived> createArchive(
        SmartPtr<InquiryRdModelProjection> const& readModel, SmartPtr<Inquiry> const& inquiry);
    // Writes postings, description text and pairs into the new objects of a re-created request.
    void dearchive(SmartPtr<InquiryRdModelProjection> const& readModel) const;

    // (never assigned 1 | was assigned 2) + (closed 4 | erased 8 | open 0).
    static uint32_t stateFlagsOf(bool open, bool erased, bool wasOrIsAssigned);

    void serialize(sl::Message& message) const;
    // Throws as the message does when the form does not read.
    void deserialize(sl::Message& message);

    Content const& content() const { return mContent; }
    InquiryIdentity identity() const { return InquiryIdentity(mContent.identity); }
    uint32_t inquiryId() const { return mContent.inquiryId; }

private:
    Content mContent;
};

} // namespace application::dm
