// The abstract built from a read model: what the read model holds at once, the meter and the
// company as their look-ups answer.
#include "domainmodel/readmodel/InquiryAbstractValue.h"

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"

namespace application::dm {

void InquiryAbstractValue::setElapsedSeconds(SmartPtr<Taxameter> const& meter)
{
    checkThread("InquiryAbstractValue::setElapsedSeconds");
    if (meter)
        elapsedSeconds = meter->elapsedSeconds();
}

void InquiryAbstractValue::setCompanyProperties(SmartPtr<CompanyAccount> const& company)
{
    checkThread("InquiryAbstractValue::setCompanyProperties");
    if (!company)
        return;
    companyEmail = company->email();
    companyName = company->name();
    clientRozavColor = company->guestRozavColor();
    clientRozavTextColor = company->guestRozavTextColor();
    hasCompany = true;
}

void InquiryAbstractValue::createFrom(
    OnAbstract const& onDone, DO_Shortcuts* repository, SmartPtr<InquiryRdModelProjection> const& readModel)
{
    createFrom(onDone, repository, readModel, SessionSeen());
}

void InquiryAbstractValue::createFrom(OnAbstract const& onDone, DO_Shortcuts* repository,
    SmartPtr<InquiryRdModelProjection> const& readModel, SessionSeen const& seen)
{
    SmartPtr<InquiryAbstractValue> const abstract(new InquiryAbstractValue());
    SmartPtr<LocalComputer> const here = repository ? repository->instance<LocalComputer>() : nullptr;
    if (SmartPtr<LoggedOnUser> const user = here ? here->loggedOnUserPtr() : nullptr)
        abstract->loggedOnUserName = user->displayName();
    abstract->reasonOfCreation = readModel->reasonOfCreation();
    abstract->creationTime = readModel->creationTime();
    abstract->lastAssignedSessionEndTime = readModel->lastAssignedSessionEndTime();
    abstract->chatRecord = readModel->assignedChatRecords();
    abstract->historyRecord = readModel->assignedHistoryRecords();
    if (readModel->hasAssignedSupporter()) {
        if (SmartPtr<Supporter> const supporter = readModel->lastAssignedSupporter()) {
            abstract->supporterName = supporter->displayName();
            abstract->supporterEmail = supporter->email();
            abstract->supporterTelefon = supporter->phone();
            abstract->hasSupporter = true;
        }
    }
    // Whatever the look-ups answer, the abstract is handed over once.
    SmartPtr<SyncDO_Callbacks> const joiner(new SyncDO_Callbacks(
        [onDone, abstract] { onDone(abstract); }, [onDone, abstract](hx::ErrorID) { onDone(abstract); }));
    SmartPtr<SessionImpl> const session = readModel->hasAssignedSession()
        ? hx::smart_ptr::dynamic_pointer_cast<SessionImpl>(readModel->assignedSession())
        : SmartPtr<SessionImpl>();
    abstract->guestEndSplashScreenUrl = session ? session->endPage() : seen.endPage;
    if (seen.meter) {
        abstract->setElapsedSeconds(seen.meter);
    } else if (session) {
        auto const found = joiner->bindSuccess([abstract](SmartPtr<DomainObject> const& object) {
            abstract->setElapsedSeconds(hx::smart_ptr::dynamic_pointer_cast<Taxameter>(object));
        });
        auto const failed = joiner->bindError();
        repository->findDistributed(
            { Identity(session->taxameterIdentity()) }, [found, failed](DO_Shortcuts::ObjectList const& objects) {
                if (objects && !objects->empty())
                    found(objects->front());
                else
                    failed(hx::hx_DoesNotExists);
            });
    }
    auto const companyFound = joiner->bindSuccess([abstract](SmartPtr<DomainObject> const& object) {
        abstract->setCompanyProperties(hx::smart_ptr::dynamic_pointer_cast<CompanyAccount>(object));
    });
    auto const companyFailed = joiner->bindError();
    repository->findOnServer(
        readModel->companyNameIdentity(),
        [repository, companyFound, companyFailed](SmartPtr<DomainObject> const& object) {
            SmartPtr<CompanyAccountName> const name = hx::smart_ptr::dynamic_pointer_cast<CompanyAccountName>(object);
            if (name)
                repository->findOnServer(name->companyAccountIdentity(), companyFound, companyFailed);
            else
                companyFailed(hx::sl_WrongType);
        },
        companyFailed);
    joiner->triggerUpdate();
}

} // namespace application::dm
