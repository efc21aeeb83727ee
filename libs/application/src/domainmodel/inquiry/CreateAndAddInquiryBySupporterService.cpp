#include "domainmodel/inquiry/CreateAndAddInquiryBySupporterService.h"

#include "domainmodel/DO_Binder.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/Supporter.h"

#include "FullLog.h"
#include "delegate/Signal.h"
#include "presentation/LogText.h"
#include "threading/ThreadObj.h"

namespace application::dm {

using SupporterCreation = CreateAndAddInquiryBySupporterService;

SupporterCreation::~CreateAndAddInquiryBySupporterService()
{
    disconnect_all();
    mBound.stop();
}

void SupporterCreation::set(SmartPtr<InquiriesRdModelProjection> const& inquiries)
{
    mInquiriesModel = inquiries;
}

void SupporterCreation::set(SmartPtr<InquiryRdModelProjection> const& inquiry)
{
    mInquiryModel = inquiry;
}

void SupporterCreation::set(SmartPtr<Supporter> const& supporter)
{
    mSupporter = supporter;
}

void SupporterCreation::onShutdownBegin()
{
    end();
    DomainObjectTraits::onShutdownBegin();
}

void SupporterCreation::createAndAddInquiry(OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    create(Kind::Plain, nullptr, onSuccess, onFailure);
}

void SupporterCreation::createAndAddInquiryWithRemoteAccess(
    Configuration const& configuration, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    create(Kind::RemoteAccess, configuration, onSuccess, onFailure);
}

void SupporterCreation::createAndAddInquiryForRH_Access(
    Configuration const& configuration, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    create(Kind::RH_Access, configuration, onSuccess, onFailure);
}

void SupporterCreation::create(
    Kind kind, Configuration const& configuration, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    checkThread("CreateAndAddInquiryBySupporterService::create");
    mOnSuccess = onSuccess;
    mOnFailure = onFailure;
    if (kind != Kind::Plain)
        mConfiguration = configuration;
    // Also with remote access: without the read model the wait could never end.
    if (!mSupporter || !mInquiriesModel) {
        end();
        onFailure(hx::vorna_InvalidParameter);
        return;
    }
    hx::delegate::signal<void(SmartPtr<DomainObject> const&)> created;
    created.connect(this, &SupporterCreation::onInquiryCreated);
    DO_Shortcuts::OnFound const onCreated = [created](SmartPtr<DomainObject> const& inquiry) { created(inquiry); };
    switch (kind) {
    case Kind::Plain:
        repository()->createInquiryBySupporterWoSession(mSupporter, onCreated, mOnFailure);
        return;
    case Kind::RemoteAccess:
        repository()->createInquiryBySupporterWithSession(mSupporter, mConfiguration, onCreated, mOnFailure);
        return;
    case Kind::RH_Access:
        repository()->createInquiryBySupporterForRH_Access(mSupporter, mConfiguration, onCreated, mOnFailure);
        return;
    }
}

void SupporterCreation::onInquiryCreated(SmartPtr<DomainObject> const& inquiry)
{
    if (!inquiry || !hx::smart_ptr::dynamic_pointer_cast<Inquiry>(inquiry)) {
        HX_LOG(LogError) << "the new support request " << sl::textForLog(inquiry ? inquiry->getIdentity() : "")
                         << " is no support request: " << hx::sl_WrongType << std::endl;
        onFailure(hx::sl_WrongType);
        return;
    }
    mAwaited = InquiryIdentity(inquiry->getIdentity());
    mInquiriesModel->changeSignal().connect(this, &SupporterCreation::onInquiriesChange, ownerThread());
    waitForReadModel();
    mInquiriesModel->notifyChange();
}

void SupporterCreation::onInquiriesChange()
{
    if (mAwaited.empty() || !mInquiriesModel->has(mAwaited))
        return;
    SmartPtr<InquiryRdModelProjection> const model = mInquiriesModel->inquiryModelByIdentity(mAwaited);
    OnSuccess const onSuccess = mOnSuccess;
    end();
    if (onSuccess)
        onSuccess(model);
}

void SupporterCreation::createSessionForInquiry(
    Configuration const& configuration, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    checkThread("CreateAndAddInquiryBySupporterService::createSessionForInquiry");
    mOnSuccess = onSuccess;
    mOnFailure = onFailure;
    mConfiguration = configuration;
    SmartPtr<Inquiry> const inquiry = mInquiryModel ? mInquiryModel->inquiry() : nullptr;
    if (!mSupporter || !mInquiriesModel || !inquiry) {
        end();
        onFailure(hx::vorna_InvalidParameter);
        return;
    }
    hx::delegate::signal<void()> started;
    started.connect(this, &SupporterCreation::onSessionCreated);
    hx::delegate::signal<void(hx::ErrorID)> failed;
    failed.connect(this, &SupporterCreation::onFailure);
    inquiry->startSession(
        mConfiguration, mSupporter, [started] { started(); },
        DO_Binder::bindLogError(
            Identity(inquiry->getIdentity()), "startSession", [failed](hx::ErrorID error) { failed(error); }));
}

void SupporterCreation::onSessionCreated()
{
    mAwaited = mInquiryModel->identity();
    mInquiryModel->changeSignal().connect(this, &SupporterCreation::onInquiryChanged, ownerThread());
    waitForReadModel();
    mInquiryModel->notifyChange();
}

void SupporterCreation::onInquiryChanged()
{
    if (mAwaited.empty() || !mInquiryModel->hasAssignedSession())
        return;
    SmartPtr<DomainObject> const model = mInquiryModel;
    OnSuccess const onSuccess = mOnSuccess;
    end();
    if (onSuccess)
        onSuccess(model);
}

void SupporterCreation::onFailure(hx::ErrorID error)
{
    OnFailure const onFailure = mOnFailure;
    end();
    if (onFailure)
        onFailure(error);
}

SmartPtr<hx::threading::ThreadInfo> SupporterCreation::ownerThread() const
{
    hx::threading::ThreadObj* const home = getThreadObj();
    return home ? home->getInfo() : SmartPtr<hx::threading::ThreadInfo>();
}

void SupporterCreation::waitForReadModel()
{
    mBound.start(
        mBoundMs, [this] { onReadModelTimedOut(); }, "read model of a new support request");
}

void SupporterCreation::onReadModelTimedOut()
{
    HX_LOG(LogError) << "the read model did not show " << sl::textForLog(mAwaited) << " within " << mBoundMs
                     << " ms: " << hx::sl_TimeOut << std::endl;
    onFailure(hx::sl_TimeOut);
}

void SupporterCreation::end()
{
    mAwaited = InquiryIdentity();
    disconnect_all();
    mBound.stop();
}

} // namespace application::dm
