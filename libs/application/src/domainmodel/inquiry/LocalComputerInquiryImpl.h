// application::dm::LocalComputerInquiryImpl: the support request of this computer, a local
// singleton made for the local computer. Every second, and on every change of the local computer
// or of the computer's request list, it looks the listed requests up, erases from the list what
// the server reports missing or not yet given (nothing while disconnected: a failed look-up is no
// proof), picks this computer's own request and keeps a read model of it, and renews the member's
// attendance when the request's record of it is stale. A membership that follows the console
// beats one that follows a user; between equals the current request stays, else the first found.
//
// It names the read model of the own request, the user object that is the member of it, and the
// home of the controller of the session in which that member presents (from the local computer's
// applied session); the users follow it through its change notification. Until the local computer
// knows its record it names none of them, so every caller counts as a stranger to this computer's
// session.
//
// Lives on the domain model's thread; every entry checks it; the timer posts there. No lock.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"
#include "time/PeriodicTimer.h"

#include <deque>
#include <string>

namespace application::dm {

class ComputerInquiries;
class Inquiry;
class InquiryRdModelProjection;
class LocalComputer;
class User;

class LocalComputerInquiryImpl : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>,
                                 public hx::delegate::CallBack {
public:
    using Found = std::deque<SmartPtr<DomainObject>>;
    static constexpr uint32_t cCheckPeriodMs = 1000;

    static std::string type() { return "LocalComputerInquiry"; }
    std::string getType() const override { return type(); }
    ~LocalComputerInquiryImpl() override;
    void onCreationDone() override;
    void onShutdownBegin() override;
    // Renews a stale attendance first, then tells the observers.
    void notifyChange() override;

    // The read model of the current request; empty outside one.
    virtual SmartPtr<InquiryRdModelProjection> currentInquiry() const;
    bool hasCurrentInquiry() const { return bool(currentInquiry()); }
    // A current request that is neither finished nor erased.
    bool withinActiveInquiry() const;
    // The user object that is this computer's member of the current request; empty outside one.
    virtual SmartPtr<User> myselfWithinInquiry() const;
    // The home of the process controlling the session in which the member presents; empty when
    // there is none.
    virtual std::string sessionControllerHome() const;
    // The local computer it follows; starts following when creation is done.
    void set(SmartPtr<LocalComputer> const& localComputer);

    // The steps of one check, given what the look-up of `identities` found.
    void onComputerInquiriesFound(Found const& found, std::deque<Identity> const& identities);
    void removeOrphanedEntries(Found const& found, std::deque<Identity> const& identities);
    void selectOwnInquiry(Found const& found);
    SmartPtr<User> mySelfWithinInquiry(SmartPtr<Inquiry> const& inquiry) const;

private:
    void follow();
    void onComputerChanged();
    void onComputerInquiriesChanged();
    void onTimer();
    void checkInquiryMembership();
    void subscribeInquiry(SmartPtr<Inquiry> const& inquiry, SmartPtr<User> const& user);
    void tryRenewAttendance();
    bool isConnectedToServer() const;

    SmartPtr<LocalComputer> mLocalComputer;
    SmartPtr<ComputerInquiries> mComputerInquiries;
    SmartPtr<InquiryRdModelProjection> mCurrentInquiry;
    SmartPtr<User> mMyself;
    hx::time::PeriodicTimer mCheckTimer;
    bool mFollowing = false;
};

} // namespace application::dm
