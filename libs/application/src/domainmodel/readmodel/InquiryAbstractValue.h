// application::dm::InquiryAbstractValue: what the person at this computer is shown when a support
// session ends: the supporter and how to reach them, the company with its colours and end page,
// the chat and history, the session's length, why and when the request was made and when its
// last session ended. A snapshot: it never follows later changes. The settings keep it as JSON
// until the person confirms it.
//
// Stored form: [["1.3", eight texts, <end page>, <chat record>, <history record>, seconds,
// hasSupporter, hasCompany, reason name, creation time, last session end]]; a reader takes the
// last three only from the versions that added them (1.1, 1.2, 1.3) or from "*".
//
// Made and filled on the domain model's thread (checked in debug builds); the settings object
// writes and reads the stored form on its own thread, one thread at a time; not locked.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DateTime.h"
#include "domainmodel/DomainEnums.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/UrlValues.h"
#include "domainmodel/session/Posting.h"

#include <cstdint>
#include <functional>
#include <string>

namespace sl {
class Message;
} // namespace sl

namespace application::dm {

class CompanyAccount;
class DO_Shortcuts;
class InquiryRdModelProjection;
class Taxameter;

class InquiryAbstractValue : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>,
                             public hx::delegate::CallBack {
public:
    static std::string type() { return "InquiryAbstractValue"; }

    std::string getType() const override { return type(); }
    using DomainObjectTraits::getVersion;
    std::string getVersion() const override { return "1.3"; }

    // The abstract stored as `json`. A text that is not such an abstract (also an empty one)
    // gives an abstract at its defaults: the settings keep what anybody with the person's rights
    // may have edited, and the end views show whatever they are given.
    static SmartPtr<InquiryAbstractValue> createFromJson(std::string const& json);

    using OnAbstract = std::function<void(SmartPtr<InquiryAbstractValue> const&)>;
    // The abstract of the request behind the read model: its reason, times, chat and history, its
    // last assigned supporter, its session's end page and meter, its company. The meter and the
    // company are looked up at once; `onDone` (not empty) gets the abstract once both answered,
    // with what a failing look-up would have filled left at its default.
    static void createFrom(
        OnAbstract const& onDone, DO_Shortcuts* repository, SmartPtr<InquiryRdModelProjection> const& readModel);
    // What a request's session showed while it ran. The supporter removes the meter and the session
    // before the request's end may reach this computer, so whoever follows the session keeps these.
    struct SessionSeen {
        SplashScreenUrlValue endPage;
        SmartPtr<Taxameter> meter;
    };
    // As above, with the end page of `seen` when the read model no longer has its session, and the
    // seconds of the meter held in `seen` instead of a look-up.
    static void createFrom(OnAbstract const& onDone, DO_Shortcuts* repository,
        SmartPtr<InquiryRdModelProjection> const& readModel, SessionSeen const& seen);
    void setElapsedSeconds(SmartPtr<Taxameter> const& meter);
    // E-mail, name and the two customer-module colours; marks the company as filled.
    void setCompanyProperties(SmartPtr<CompanyAccount> const& company);

    void serialize(sl::Message& message) const;
    // Throws as the message does when the form does not read; the fields read so far stay.
    void deserialize(sl::Message& message);

    std::string loggedOnUserName;
    std::string supporterName;
    std::string supporterEmail;
    std::string supporterTelefon;
    std::string companyEmail;
    std::string companyName;
    // Colour names, "#393a42".
    std::string clientRozavColor;
    std::string clientRozavTextColor;
    SplashScreenUrlValue guestEndSplashScreenUrl;
    ChatRecord chatRecord;
    ChatRecord historyRecord;
    uint32_t elapsedSeconds = 0;
    bool hasSupporter = false;
    bool hasCompany = false;
    ReasonOfInquiryCreation reasonOfCreation = Unknown_Reason;
    DateTime creationTime;
    DateTime lastAssignedSessionEndTime;
};

} // namespace application::dm
