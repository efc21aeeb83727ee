#include "presentation/UI/InSessionObjects.h"

#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/computer/CurrentResource.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/User.h"
#include "service/DO_Repository.h"

InSessionObjects::InSessionObjects(std::shared_ptr<RoleViewModel const> model, Handlers handlers)
    : application::DM_AccessTools(model->objects())
    , mModel(std::move(model))
    , mHandlers(std::move(handlers))
    , mUser(mModel->loggedOnUser())
{
}

InSessionObjects::~InSessionObjects()
{
    disconnect_all();
}

void InSessionObjects::followCompanyAccount()
{
    auto const found = bindExchangeAndSubscribeDO(&mCompanyAccount, this, &InSessionObjects::onCompanyAccountChanged);
    objects()->findCompanyAccountFromCompanyAccountNameIdentity(
        mModel->companyNameIdentity(),
        [found](SmartPtr<application::dm::DomainObject> const& object) {
            found(hx::smart_ptr::dynamic_pointer_cast<application::dm::CompanyAccount>(object));
        },
        bindClearAndUnsubscribeDO(&mCompanyAccount, this, &InSessionObjects::onCompanyAccountChanged));
}

void InSessionObjects::followTaxameter()
{
    auto const session = hx::smart_ptr::dynamic_pointer_cast<application::dm::SessionImpl>(mModel->assignedSession());
    if (!mModel->withActiveRemoteAccess() || !session) {
        exchangeAndSubscribeDO(
            SmartPtr<application::dm::Taxameter>(), &mTaxameter, this, &InSessionObjects::onTaxameterChanged);
        return;
    }
    auto const found = bindExchangeAndSubscribeDO(&mTaxameter, this, &InSessionObjects::onTaxameterChanged);
    auto const failed = bindClearAndUnsubscribeDO(&mTaxameter, this, &InSessionObjects::onTaxameterChanged);
    objects()->findDistributed({ application::dm::Identity(session->taxameterIdentity()) },
        [found, failed](application::dm::DO_Shortcuts::ObjectList const& found_) {
            SmartPtr<application::dm::Taxameter> const taxameter = found_ && !found_->empty()
                ? hx::smart_ptr::dynamic_pointer_cast<application::dm::Taxameter>(found_->front())
                : SmartPtr<application::dm::Taxameter>();
            if (taxameter)
                found(taxameter);
            else
                failed(hx::hx_DoesNotExists);
        });
}

uint32_t InSessionObjects::elapsedSeconds() const
{
    return mModel->withActiveRemoteAccess() && mTaxameter ? mTaxameter->elapsedSeconds() : 0;
}

void InSessionObjects::followResource(SmartPtr<application::dm::Session> const& session)
{
    if (!mResource && !session)
        return;
    if (!mResource) {
        SmartPtr<application::dm::CurrentResource> const made
            = objects()->createLocalSingleton<application::dm::CurrentResource>(
                mModel->assignedSession(), SmartPtr<application::dm::User>(mUser));
        exchangeAndSubscribeDO(made, &mResource, this, &InSessionObjects::onResourceChanged);
        if (!mResource)
            return;
    }
    if (!session)
        exchangeAndSubscribeDO(
            SmartPtr<application::dm::CurrentResource>(), &mResource, this, &InSessionObjects::onResourceChanged);
}

bool InSessionObjects::presentedToThisSide() const
{
    return mModel->withActiveRemoteAccess() && mResource && mResource->presenterIsAvailable()
        && !mResource->iAmShower();
}

void InSessionObjects::stop()
{
    disconnect_all();
    mTaxameter = nullptr;
    mCompanyAccount = nullptr;
}

void InSessionObjects::onCompanyAccountChanged()
{
    if (mHandlers.companyAccount)
        mHandlers.companyAccount();
}

void InSessionObjects::onTaxameterChanged()
{
    if (mHandlers.taxameter)
        mHandlers.taxameter();
}

void InSessionObjects::onResourceChanged()
{
    if (mHandlers.resource)
        mHandlers.resource();
}
