// application::dm::KeepNotConfirmedInquiryAbstracts: the abstracts of ended support requests that
// the person has not confirmed yet, a local singleton. It keeps nothing itself: the settings group
// "supportCaseAbstracts" of the configuration is the list (a random UUID per abstract), so the list
// outlives the run. While an abstract waits, the program starts once at the next login; the rule
// is applied after every change and once after creation.
//
// Lives on the domain model's thread (checked in debug builds); the callable of
// confirmAbstractEvent may be called from any thread.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/UUID.h"

#include <deque>
#include <functional>
#include <string>

namespace application::dm {

class Configuration;
class InquiryAbstractValue;

class KeepNotConfirmedInquiryAbstracts : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>,
                                         public hx::delegate::CallBack {
public:
    static std::string type() { return "KeepNotConfirmedInquiryAbstracts"; }
    std::string getType() const override { return type(); }

    ~KeepNotConfirmedInquiryAbstracts() override;
    void onCreationDone() override;
    void onShutdownBegin() override;

    // Stores the abstract; its handle.
    UUID add(SmartPtr<InquiryAbstractValue> const& abstract);
    // The abstract kept under the handle; one at its defaults for a handle not kept.
    SmartPtr<InquiryAbstractValue> find(UUID const& uuid) const;
    // The handles, in the configuration's order.
    std::deque<UUID> abtracts() const;
    bool hasAbtracts() const { return !abtracts().empty(); }
    // Removes the abstract; a handle not kept removes nothing.
    void confirmAbstract(UUID const& uuid);
    // A confirm action for a view: confirms on this object's thread, whichever thread calls it.
    std::function<void()> confirmAbstractEvent(UUID const& uuid);

    // False only for a session to a remote host without any chat posting.
    static bool abstractShouldBeShown(SmartPtr<InquiryAbstractValue> const& abstract);

    // The once-start at login while an abstract waits, none otherwise.
    void verifyAutostartConfiguration();
    void forewardChanges();

private:
    SmartPtr<Configuration> configuration() const;
    void onConfirmAbstract(UUID const& uuid);
};

} // namespace application::dm
