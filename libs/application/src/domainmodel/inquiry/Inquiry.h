// application::dm::Inquiry: a support request kept as a server object under "Inquiry~<name>",
// shared through the store by everyone who takes part in it.
//
// Keys (persistent unless said): "ExplicitState" [0|1|2] (absent: open), "lastmodified" (the
// server time of the last change of meaning), the owners "cAssignedTo" (expiring),
// "cLastAssignedTo", "cReservedBy", "cFormerSupporter" (written once), "cClientInformation",
// "DescriptionTitle", "Description" (the description object's identity), "CompanyNameIdentity",
// "AssignedRemoteAccess" (expiring: the session's address), "cIODevicesPolicy" and
// "cShowingUserEndPolicy" (decimal texts; 17 and 0 when absent or not a number),
// "cEndTimeOfLastAssignedSession", "AssignedChat", "AssignedHistory", "SupportNotes",
// "CreationTime", "InquiryId", "ReasonOfCreation", "cPswd", and per client
// "ClientInInquiryDescription~<uuid>" with the presence "UserIdentity~<uuid>" (expiring).
//
// Every write goes through the server object; a write that changes something rebuilds the client
// list and the four owner caches before it returns, so a rule that writes one key and then reads
// an owner sees what it wrote. Any holder writes the keys: a client, owner or client-information
// value that does not read counts as absent and is logged once, never written back.
//
// The requests it makes of its facade (the clients' computer lists, its session) go through the
// repository that made it; without one they fail with sl_WrongState. Callbacks the request calls
// itself are posted to its thread; those it hands on are called as the facade reports.
//
// Lives on the domain model's thread; no lock.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/DateTime.h"
#include "domainmodel/DomainEnums.h"
#include "domainmodel/Identity.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/inquiry/ClientInInquiryDescription.h"

#include "ErrorID.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class Chat;
class ComputerInquiries;
class InquiryDescription;
class OwnerOfInquiryDescription;
class RemoteAccessConfigurationValue;
class Session;
class Supporter;
class User;
class UserIdentity;

enum ExplicitInquiryState : int32_t {
    ExplicitOpen = 0,
    ExplicitClosed = 1,
    ExplicitErased = 2,
};

class Inquiry : public ServerDO {
public:
    // The customer's details as the request keeps them under "cClientInformation".
    class InquiryClientInformation : public hx::smart_ptr::Obj {
    public:
        static SmartPtr<InquiryClientInformation> create(std::string const& companyName, std::string const& name,
            std::string const& phone, std::string const& clientId);
        static SmartPtr<InquiryClientInformation> createEmpty() { return create({}, {}, {}, {}); }
        // Empty when `json` does not read.
        static SmartPtr<InquiryClientInformation> fromStoredText(std::string const& json);

        static std::string getType() { return "InquiryClientInformation"; }
        static std::string getVersion() { return "1.0"; }

        std::string const& companyName() const { return mCompanyName; }
        std::string const& name() const { return mName; }
        std::string const& phone() const { return mPhone; }
        std::string const& clientId() const { return mClientId; }

        // A complex value: the version text, then the four texts.
        void serialize(sl::Message& message) const;
        // Throws as the message does when the form does not read.
        void deserialize(sl::Message& message);

    private:
        std::string mCompanyName;
        std::string mName;
        std::string mPhone;
        std::string mClientId;
    };

    using OnSuccess = std::function<void()>;
    using OnFailure = std::function<void(hx::ErrorID)>;

    Inquiry() = default;
    ~Inquiry() override;

    static std::string type() { return "Inquiry"; }
    std::string getType() const override { return type(); }

    void onShutdownBegin() override;
    // Rebuilds the client list and the owner caches, then tells the observers (posted).
    void notifyChange() override;

    // State.
    bool isOpen() const;
    bool isErased() const;
    ExplicitInquiryState explicitState() const;
    // Nothing unless open; else ends assignment and reservation, stores [1] and stamps.
    void close();
    // Stores [0] whatever the state, and stamps.
    void reOpen();
    // Nothing when erased; else stores [2] and stamps.
    void erase();
    // Never owned: no very first owner.
    bool isNew() const { return !mVeryFirst; }
    // Neither reserved nor assigned.
    bool isUnclaimed() const { return !mReserver && !mAssigned; }
    bool isInSync() const { return syncState() == (DataReceived | Subscribed); }
    bool isAliveOnServer() const { return (syncState() & DataReceived) != 0; }

    // Description values. Each writer stamps after a change; an equal value writes nothing.
    SmartPtr<InquiryClientInformation> clientInformation() const;
    // Nothing for an empty one.
    void clientInformation(SmartPtr<InquiryClientInformation> const& information);
    void set(SmartPtr<InquiryClientInformation> const& information) { clientInformation(information); }
    std::string descriptionClientCompanyName() const;
    std::string descriptionClientName() const;
    std::string descriptionClientPhone() const;
    std::string descriptionClientId() const;
    std::string descriptionTitle() const { return get("DescriptionTitle"); }
    void descriptionTitle(std::string const& title);
    void set(std::string const& title) { descriptionTitle(title); }
    std::string descriptionIdentity() const { return get("Description"); }
    // Nothing for an empty description.
    void set(SmartPtr<InquiryDescription> const& description);
    // Stores the client information, gives the description object the text (published when it
    // changed) and refers the request to it.
    void setDescriptionValues(SmartPtr<InquiryDescription> const& description, std::string const& text,
        SmartPtr<InquiryClientInformation> const& information);
    CompanyAccountNameIdentity companyNameIdentity() const;
    void set(CompanyAccountNameIdentity const& company);

    // Identities and numbers. The chat writers store unconditionally (nothing for an empty chat).
    void chatIdentity(SmartPtr<Chat> const& chat);
    void historyIdentity(SmartPtr<Chat> const& history);
    void notesIdentity(SmartPtr<Chat> const& notes);
    void set(SmartPtr<Chat> const& notes) { notesIdentity(notes); }
    std::string chatIdentity() const { return readIdentity("AssignedChat"); }
    std::string historyIdentity() const { return readIdentity("AssignedHistory"); }
    std::string notesIdentity() const { return readIdentity("SupportNotes"); }
    unsigned int id() const;
    void set(unsigned int inquiryId);
    ReasonOfInquiryCreation reasonOfCreation() const;
    void changeReasonOfCreation(ReasonOfInquiryCreation reason);
    void set(ReasonOfInquiryCreation reason) { changeReasonOfCreation(reason); }
    static bool reasonOfCreationIsAnSupportCase(ReasonOfInquiryCreation reason);
    static bool reasonOfCreationIsA_SupportCaseByClient(ReasonOfInquiryCreation reason);
    static bool reasonOfCreationIsA_Session(ReasonOfInquiryCreation reason);
    bool reasonOfCreationIsAnSupportCase() const { return reasonOfCreationIsAnSupportCase(reasonOfCreation()); }
    bool reasonOfCreationIsA_SupportCaseByClient() const
    {
        return reasonOfCreationIsA_SupportCaseByClient(reasonOfCreation());
    }
    bool reasonOfCreationIsA_Session() const { return reasonOfCreationIsA_Session(reasonOfCreation()); }

    // Times, password and policies; these writers do not stamp.
    void creationTime(DateTime const& time);
    DateTime creationTime() const;
    void lastAssignedSessionTime(DateTime const& time);
    // The current server time when no session ended yet.
    DateTime lastAssignedSessionTime() const;
    DateTime lastModified() const;
    void password(std::string const& text) { setPersistantKey("cPswd", text); }
    std::string password() const { return get("cPswd"); }
    void setComputerIoDevicePolicyOfShowingUser(int32_t policy);
    void setSessionEndPolicyOfShowingUser(int32_t policy);
    int32_t computerIoDevicePolicyOfShowingUser() const;
    int32_t sessionEndPolicyOfShowingUser() const;

    // The persistent pairs without the four identities of chats and description.
    Values getPersistantValuesExceptIdentities() const;

    // Owners. Each change ends with the stamp unless it does nothing.
    SmartPtr<OwnerOfInquiryDescription> const& assignedSupporter() const { return mAssigned; }
    SmartPtr<OwnerOfInquiryDescription> const& lastAssignedSupporter() const { return mLastAssigned; }
    SmartPtr<OwnerOfInquiryDescription> const& reserver() const { return mReserver; }
    SmartPtr<OwnerOfInquiryDescription> const& veryFirstSupporter() const { return mVeryFirst; }
    bool isAssigned() const { return bool(mAssigned); }
    bool hasLastAssignedSupporter() const { return bool(mLastAssigned); }
    bool isReserved() const { return bool(mReserver); }
    bool wasOrIsAssigned() const { return bool(mVeryFirst); }
    bool isAssignedTo(SmartPtr<Supporter> const& supporter) const;
    bool isReservedFor(SmartPtr<Supporter> const& supporter) const;
    bool isReservedFor(UserIdentity const& identity) const;
    bool isReservedFor(std::string const& accountName) const;
    // Reserved by the one assigned last, who is assigned no more.
    bool lostAssignedSupporter() const;
    // Reserves the request for the supporter and assigns it to him; nothing for an empty
    // supporter or the one already assigned (by account name against his address).
    void overtakeInquiryBySupporter(SmartPtr<Supporter> const& supporter);
    // Rewrites reservation, assignment and last assignment from the supporter's description.
    void updateAssignedSupporter(SmartPtr<Supporter> const& supporter);
    // Nothing when that owner reserves already; else ends the assignment first.
    void reserveForSupporter(SmartPtr<Supporter> const& supporter);
    void reserveForSupporter(SmartPtr<OwnerOfInquiryDescription> const& owner);
    void reserveForSupporter(
        std::string const& displayName, std::string const& accountName, CompanyAccountIdentity const& companyAccount);
    // Erases "cAssignedTo" and "cLastAssignedTo"; the reservation stays. Always stamps.
    void unassignSupporter();
    // unassignSupporter, then erases "cReservedBy". Always stamps.
    void unreserveSupporter();
    // Records the very first owner once.
    void trySetVeryFirstSupporter(SmartPtr<OwnerOfInquiryDescription> const& owner);
    void updateSupporterCache();

    // Clients.
    void updateClientCache();
    void updateCache();
    // A copy of the whole list, in key order.
    ClientInInquiryDescriptions getClients() const { return mClients; }
    ClientInInquiryDescriptions clientsWithinInquiry() const;
    bool isClientOfInquiry(SmartPtr<User> const& user) const;
    bool isClientOfInquiry(UserIdentity const& identity) const;
    SmartPtr<ClientInInquiryDescription> findDescription(SmartPtr<User> const& user) const;
    SmartPtr<ClientInInquiryDescription> findDescription(UserIdentity const& identity) const;
    SmartPtr<ClientInInquiryDescription> find(SmartPtr<User> const& user) const { return findDescription(user); }
    SmartPtr<ClientInInquiryDescription> find(UserIdentity const& identity) const { return findDescription(identity); }
    // The client's presence key is there.
    bool isAvailable(SmartPtr<ClientInInquiryDescription> const& client) const;
    // The client who joined first, when available; empty otherwise.
    UserIdentity assignedClient() const;

    // Attendance. A user who is no client gets hx_DoesNotExists (posted) and nothing is written.
    // The user joins as a client for the first time, in his existing record when he has one.
    void attendVeryFirstTime(SmartPtr<User> const& user, OnSuccess const& onSuccess, OnFailure const& onFailure);
    // A known client joins again; his first join time stays.
    void renewAttendance(SmartPtr<User> const& user, OnSuccess const& onSuccess, OnFailure const& onFailure);
    void pauseAttendance(
        SmartPtr<User> const& user, LeaveInquiryReason reason, OnSuccess const& onSuccess, OnFailure const& onFailure);
    void leaveByClientItself(SmartPtr<User> const& user, OnSuccess const& onSuccess, OnFailure const& onFailure);
    void kickedBySupporter(
        SmartPtr<ClientInInquiryDescription> const& client, OnSuccess const& onSuccess, OnFailure const& onFailure);
    // Searched by the user's identity.
    void hasToLeaveBecauseOfConsole(SmartPtr<User> const& user, OnSuccess const& onSuccess, OnFailure const& onFailure);
    // Writes the record and the presence (stamped); a client's computer list gets the request.
    void attend(
        SmartPtr<ClientInInquiryDescription> const& client, OnSuccess const& onSuccess, OnFailure const& onFailure);
    // Writes the record (not stamped); a client's computer list loses the request.
    void leave(
        SmartPtr<ClientInInquiryDescription> const& client, OnSuccess const& onSuccess, OnFailure const& onFailure);
    void updateUserDescription(SmartPtr<ClientInInquiryDescription> const& client);
    // The presence when the identity is not empty, else its erasure; stamps.
    void updateUserIdentity(SmartPtr<ClientInInquiryDescription> const& client);
    void eraseUserIdentity(SmartPtr<ClientInInquiryDescription> const& client);

    // Session.
    // The value under "AssignedRemoteAccess", the address of its session; empty when unset.
    std::string assignedSession() const { return get("AssignedRemoteAccess"); }
    // Has the facade create the session; once it exists it is assigned and success is posted. A
    // created object that is no session fails with sl_WrongType.
    void startSession(SmartPtr<RemoteAccessConfigurationValue> const& configuration,
        SmartPtr<Supporter> const& supporter, OnSuccess const& onSuccess, OnFailure const& onFailure);
    // Nothing when it is assigned already; else its address (expiring), stamped.
    void assignSession(SmartPtr<Session> const& session);
    // Closes the assigned session through its remote "close" and answers once it has answered;
    // the session's close chain erases it from this request. When the session cannot be found,
    // the identity read at the call is erased at once. Failures of the call pass through.
    void finishSession(OnSuccess const& onSuccess, OnFailure const& onFailure);
    // Forgets the session when it is the assigned one, erases a request made only for a session,
    // and has the facade destroy the session; its failure is logged and passed on.
    void eraseSession(
        hx::ErrorID error, SessionIdentity const& session, OnSuccess const& onSuccess, OnFailure const& onFailure);

protected:
    // A text that does not read is logged once; an empty one is a cleared value.
    void onValueDoesNotRead(std::string const& key) const override;

private:
    void writeLastModified();
    DateTime serverTime() const;
    std::string readIdentity(char const* key) const { return get(key); }
    // Writes only a changed value, then stamps.
    void setChangedAndStamp(char const* key, std::string const& value);
    void setIdentityOf(char const* key, SmartPtr<DomainObject> const& object);
    // The owner under the key, empty when absent or unreadable (logged once).
    SmartPtr<OwnerOfInquiryDescription> readOwner(char const* key) const;
    // One line per key and text that does not read.
    void logUnreadOnce(std::string const& key, std::string const& text) const;
    void writeOwner(char const* key, SmartPtr<OwnerOfInquiryDescription> const& owner, bool expiring);
    // 100522 to the failure callback, posted.
    static void notifyNotAClient(OnFailure const& onFailure);
    // The user's client record; none gives 100522 as notifyNotAClient.
    SmartPtr<ClientInInquiryDescription> clientOrNotify(SmartPtr<User> const& user, OnFailure const& onFailure) const;
    // The facade that made the request; empty in a request made by hand.
    DO_Shortcuts* facade() const { return repository(); }
    SmartPtr<hx::threading::ThreadInfo> ownThreadInfo() const;
    using ComputerListStep = void (Inquiry::*)(SmartPtr<DomainObject> const&, OnSuccess const&, OnFailure const&);
    // Finds the computer's list of the client and runs `step` on it on the request's own thread.
    void withComputerInquiries(SmartPtr<ClientInInquiryDescription> const& client, ComputerListStep step,
        OnSuccess const& onSuccess, OnFailure const& onFailure);
    void addThisToComputerInquiries(
        SmartPtr<DomainObject> const& list, OnSuccess const& onSuccess, OnFailure const& onFailure);
    void removeThisFromComputerInquiries(
        SmartPtr<DomainObject> const& list, OnSuccess const& onSuccess, OnFailure const& onFailure);
    void onSessionCreated(
        SmartPtr<DomainObject> const& created, OnSuccess const& onSuccess, OnFailure const& onFailure);
    void onSessionFoundForClosing(
        SmartPtr<DomainObject> const& found, OnSuccess const& onSuccess, OnFailure const& onFailure);
    void onSessionNotFoundForClosing(
        hx::ErrorID error, SessionIdentity const& session, OnSuccess const& onSuccess, OnFailure const& onFailure);

    ClientInInquiryDescriptions mClients;
    SmartPtr<OwnerOfInquiryDescription> mAssigned;
    SmartPtr<OwnerOfInquiryDescription> mLastAssigned;
    SmartPtr<OwnerOfInquiryDescription> mVeryFirst;
    SmartPtr<OwnerOfInquiryDescription> mReserver;
    mutable std::set<std::string> mUnreadLogged;
};

} // namespace application::dm
