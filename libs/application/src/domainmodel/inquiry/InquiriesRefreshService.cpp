/*
 * Listens to one supporter and, when his display name changes, passes him to each request he has
 * reserved. The last name seen filters out other changes, and a self reference keeps the service
 * alive between them.
 */
#include "domainmodel/inquiry/InquiriesRefreshService.h"

#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/Supporter.h"

#include "threading/ThreadObj.h"

#include <utility>

namespace application::dm {

InquiriesRefreshService::~InquiriesRefreshService()
{
    disconnect_all();
}

void InquiriesRefreshService::set(SmartPtr<InquiriesRdModelProjection> const& inquiries)
{
    mInquiriesModel = inquiries;
}

void InquiriesRefreshService::set(SmartPtr<Supporter> const& supporter)
{
    mSupporter = supporter;
}

void InquiriesRefreshService::set(OnSuccess const& onSuccess)
{
    mOnSuccess = onSuccess;
}

void InquiriesRefreshService::onCreationDone()
{
    checkThread("InquiriesRefreshService::onCreationDone");
    // Taken even if no supporter or read model was set; only onShutdownBegin() releases it.
    mSelf = this;
    if (mSupporter && mInquiriesModel) {
        hx::threading::ThreadObj* const home = getThreadObj();
        mSupporter->changeSignal().connect(this, &InquiriesRefreshService::onSupporterChanged,
            home ? home->getInfo() : SmartPtr<hx::threading::ThreadInfo>());
        // Triggers the first refresh with the current name instead of waiting for a later change.
        // This notifies the supporter's other listeners too.
        mSupporter->notifyChange();
    }
    DomainObjectTraits::onCreationDone();
}

void InquiriesRefreshService::onShutdownBegin()
{
    disconnect_all();
    DomainObjectTraits::onShutdownBegin();
    // Inert from now on: kept alive no longer. May end this service: nothing of it is touched after.
    SmartPtr<InquiriesRefreshService> const self = std::move(mSelf);
}

void InquiriesRefreshService::onSupporterChanged()
{
    std::string const name = mSupporter->displayName();
    if (name == mLastDisplayName)
        return;
    // Stored before the requests are rewritten, so a change raised by the rewriting ends at the
    // comparison above.
    mLastDisplayName = name;
    // The map is ordered by identity: the requests are rewritten in that order.
    for (auto const& [identity, model] : mInquiriesModel->inquiryModelsFromOfThisSupporter(mSupporter))
        if (SmartPtr<Inquiry> const inquiry = model ? model->inquiry() : nullptr)
            inquiry->updateAssignedSupporter(mSupporter);
    notifySuccessOnlyOnce();
}

void InquiriesRefreshService::notifySuccessOnlyOnce()
{
    OnSuccess const onSuccess = std::move(mOnSuccess);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly; later
    // refreshes then find nothing to call.
    mOnSuccess = nullptr;
    if (onSuccess)
        onSuccess(hx::NoError);
}

} // namespace application::dm
