#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "process/Autostart.h"

#include "delegate/Task.h"
#include "threading/ThreadObj.h"

namespace application::dm {

KeepNotConfirmedInquiryAbstracts::~KeepNotConfirmedInquiryAbstracts()
{
    disconnect_all();
}

void KeepNotConfirmedInquiryAbstracts::onCreationDone()
{
    DomainObjectTraits::onCreationDone();
    // Entries left from an earlier run keep or make the once-start.
    if (hx::threading::ThreadObj* const thread = getThreadObj())
        thread->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask(
            [verify = hx::delegate::bind(this, &KeepNotConfirmedInquiryAbstracts::verifyAutostartConfiguration)] {
                verify();
            })));
}

void KeepNotConfirmedInquiryAbstracts::onShutdownBegin()
{
    disconnect_all();
    DomainObjectTraits::onShutdownBegin();
}

SmartPtr<Configuration> KeepNotConfirmedInquiryAbstracts::configuration() const
{
    return repository() ? repository()->instance<Configuration>() : nullptr;
}

UUID KeepNotConfirmedInquiryAbstracts::add(SmartPtr<InquiryAbstractValue> const& abstract)
{
    checkThread("KeepNotConfirmedInquiryAbstracts::add");
    UUID const uuid = configuration()->saveInquiryAbstract(abstract);
    forewardChanges();
    return uuid;
}

SmartPtr<InquiryAbstractValue> KeepNotConfirmedInquiryAbstracts::find(UUID const& uuid) const
{
    checkThread("KeepNotConfirmedInquiryAbstracts::find");
    return configuration()->loadInquiryAbstract(uuid);
}

std::deque<UUID> KeepNotConfirmedInquiryAbstracts::abtracts() const
{
    checkThread("KeepNotConfirmedInquiryAbstracts::abtracts");
    return configuration()->inquiryAbstracts();
}

void KeepNotConfirmedInquiryAbstracts::confirmAbstract(UUID const& uuid)
{
    checkThread("KeepNotConfirmedInquiryAbstracts::confirmAbstract");
    configuration()->removeInquiryAbstract(uuid);
    forewardChanges();
}

std::function<void()> KeepNotConfirmedInquiryAbstracts::confirmAbstractEvent(UUID const& uuid)
{
    hx::threading::ThreadObj* const home = getThreadObj();
    auto const confirm = hx::delegate::bind(this, &KeepNotConfirmedInquiryAbstracts::onConfirmAbstract,
        home ? home->getInfo() : SmartPtr<hx::threading::ThreadInfo>());
    return [confirm, uuid] { confirm(uuid); };
}

void KeepNotConfirmedInquiryAbstracts::onConfirmAbstract(UUID const& uuid)
{
    confirmAbstract(uuid);
}

bool KeepNotConfirmedInquiryAbstracts::abstractShouldBeShown(SmartPtr<InquiryAbstractValue> const& abstract)
{
    return !(abstract->reasonOfCreation == SessionForRemoteHostAccess && abstract->chatRecord.empty());
}

void KeepNotConfirmedInquiryAbstracts::verifyAutostartConfiguration()
{
    if (hasAbtracts())
        ::service::Autostart::enableOnce();
    else
        ::service::Autostart::disableOnce();
}

void KeepNotConfirmedInquiryAbstracts::forewardChanges()
{
    verifyAutostartConfiguration();
    notifyChange();
}

} // namespace application::dm
