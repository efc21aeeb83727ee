// application::service::InquiryRdModelProjectionFactory: makes the read model of one support
// request for one request of the facade. An open request's read model is bound to the request and
// to what the request names: its three chats, the supporter it is assigned to, its customer, its
// session and its description, all found together; it is cached under its name
// "InquiryRdModelProjection~<the request's object name>", and a later request for the same request
// object gets the cached one. An archived request's read model is made from its archived record
// alone, anew for every request, and reported from a posted task.
//
// Every identity it follows comes from the request, which any holder of it may write: each found
// object is converted with a check, and one of another class fails with sl_WrongType. A customer
// that is not found is no failure: the read model is made without one.
//
// Counted; one factory serves one request and holds itself from its create until it has reported
// once; the facade's end stops it without a report. States: finding the request (by identity
// only) -> gathering (all finds out at once, the joiner waiting for every answer, also after a
// failure) -> reported. Bound to the facade's thread; every step runs there; no lock.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/Identity.h"
#include "service/DM_AccessTools.h"
#include "service/DO_Repository.h"

#include "ErrorID.h"

namespace application::dm {
class Chat;
class Inquiry;
class InquiryArchived;
class InquiryDescription;
class LoggedOnUser;
class Session;
class Supporter;
} // namespace application::dm

namespace application::service {

class InquiryRdModelProjectionFactory : public hx::smart_ptr::Obj,
                                        public hx::delegate::CallBack,
                                        public DM_AccessTools {
public:
    static SmartPtr<InquiryRdModelProjectionFactory> create(DO_Repository* facade);
    ~InquiryRdModelProjectionFactory() override;

    // The request found on the server first, then as the next form.
    void create(dm::InquiryIdentity const& inquiry, DO_Repository::OnFound const& onCreated, OnError const& onError);
    // The active read model of a request at hand; the request is not empty.
    void create(SmartPtr<dm::Inquiry> const& inquiry, DO_Repository::OnFound const& onCreated, OnError const& onError);
    // A new archived read model, reported after the call has returned; never a failure. The record
    // is not empty.
    void create(
        SmartPtr<dm::InquiryArchived> const& archived, DO_Repository::OnFound const& onCreated, OnError const& onError);
    // Ends the request without a report.
    void shutdown();

    // "InquiryRdModelProjection~" and the object name of the request's identity.
    static std::string readModelName(dm::Identity const& inquiry);

private:
    explicit InquiryRdModelProjectionFactory(DO_Repository* facade);

    void start(DO_Repository::OnFound const& onCreated, OnError const& onError);
    void onInquiryFound(SmartPtr<dm::DomainObject> const& inquiry);
    // Issues every find the request needs, joined.
    void fillInquiry();
    void setChat(SmartPtr<dm::DomainObject> const& chat);
    void setHistory(SmartPtr<dm::DomainObject> const& chat);
    void setSupportNotes(SmartPtr<dm::DomainObject> const& chat);
    void setSupporter(SmartPtr<dm::DomainObject> const& supporter);
    void setClient(SmartPtr<dm::DomainObject> const& customer);
    void setSession(SmartPtr<dm::DomainObject> const& session);
    void setDescription(SmartPtr<dm::DomainObject> const& description);
    // Keeps `object` as a T in `field`; another class is remembered as sl_WrongType.
    template <class T> void keep(SmartPtr<T>& field, SmartPtr<dm::DomainObject> const& object);
    void onAllObjsFound();
    void reportArchived(SmartPtr<dm::DomainObject> const& readModel);
    void onFailure(hx::ErrorID error);
    // Cuts every connection, lets go of what the request holds and, in a task of its own, of the
    // self-reference: this may run inside one of the factory's own steps.
    void end();

    DO_Repository::OnFound mOnCreated;
    OnError mOnError;
    SmartPtr<InquiryRdModelProjectionFactory> mSelf;
    hx::ErrorID mError = hx::NoError;
    SmartPtr<dm::Chat> mChat;
    SmartPtr<dm::Chat> mHistory;
    SmartPtr<dm::Chat> mNotes;
    SmartPtr<dm::Inquiry> mInquiry;
    SmartPtr<dm::Supporter> mSupporter;
    SmartPtr<dm::LoggedOnUser> mCustomer;
    SmartPtr<dm::Session> mSession;
    SmartPtr<dm::InquiryDescription> mDescription;
};

} // namespace application::service
