// application::service::InquiryFactory: makes a support request for one request of the facade,
// with everything it points to: three chats (the case's, its history and the support notes), a
// description object named with the request's own UUID, the request itself ("Inquiry~<UUID>")
// with its number drawn from the company's list, and its entry in that list. It also removes a
// request with everything it points to, and re-creates an archived request from its snapshot.
//
// Counted; one factory serves one request. A creation holds the factory until it has reported
// once; the facade's destruction ends it without a report. Nothing made before a failing step is
// removed again: chats and description stay on the server, a request whose session did not start
// stays unlisted. A removal takes no reference: its joiner reports.
//
// The identities a removal follows are read from the request, which any holder writes: one that
// names another class than the removal expects fails with sl_WrongType and removes nothing.
//
// Bound to the facade's thread; every step runs there; no lock.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainEnums.h"
#include "domainmodel/Identity.h"
#include "service/DM_AccessTools.h"
#include "service/DO_Repository.h"

#include "ErrorID.h"

#include <functional>
#include <limits>
#include <string>

namespace application::dm {
class Chat;
class Inquiries;
class Inquiry;
class InquiryArchived;
class InquiryDescription;
class LoggedOnUser;
class RemoteAccessConfigurationValue;
class Supporter;
} // namespace application::dm

namespace application::service {

class InquiryFactory : public hx::smart_ptr::Obj, public hx::delegate::CallBack, public DM_AccessTools {
public:
    using OnInquiry = std::function<void(SmartPtr<dm::Inquiry> const&)>;
    static constexpr unsigned int cNoInquiryId = std::numeric_limits<unsigned int>::max();

    static SmartPtr<InquiryFactory> create(DO_Repository* facade);
    ~InquiryFactory() override;

    // A customer's request in the list of the company with that public number: reason 1, the
    // customer's texts, no assignee. An empty title gives the translated "Supportfall".
    void createByClient(dm::CompanyAccountNameIdentity const& company, SmartPtr<dm::LoggedOnUser> const& user,
        std::string const& clientCompanyName, std::string const& clientName, std::string const& clientPhone,
        std::string const& description, std::string const& title, DO_Repository::OnFound const& onCreated,
        OnError const& onError);
    // A supporter's request with a session started with that configuration, reason 4 (remote
    // access or presentation) or 5 (access to a remote host): listed and reported only once the
    // session exists.
    void createAndAddBySupporterWithSession(SmartPtr<dm::Supporter> const& supporter,
        SmartPtr<dm::RemoteAccessConfigurationValue> const& configuration, DO_Repository::OnFound const& onCreated,
        OnError const& onError);
    void createAndAddBySupporterForRH_Access(SmartPtr<dm::Supporter> const& supporter,
        SmartPtr<dm::RemoteAccessConfigurationValue> const& configuration, DO_Repository::OnFound const& onCreated,
        OnError const& onError);
    // A supporter's request in his company's list, reserved for and assigned to him: reason 2.
    void createAndAddBySupporterWoSession(
        SmartPtr<dm::Supporter> const& supporter, DO_Repository::OnFound const& onCreated, OnError const& onError);
    // The archived request again, under its old identity and number, with new chats and a new
    // description object; the snapshot is written back through its read model, then the request
    // is listed and reported. Record and list are not empty. An entry of another class under the
    // old identity fails with sl_WrongType before anything is made or written.
    void createAndAddFromInquiryArchive(SmartPtr<dm::InquiryArchived> const& archived,
        SmartPtr<dm::Inquiries> const& list, DO_Repository::OnFound const& onCreated, OnError const& onError);
    // The creation every entry ends in: the three chats and the description object together, then
    // the request; `continuation` gets the new request.
    void internalStartCreation(SmartPtr<dm::Inquiries> const& list, SmartPtr<dm::Supporter> const& supporter,
        dm::Identity const& identity, DO_Repository::OnFound const& onCreated, OnInquiry const& continuation,
        SmartPtr<InquiryFactory> const& self);
    // Erases the request's assignee, then removes its session (when it names one), its three
    // chats, itself and its description object together; one report once all answered: the first
    // error, else success. Either callback may be empty.
    void destroy(SmartPtr<dm::Inquiry> const& inquiry, DO_Repository::OnDone const& onDone, OnError const& onError);
    // Ends a creation without a report.
    void shutdown();

    // "Inquiry~" and a new UUID.
    static std::string createId();
    void createAndSetId();
    // "InquiryDescription~" and the request's name.
    dm::Identity createDescriptionIdentifier() const;

private:
    explicit InquiryFactory(DO_Repository* facade);

    // Takes the reference to itself and the caller's failure callback.
    void start(dm::ReasonOfInquiryCreation reason, OnError const& onError);
    void startBySupporter(dm::ReasonOfInquiryCreation reason, SmartPtr<dm::Supporter> const& supporter,
        DO_Repository::OnFound const& onCreated, OnError const& onError, OnInquiry const& continuation);
    void onListFound(SmartPtr<dm::DomainObject> const& list);
    void setChat(SmartPtr<dm::DomainObject> const& chat);
    void setHistory(SmartPtr<dm::DomainObject> const& chat);
    void setSupportNotes(SmartPtr<dm::DomainObject> const& chat);
    void setDescription(SmartPtr<dm::DomainObject> const& description);
    void onAllObjsFound();
    void onInquiryObject(SmartPtr<dm::DomainObject> const& inquiry);
    // The completion: creation time, client information and description text, the list's entry,
    // the report.
    void onInquiryCreated(SmartPtr<dm::Inquiry> const& inquiry);
    // Starts the new request's session; the completion follows once it exists.
    void onInquiryCreatedForWithRemoteAccess(SmartPtr<dm::Inquiry> const& inquiry);
    void onSessionStarted();
    // The old identity holds a request, or nothing: the re-creation goes on; anything else fails.
    void onRestoreTargetFound(SmartPtr<dm::DomainObject> const& found);
    void onRestoreTargetMissing(hx::ErrorID error);
    void restoreFromArchive();
    // The re-created request's read model is asked for; with it the snapshot is written back.
    void onInquiryRecreated(SmartPtr<dm::Inquiry> const& inquiry);
    void onInquiryReadModelRecreated(SmartPtr<dm::DomainObject> const& readModel);
    void onFailure(hx::ErrorID error);
    // Cuts every connection, lets go of what the request holds and of the self-reference.
    void end();

    dm::Identity mIdentity;
    unsigned int mInquiryId = cNoInquiryId;
    DO_Repository::OnFound mOnSuccess;
    OnError mOnFailure;
    SmartPtr<dm::Inquiries> mInquiries;
    SmartPtr<InquiryFactory> mSelf;
    SmartPtr<dm::Supporter> mSupporter;
    SmartPtr<dm::LoggedOnUser> mLoggedOnUser;
    SmartPtr<dm::Chat> mChat;
    SmartPtr<dm::Chat> mHistory;
    SmartPtr<dm::Chat> mSupportNotes;
    dm::CompanyAccountNameIdentity mCompanyNameIdentity;
    SmartPtr<dm::InquiryDescription> mDescription;
    SmartPtr<dm::RemoteAccessConfigurationValue> mRemoteAccessConfiguration;
    // The request whose session is being started.
    SmartPtr<dm::Inquiry> mInquiry;
    // The snapshot a re-creation writes back.
    SmartPtr<dm::InquiryArchived> mArchived;
    OnInquiry mOnInquiryCreated;
    dm::ReasonOfInquiryCreation mReason = dm::Unknown_Reason;
    std::string mClientCompanyName;
    std::string mClientName;
    std::string mClientPhone;
    std::string mDescriptionText;
    std::string mTitle;
    // A created object of another class than asked for.
    hx::ErrorID mError = hx::NoError;
};

} // namespace application::service
