#include "presentation/UI/CloseClientHelper.h"

#include "presentation/UI/RequestSingleSessionClose.h"
#include "threading/MainThreadCheck.h"

#include "domainmodel/DO_Binder.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/User.h"
#include "events/AppEventName.h"
#include "service/DO_Repository.h"

namespace {

constexpr uint32_t cCloseHelperHistory = 20;

} // namespace

CloseClientHelper::CloseClientHelper(QWidget* parent, application::service::DO_Repository& objects,
    ::service::ServiceRepository&, application::EventBus& eventBus, SmartPtr<application::dm::LoggedOnUser> const& user,
    SmartPtr<application::dm::InquiryRdModelProjection> const& projection)
    : application::DM_AccessTools(&objects)
    , application::EventBusEndpoint(eventBus, cCloseHelperHistory)
    , mUser(user)
    , mProjection(projection)
    , mParent(parent)
{
}

CloseClientHelper::~CloseClientHelper()
{
    disconnect_all();
    mAlive.reset();
    mUser = nullptr;
    mProjection = nullptr;
}

bool CloseClientHelper::isInRemoteAccess() const
{
    HX_CHECK_MAIN_THREAD("CloseClientHelper::isInRemoteAccess");
    return mProjection && mProjection->isWithActiveRemoteAccess();
}

bool CloseClientHelper::hasActiveFileTransfers() const
{
    HX_CHECK_MAIN_THREAD("CloseClientHelper::hasActiveFileTransfers");
    SmartPtr<application::dm::LocalComputer> const computer = objects()->instance<application::dm::LocalComputer>();
    return computer && computer->hasActiveFileTransfers();
}

bool CloseClientHelper::isOwnSupportCase() const
{
    HX_CHECK_MAIN_THREAD("CloseClientHelper::isOwnSupportCase");
    return mProjection && mProjection->isAssignedClient(mUser)
        && mProjection->reasonOfCreationIsA_SupportCaseByClient();
}

bool CloseClientHelper::startedForRemoteHost() const
{
    HX_CHECK_MAIN_THREAD("CloseClientHelper::startedForRemoteHost");
    return mProjection && mProjection->reasonOfCreation() == application::dm::SessionForRemoteHostAccess;
}

void CloseClientHelper::startClosing()
{
    HX_CHECK_MAIN_THREAD("CloseClientHelper::startClosing");
    if (!mProjection)
        return;
    if (isInRemoteAccess()) {
        bool const transfers = hasActiveFileTransfers();
        bool const own = isOwnSupportCase();
        bool const forRemoteHost = startedForRemoteHost();
        if (transfers && own && forRemoteHost)
            createAndShowAskForSessionLeaveToCloseModuleOfOwnSupportCase_wActiveFileTransfers();
        else if (transfers && own)
            createAndShowAskForSessionLeaveToSummaryOfOwnSupportCase_wActiveFileTransfers();
        else if (transfers && forRemoteHost)
            createAndShowAskForSessionLeaveToCloseModule_wActiveFileTransfers();
        else if (transfers)
            createAndShowAskForSessionLeaveToSummary_wActiveFileTransfers();
        else if (own && forRemoteHost)
            createAndShowAskForSessionLeaveToCloseModuleOfOwnSupportCase();
        else if (own)
            createAndShowAskForSessionLeaveToSummayOfOwnSupportCase();
        else if (forRemoteHost)
            createAndShowAskForSessionLeaveToCloseModule();
        else
            createAndShowAskForSessionLeaveToSummary();
        return;
    }
    if (!mProjection->isFinished() && mProjection->isAssignedClient(mUser)) {
        createAndShowAskForInquiryCloseByClient();
        return;
    }
    destroyInquiry(mProjection->identity());
    postCloseView();
}

std::function<void()> CloseClientHelper::accepted()
{
    std::weak_ptr<CloseClientHelper*> const alive = mAlive;
    return [alive] {
        if (std::shared_ptr<CloseClientHelper*> const self = alive.lock())
            (*self)->onRequestBoxAccepted();
    };
}

void CloseClientHelper::createAndShowAskForSessionLeaveToCloseModuleOfOwnSupportCase_wActiveFileTransfers()
{
    HX_CHECK_MAIN_THREAD(
        "CloseClientHelper::createAndShowAskForSessionLeaveToCloseModuleOfOwnSupportCase_wActiveFileTransfers");
    RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers(
        mParent, accepted());
}

void CloseClientHelper::createAndShowAskForSessionLeaveToSummaryOfOwnSupportCase_wActiveFileTransfers()
{
    HX_CHECK_MAIN_THREAD(
        "CloseClientHelper::createAndShowAskForSessionLeaveToSummaryOfOwnSupportCase_wActiveFileTransfers");
    RequestSingleSessionClose::createAndShowForSessionLeaveToSummaryOfSupportCaseWActiveFileTransfers(
        mParent, accepted());
}

void CloseClientHelper::createAndShowAskForSessionLeaveToCloseModule_wActiveFileTransfers()
{
    HX_CHECK_MAIN_THREAD("CloseClientHelper::createAndShowAskForSessionLeaveToCloseModule_wActiveFileTransfers");
    RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModule_wActiveFileTransfers(mParent, accepted());
}

void CloseClientHelper::createAndShowAskForSessionLeaveToSummary_wActiveFileTransfers()
{
    HX_CHECK_MAIN_THREAD("CloseClientHelper::createAndShowAskForSessionLeaveToSummary_wActiveFileTransfers");
    RequestSingleSessionClose::createAndShowForSessionLeaveToSummary_wActiveFileTransfers(mParent, accepted());
}

void CloseClientHelper::createAndShowAskForSessionLeaveToCloseModuleOfOwnSupportCase()
{
    HX_CHECK_MAIN_THREAD("CloseClientHelper::createAndShowAskForSessionLeaveToCloseModuleOfOwnSupportCase");
    RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModuleOfSupportCase(mParent, accepted());
}

void CloseClientHelper::createAndShowAskForSessionLeaveToSummayOfOwnSupportCase()
{
    HX_CHECK_MAIN_THREAD("CloseClientHelper::createAndShowAskForSessionLeaveToSummayOfOwnSupportCase");
    RequestSingleSessionClose::createAndShowForSessionLeaveToSummaryOfSupportCase(mParent, accepted());
}

void CloseClientHelper::createAndShowAskForSessionLeaveToCloseModule()
{
    HX_CHECK_MAIN_THREAD("CloseClientHelper::createAndShowAskForSessionLeaveToCloseModule");
    RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModule(mParent, accepted());
}

void CloseClientHelper::createAndShowAskForSessionLeaveToSummary()
{
    HX_CHECK_MAIN_THREAD("CloseClientHelper::createAndShowAskForSessionLeaveToSummary");
    RequestSingleSessionClose::createAndShowForSessionLeaveToSummary(mParent, accepted());
}

void CloseClientHelper::createAndShowAskForInquiryCloseByClient()
{
    HX_CHECK_MAIN_THREAD("CloseClientHelper::createAndShowAskForInquiryCloseByClient");
    RequestSingleSessionClose::createAndShowForCloseInquiryByClient(mParent, accepted());
}

void CloseClientHelper::createAndShowAskForInquiryCloseBySupporter()
{
    HX_CHECK_MAIN_THREAD("CloseClientHelper::createAndShowAskForInquiryCloseBySupporter");
    RequestSingleSessionClose::createAndShowForCloseInquiryBySupporter(mParent, accepted());
}

void CloseClientHelper::onRequestBoxAccepted()
{
    HX_CHECK_MAIN_THREAD("CloseClientHelper::onRequestBoxAccepted");
    if (!mProjection)
        return;
    application::dm::InquiryIdentity const identity = mProjection->identity();
    bool const neverAssigned = mProjection->isNew();
    leaveInquiry(hx::NoError, identity);
    if (neverAssigned) {
        if (SmartPtr<application::dm::Inquiry> const inquiry = mProjection->inquiry())
            inquiry->close();
    }
    postCloseView();
}

void CloseClientHelper::destroyInquiry(application::dm::InquiryIdentity const& identity)
{
    HX_CHECK_MAIN_THREAD("CloseClientHelper::destroyInquiry");
    application::dm::CompanyAccountNameIdentity const company = mProjection->companyNameIdentity();
    std::weak_ptr<CloseClientHelper*> const alive = mAlive;
    auto leave = [alive, identity](hx::ErrorID error) {
        if (std::shared_ptr<CloseClientHelper*> const self = alive.lock())
            (*self)->leaveInquiry(error, identity);
    };
    objects()->findInquiriesFromCompanyAccountNameIdentity(
        company,
        [alive](SmartPtr<application::dm::DomainObject> const& found) {
            if (std::shared_ptr<CloseClientHelper*> const self = alive.lock())
                (*self)->finishInquiry(hx::smart_ptr::dynamic_pointer_cast<application::dm::Inquiries>(found));
        },
        application::dm::DO_Binder::bindLogError(
            company, "User::findInquiriesFromCompanyAccountNameIdentity->finishInquiry", leave));
}

void CloseClientHelper::finishInquiry(SmartPtr<application::dm::Inquiries> const& inquiries)
{
    HX_CHECK_MAIN_THREAD("CloseClientHelper::finishInquiry");
    if (!mProjection)
        return;
    application::dm::InquiryIdentity const identity = mProjection->identity();
    if (inquiries)
        inquiries->closeInquiry(identity, mUser);
    leaveInquiry(hx::NoError, identity);
}

void CloseClientHelper::leaveInquiry(hx::ErrorID, application::dm::InquiryIdentity const& identity)
{
    HX_CHECK_MAIN_THREAD("CloseClientHelper::leaveInquiry");
    if (!mUser)
        return;
    mUser->leaveInquiry(identity, {},
        application::dm::DO_Binder::bindLogError(
            application::dm::Identity(mUser->getIdentity()), "User::leaveInquiry", {}));
}

void CloseClientHelper::postCloseView()
{
    post2EventBus(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
}
