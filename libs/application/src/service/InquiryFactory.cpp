#include "service/InquiryFactory.h"

#include "domainmodel/DateTime.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/UUID.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "rpc/RpcService.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"

#include <QCoreApplication>

#include <utility>

namespace application::service {

SmartPtr<InquiryFactory> InquiryFactory::create(DO_Repository* facade)
{
    return SmartPtr<InquiryFactory>(new InquiryFactory(facade));
}

InquiryFactory::InquiryFactory(DO_Repository* facade)
    : DM_AccessTools(facade)
{
    objects()->onDestroy().connect(this, &InquiryFactory::shutdown);
}

InquiryFactory::~InquiryFactory()
{
    disconnect_all();
}

std::string InquiryFactory::createId()
{
    return dm::Identity(dm::Inquiry::type(), dm::UUID());
}

void InquiryFactory::createAndSetId()
{
    mIdentity = dm::Identity(createId());
}

dm::Identity InquiryFactory::createDescriptionIdentifier() const
{
    return dm::Identity(dm::InquiryDescription::type(), mIdentity.name());
}

void InquiryFactory::start(dm::ReasonOfInquiryCreation reason, OnError const& onError)
{
    mSelf = this;
    mOnFailure = onError;
    mReason = reason;
    createAndSetId();
}

void InquiryFactory::createByClient(dm::CompanyAccountNameIdentity const& company,
    SmartPtr<dm::LoggedOnUser> const& user, std::string const& clientCompanyName, std::string const& clientName,
    std::string const& clientPhone, std::string const& description, std::string const& title,
    DO_Repository::OnFound const& onCreated, OnError const& onError)
{
    checkThread("InquiryFactory::createByClient");
    start(dm::ClientCreatedSupportCase, onError);
    mOnSuccess = onCreated;
    mCompanyNameIdentity = company;
    mLoggedOnUser = user;
    mClientCompanyName = clientCompanyName;
    mClientName = clientName;
    mClientPhone = clientPhone;
    mDescriptionText = description;
    mTitle = title;
    mOnInquiryCreated = hx::delegate::bind(this, &InquiryFactory::onInquiryCreated);
    objects()->findInquiriesFromCompanyAccountNameIdentity(company,
        hx::delegate::bind(this, &InquiryFactory::onListFound), hx::delegate::bind(this, &InquiryFactory::onFailure));
}

void InquiryFactory::createAndAddBySupporterWithSession(SmartPtr<dm::Supporter> const& supporter,
    SmartPtr<dm::RemoteAccessConfigurationValue> const& configuration, DO_Repository::OnFound const& onCreated,
    OnError const& onError)
{
    checkThread("InquiryFactory::createAndAddBySupporterWithSession");
    mRemoteAccessConfiguration = configuration;
    startBySupporter(dm::EmptySessionForRemoteAccess_Or_Presentation, supporter, onCreated, onError,
        hx::delegate::bind(this, &InquiryFactory::onInquiryCreatedForWithRemoteAccess));
}

void InquiryFactory::createAndAddBySupporterForRH_Access(SmartPtr<dm::Supporter> const& supporter,
    SmartPtr<dm::RemoteAccessConfigurationValue> const& configuration, DO_Repository::OnFound const& onCreated,
    OnError const& onError)
{
    checkThread("InquiryFactory::createAndAddBySupporterForRH_Access");
    mRemoteAccessConfiguration = configuration;
    startBySupporter(dm::SessionForRemoteHostAccess, supporter, onCreated, onError,
        hx::delegate::bind(this, &InquiryFactory::onInquiryCreatedForWithRemoteAccess));
}

void InquiryFactory::createAndAddBySupporterWoSession(
    SmartPtr<dm::Supporter> const& supporter, DO_Repository::OnFound const& onCreated, OnError const& onError)
{
    checkThread("InquiryFactory::createAndAddBySupporterWoSession");
    startBySupporter(dm::SupporterCreatedSupportCase, supporter, onCreated, onError,
        hx::delegate::bind(this, &InquiryFactory::onInquiryCreated));
}

void InquiryFactory::createAndAddFromInquiryArchive(SmartPtr<dm::InquiryArchived> const& archived,
    SmartPtr<dm::Inquiries> const& list, DO_Repository::OnFound const& onCreated, OnError const& onError)
{
    checkThread("InquiryFactory::createAndAddFromInquiryArchive");
    // The number comes back with the request: none is drawn from the list.
    mInquiryId = archived->inquiryId();
    mSelf = this;
    mOnFailure = onError;
    mOnSuccess = onCreated;
    mArchived = archived;
    mInquiries = list;
    // Any program may have written under the old identity: an entry of another class is not
    // written over (the find fails with sl_WrongType), and nothing is made for it. A request held
    // here already is one.
    if (objects()->serverDO_Repo()->withinCache(dm::Identity(archived->identity()))) {
        restoreFromArchive();
        return;
    }
    objects()->findOnServer(dm::Identity(archived->identity()),
        hx::delegate::bind(this, &InquiryFactory::onRestoreTargetFound),
        hx::delegate::bind(this, &InquiryFactory::onRestoreTargetMissing));
}

void InquiryFactory::onRestoreTargetFound(SmartPtr<dm::DomainObject> const& found)
{
    if (!checkedCast<dm::Inquiry>(found)) {
        onFailure(hx::sl_WrongType);
        return;
    }
    // The request found only for this check is let go, so that the re-creation writes over it as
    // it would have without the check.
    objects()->serverDO_Repo()->remove_local({ dm::Identity(mArchived->identity()) });
    restoreFromArchive();
}

void InquiryFactory::onRestoreTargetMissing(hx::ErrorID error)
{
    if (error != hx::hx_DoesNotExists) {
        onFailure(error);
        return;
    }
    restoreFromArchive();
}

void InquiryFactory::restoreFromArchive()
{
    internalStartCreation(mInquiries, nullptr, dm::Identity(mArchived->identity()), mOnSuccess,
        hx::delegate::bind(this, &InquiryFactory::onInquiryRecreated), mSelf);
}

void InquiryFactory::startBySupporter(dm::ReasonOfInquiryCreation reason, SmartPtr<dm::Supporter> const& supporter,
    DO_Repository::OnFound const& onCreated, OnError const& onError, OnInquiry const& continuation)
{
    start(reason, onError);
    mOnSuccess = onCreated;
    mSupporter = supporter;
    mOnInquiryCreated = continuation;
    objects()->findInquiriesFromSupporter(supporter, hx::delegate::bind(this, &InquiryFactory::onListFound),
        hx::delegate::bind(this, &InquiryFactory::onFailure));
}

void InquiryFactory::onListFound(SmartPtr<dm::DomainObject> const& found)
{
    SmartPtr<dm::Inquiries> const list = checkedCast<dm::Inquiries>(found);
    if (!list) {
        onFailure(hx::sl_WrongType);
        return;
    }
    internalStartCreation(list, mSupporter, mIdentity, mOnSuccess, mOnInquiryCreated, mSelf);
}

void InquiryFactory::internalStartCreation(SmartPtr<dm::Inquiries> const& list,
    SmartPtr<dm::Supporter> const& supporter, dm::Identity const& identity, DO_Repository::OnFound const& onCreated,
    OnInquiry const& continuation, SmartPtr<InquiryFactory> const& self)
{
    mIdentity = identity;
    mSelf = self;
    mOnSuccess = onCreated;
    mSupporter = supporter;
    mInquiries = list;
    if (mSupporter)
        mCompanyNameIdentity = mSupporter->companyAccountNameIdentity();
    if (mInquiries && mInquiryId == cNoInquiryId)
        mInquiryId = mInquiries->getInquiryID_AndRaiseIt();
    mOnInquiryCreated = continuation;
    SmartPtr<dm::SyncDO_Callbacks> const joiner(
        new dm::SyncDO_Callbacks(hx::delegate::bind(this, &InquiryFactory::onAllObjsFound),
            hx::delegate::bind(this, &InquiryFactory::onFailure)));
    objects()->createChat(joiner->bindSuccess(hx::delegate::bind(this, &InquiryFactory::setChat)), joiner->bindError());
    objects()->createChat(
        joiner->bindSuccess(hx::delegate::bind(this, &InquiryFactory::setHistory)), joiner->bindError());
    objects()->createChat(
        joiner->bindSuccess(hx::delegate::bind(this, &InquiryFactory::setSupportNotes)), joiner->bindError());
    objects()->createOnServer(createDescriptionIdentifier(),
        joiner->bindSuccess(hx::delegate::bind(this, &InquiryFactory::setDescription)), joiner->bindError());
    joiner->triggerUpdate();
}

namespace {
// `object` as a T; another class stores sl_WrongType, which fails the creation once all answered.
template <class T> SmartPtr<T> typedOrMark(SmartPtr<dm::DomainObject> const& object, hx::ErrorID& error)
{
    SmartPtr<T> const typed = checkedCast<T>(object);
    if (!typed)
        hx::merge(&error, hx::sl_WrongType);
    return typed;
}
} // namespace

void InquiryFactory::setChat(SmartPtr<dm::DomainObject> const& chat)
{
    mChat = typedOrMark<dm::Chat>(chat, mError);
}

void InquiryFactory::setHistory(SmartPtr<dm::DomainObject> const& chat)
{
    mHistory = typedOrMark<dm::Chat>(chat, mError);
}

void InquiryFactory::setSupportNotes(SmartPtr<dm::DomainObject> const& chat)
{
    mSupportNotes = typedOrMark<dm::Chat>(chat, mError);
}

void InquiryFactory::setDescription(SmartPtr<dm::DomainObject> const& description)
{
    mDescription = typedOrMark<dm::InquiryDescription>(description, mError);
}

void InquiryFactory::onAllObjsFound()
{
    if (mError != hx::NoError) {
        onFailure(mError);
        return;
    }
    std::string const title
        = mTitle.empty() ? QCoreApplication::translate("QObject", "Supportfall").toUtf8().toStdString() : mTitle;
    // Applied to the new request before the repository reports it, in this order.
    auto configure = [supporter = mSupporter, chat = mChat, history = mHistory, description = mDescription,
                         number = mInquiryId, company = mCompanyNameIdentity, reason = mReason, title,
                         notes = mSupportNotes](SmartPtr<dm::ServerDO> const& object) {
        dm::Inquiry* const inquiry = static_cast<dm::Inquiry*>(object.get());
        inquiry->overtakeInquiryBySupporter(supporter);
        inquiry->chatIdentity(chat);
        inquiry->historyIdentity(history);
        inquiry->set(description);
        inquiry->set(number);
        inquiry->set(company);
        inquiry->set(reason);
        inquiry->set(title);
        inquiry->set(dm::Inquiry::InquiryClientInformation::createEmpty());
        inquiry->set(notes);
    };
    objects()->serverDO_Repo()->create(dm::Identity(dm::Inquiry::type(), mIdentity.name()), "", configure,
        hx::delegate::bind(this, &InquiryFactory::onInquiryObject),
        hx::delegate::bind(this, &InquiryFactory::onFailure));
}

void InquiryFactory::onInquiryObject(SmartPtr<dm::DomainObject> const& object)
{
    SmartPtr<dm::Inquiry> const inquiry = checkedCast<dm::Inquiry>(object);
    if (!inquiry) {
        onFailure(hx::sl_WrongType);
        return;
    }
    OnInquiry const next = mOnInquiryCreated;
    next(inquiry);
}

void InquiryFactory::onInquiryCreated(SmartPtr<dm::Inquiry> const& inquiry)
{
    if (SmartPtr<::service::RpcService> const rpc = objects()->serviceRepo()->instance<::service::RpcService>())
        inquiry->creationTime(dm::DateTime(rpc->currentServerTime()));
    inquiry->setDescriptionValues(mDescription, mDescriptionText,
        dm::Inquiry::InquiryClientInformation::create(mClientCompanyName, mClientName, mClientPhone, ""));
    if (mLoggedOnUser)
        inquiry->attendVeryFirstTime(mLoggedOnUser, {}, {});
    mInquiries->addInquiryPersistant(inquiry);
    DO_Repository::OnFound const onSuccess = mOnSuccess;
    end();
    if (onSuccess)
        onSuccess(inquiry);
}

void InquiryFactory::onInquiryCreatedForWithRemoteAccess(SmartPtr<dm::Inquiry> const& inquiry)
{
    mInquiry = inquiry;
    inquiry->startSession(mRemoteAccessConfiguration, mSupporter,
        hx::delegate::bind(this, &InquiryFactory::onSessionStarted),
        hx::delegate::bind(this, &InquiryFactory::onFailure));
}

void InquiryFactory::onSessionStarted()
{
    // The completion lets go of the member.
    SmartPtr<dm::Inquiry> const inquiry = mInquiry;
    onInquiryCreated(inquiry);
}

void InquiryFactory::onInquiryRecreated(SmartPtr<dm::Inquiry> const& inquiry)
{
    objects()->createInquiryRdModelProjection(inquiry,
        hx::delegate::bind(this, &InquiryFactory::onInquiryReadModelRecreated),
        hx::delegate::bind(this, &InquiryFactory::onFailure));
}

void InquiryFactory::onInquiryReadModelRecreated(SmartPtr<dm::DomainObject> const& object)
{
    SmartPtr<dm::InquiryRdModelProjection> const readModel = checkedCast<dm::InquiryRdModelProjection>(object);
    if (!readModel || !readModel->inquiry()) {
        onFailure(hx::sl_WrongType);
        return;
    }
    mArchived->dearchive(readModel);
    SmartPtr<dm::Inquiry> const inquiry = readModel->inquiry();
    mInquiries->addInquiryPersistant(inquiry);
    DO_Repository::OnFound const onSuccess = mOnSuccess;
    end();
    if (onSuccess)
        onSuccess(inquiry);
}

void InquiryFactory::onFailure(hx::ErrorID error)
{
    OnError const onFailure = mOnFailure;
    end();
    if (onFailure)
        onFailure(error);
}

void InquiryFactory::shutdown()
{
    end();
}

void InquiryFactory::end()
{
    disconnect_all();
    mOnSuccess = nullptr;
    mOnFailure = nullptr;
    mOnInquiryCreated = nullptr;
    mInquiries = nullptr;
    mSupporter = nullptr;
    mLoggedOnUser = nullptr;
    mChat = nullptr;
    mHistory = nullptr;
    mSupportNotes = nullptr;
    mDescription = nullptr;
    mRemoteAccessConfiguration = nullptr;
    mInquiry = nullptr;
    mArchived = nullptr;
    // May end this factory: nothing of it is touched after.
    SmartPtr<InquiryFactory> const self = std::move(mSelf);
}

} // namespace application::service
