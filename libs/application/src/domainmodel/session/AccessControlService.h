// application::dm::AccessControlService: who may become the presenter of one session, and asking
// the person where consent is needed. The owner's copy of a session makes one, named
// "AccessControlService~<session ID>", and asks it before every presenter change.
//
// One record per client of the session's support request (by the uuid of his description), the
// identities granted by an answer, the console or "grantAccess", and a switch that grants everybody.
// A request decides in this order, the first step that applies answering:
//   1 the session's own supporter                -> granted, not asked
//   2 a record with a valid grant                 -> granted, not asked
//   3 granted before joining (or everybody)       -> the record granted; granted, not asked
//   4 the record wants a question (or no record)  -> the user is looked up and asked
//   5 otherwise                                   -> the record granted; granted, not asked
// A logged-on user or a supporter is asked through his "askForAllowRemoteSupport"; the console user
// is granted without a question; any other user (or none found) fails with hx_WrongName. Errors of
// the look-up and the question reach the failure callback unchanged, and grant nothing.
//
// A client who became unavailable keeps his grant for one hour, counted on the monotonic clock from
// the moment he became unavailable; an available client's grant does not expire.
//
// Lives on the domain model's thread; not locked.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/UUID.h"
#include "domainmodel/user/User.h"

#include "ErrorID.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace application::dm {

class Inquiry;
class LastingUserDescription;
class Supporter;

class AccessControlService : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>,
                             public hx::delegate::CallBack {
public:
    using Description = SmartPtr<LastingUserDescription>;
    using Clock = std::chrono::steady_clock;
    // True when the person was asked and agreed, false when granted without a question.
    using OnResult = std::function<void(bool)>;
    using OnError = std::function<void(hx::ErrorID)>;

    struct UserAccess {
        Description mClientDescription;
        bool mAccessGranted = false;
        bool mNeedAskUser = false;
        bool mTimeLimited = false;
        Clock::time_point mTimeLimitStart {};
    };
    // One client of the support request as the records follow it.
    struct Client {
        Description description;
        bool withinInquiry = false;
        bool available = false;
    };

    static constexpr uint32_t cGrantValidityMs = 3600000;

    // Every client the request records, the one who joined first first (of equal times the later
    // in the request's order, as the request picks its oldest), each within or not and available
    // or not as the request says.
    static std::vector<Client> clientsOf(Inquiry const& inquiry);

    static std::string type() { return "AccessControlService"; }
    std::string getType() const override { return type(); }
    using DomainObjectTraits::getVersion;
    std::string getVersion() const override { return "1.0"; }

    ~AccessControlService() override;

    void set(SmartPtr<Supporter> const& supporter);
    void set(SmartPtr<Inquiry> const& inquiry);
    // Reads "AskForSupportPermissionByGuest" of this computer's settings (true without them).
    void onCreationDone() override;
    void onShutdownBegin() override;

    // The support request's clients, all of them, also those who left: records of clients who left
    // go, new clients get one (not granted; a question as the setting says); an unavailable
    // client's grant starts to run out. Nothing before creation is done or after shutdown began.
    void updateClients(std::vector<Client> const& clients);

    // At most one callback, once, maybe later (the question). An empty one is not called.
    void requestAccessGranting(Description const& description, OnResult const& onResult, OnError const& onError);
    void grantAccess(UserIdentity const& identity);
    void grantAccess(Description const& description);
    void grantAccessToEverybody() { mGrantToEverybody = true; }
    void revokeAccessOf(UserIdentity const& identity);

    bool isMyself(Description const& description) const;
    bool hasAccessGranted(Description const& description) const;
    bool hasAccessGranted(UserIdentity const& identity) const;
    bool wasUserGrantedBeforeJoinSession(Description const& description) const;
    bool needAskUserForSupportPermission(Description const& description) const;
    bool needAskUserForSupportPermission(UserIdentity const& identity) const;
    // The first client within the request with that identity; empty when none.
    Description findDescriptionOf(UserIdentity const& identity) const;
    // A default record when there is none.
    UserAccess findUserAccessOf(UserIdentity const& identity) const;

protected:
    virtual Clock::time_point now() const { return Clock::now(); }

private:
    // One question's answer on its way back.
    class PendingAnswer : public hx::delegate::CallBack, public hx::smart_ptr::Obj {
    public:
        PendingAnswer(AccessControlService* service, UserIdentity identity, OnResult onResult);
        ~PendingAnswer() override;
        void answered();

    private:
        AccessControlService* mService;
        UserIdentity mIdentity;
        OnResult mOnResult;
    };

    void askUserForPermission(SmartPtr<User> const& user, OnResult const& onResult, OnError const& onError);
    void onUserFound(SmartPtr<DomainObject> const& user, OnResult const& onResult, OnError const& onError);
    void onLoggedOnUserAccessAnswer(UserIdentity const& identity, OnResult const& onResult);
    UserAccess* recordOf(Description const& description);
    UserAccess const* recordOf(Description const& description) const;

    SmartPtr<Inquiry> mInquiry;
    std::map<UUID, UserAccess> mUserAccesses;
    std::set<UserIdentity> mGrantedUsers;
    bool mGrantToEverybody = false;
    SmartPtr<Supporter> mSupporter;
    bool mAskForSupportPermission = true;
    std::vector<Client> mClients;
    std::set<SmartPtr<PendingAnswer>> mPendingAnswers;
};

} // namespace application::dm
