/*
 * Turns an open request or an archived record into one read model and reports it through the
 * caller's callbacks. For an open request, fillInquiry() sends out joined finds whose setters fill
 * the members; the last answer leads to onAllObjsFound(), which reuses a cached read model or
 * builds one, or to onFailure(). An archived record is turned into its read model inside the call,
 * and a posted task delivers it. Reports and shutdown() pass through end(), which empties the
 * callbacks and references, so a callback is moved to a local first and called afterwards.
 */
#include "service/InquiryRdModelProjectionFactory.h"

#include "FullLog.h"
#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "presentation/LogText.h"
#include "service/LocalDO_Repository.h"

#include <utility>

namespace application::service {

SmartPtr<InquiryRdModelProjectionFactory> InquiryRdModelProjectionFactory::create(DO_Repository* facade)
{
    return SmartPtr<InquiryRdModelProjectionFactory>(new InquiryRdModelProjectionFactory(facade));
}

InquiryRdModelProjectionFactory::InquiryRdModelProjectionFactory(DO_Repository* facade)
    : DM_AccessTools(facade)
{
    // end() cuts this connection along with the others, so a factory that has reported no longer
    // hears of the facade's end and cannot take a second request.
    objects()->onDestroy().connect(this, &InquiryRdModelProjectionFactory::shutdown);
}

InquiryRdModelProjectionFactory::~InquiryRdModelProjectionFactory()
{
    // Covers a factory dropped before any create call, whose connection to the facade no end() has
    // cut.
    disconnect_all();
}

// "Inquiry~4711" has the name "4711" and gives "InquiryRdModelProjection~4711".
std::string InquiryRdModelProjectionFactory::readModelName(dm::Identity const& inquiry)
{
    // Not Identity(type, name): a name holding "~" would be taken for a whole identity.
    return dm::Identity::createIdentifier(dm::InquiryRdModelProjection::type(), inquiry.name());
}

void InquiryRdModelProjectionFactory::create(
    dm::InquiryIdentity const& inquiry, DO_Repository::OnFound const& onCreated, OnError const& onError)
{
    checkThread("InquiryRdModelProjectionFactory::create");
    // Comes before the find: the caller may let go of the factory while the answer is under way.
    start(onCreated, onError);
    objects()->findOnServer(inquiry, hx::delegate::bind(this, &InquiryRdModelProjectionFactory::onInquiryFound),
        hx::delegate::bind(this, &InquiryRdModelProjectionFactory::onFailure));
}

void InquiryRdModelProjectionFactory::create(
    SmartPtr<dm::Inquiry> const& inquiry, DO_Repository::OnFound const& onCreated, OnError const& onError)
{
    checkThread("InquiryRdModelProjectionFactory::create");
    start(onCreated, onError);
    mInquiry = inquiry;
    fillInquiry();
}

void InquiryRdModelProjectionFactory::create(
    SmartPtr<dm::InquiryArchived> const& archived, DO_Repository::OnFound const& onCreated, OnError const& onError)
{
    checkThread("InquiryRdModelProjectionFactory::create");
    start(onCreated, onError);
    // The name equals that of the open request's read model, but this one is not entered in the
    // local cache, so it replaces nothing there.
    SmartPtr<dm::DomainObject> const readModel = objects()->createLocal_w_Name<dm::InquiryRdModelProjectionArchive>(
        readModelName(archived->identity()), archived);
    // Bound to the factory, so a facade that goes first cuts the report.
    getThreadObj()->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask(
        [report = hx::delegate::bind(this, &InquiryRdModelProjectionFactory::reportArchived), readModel] {
            report(readModel);
        })));
}

void InquiryRdModelProjectionFactory::shutdown()
{
    end();
}

void InquiryRdModelProjectionFactory::start(DO_Repository::OnFound const& onCreated, OnError const& onError)
{
    // The factory now owns itself and only end() breaks this circle; a path that finished without
    // end() would keep it alive for good.
    mSelf = this;
    mOnCreated = onCreated;
    mOnError = onError;
}

void InquiryRdModelProjectionFactory::onInquiryFound(SmartPtr<dm::DomainObject> const& inquiry)
{
    mInquiry = checkedCast<dm::Inquiry>(inquiry);
    // fillInquiry() dereferences mInquiry, so an object of another class has to stop here.
    if (!mInquiry) {
        onFailure(hx::sl_WrongType);
        return;
    }
    fillInquiry();
}

void InquiryRdModelProjectionFactory::fillInquiry()
{
    using Self = InquiryRdModelProjectionFactory;
    // Each find binds one success and one error answer to the joiner. A request with a supporter,
    // a session and a description but no customer waits for six answers: three chats and those
    // three. Any failed find except the customer's fails the whole read model.
    SmartPtr<dm::SyncDO_Callbacks> const join(new dm::SyncDO_Callbacks(
        hx::delegate::bind(this, &Self::onAllObjsFound), hx::delegate::bind(this, &Self::onFailure)));
    dm::Inquiry const& inquiry = *mInquiry;
    objects()->findChat(dm::Identity(inquiry.chatIdentity()),
        join->bindSuccess(hx::delegate::bind(this, &Self::setChat)), join->bindError());
    objects()->findChat(dm::Identity(inquiry.historyIdentity()),
        join->bindSuccess(hx::delegate::bind(this, &Self::setHistory)), join->bindError());
    objects()->findChat(dm::Identity(inquiry.notesIdentity()),
        join->bindSuccess(hx::delegate::bind(this, &Self::setSupportNotes)), join->bindError());
    // An unassigned request has no owner: nothing is asked for and mSupporter stays empty.
    if (SmartPtr<dm::OwnerOfInquiryDescription> const owner = inquiry.assignedSupporter())
        objects()->findSupporter(
            owner->userIdentity(), join->bindSuccess(hx::delegate::bind(this, &Self::setSupporter)), join->bindError());
    dm::UserIdentity const customer = inquiry.assignedClient();
    if (!customer.empty()) {
        // The customer may have gone: the read model is made without one.
        OnError const warn = join->bindWarning("customer");
        objects()->findUser(customer, join->bindSuccess(hx::delegate::bind(this, &Self::setClient)),
            [warn, customer](hx::ErrorID error) {
                HX_LOG(LogWarning) << "customer " << sl::textForLog(customer) << " not found (" << int(error)
                                   << "), the read model goes without" << std::endl;
                // The joiner still waits for this answer; without the call the request would never
                // be reported.
                warn(error);
            });
    }
    if (!inquiry.assignedSession().empty())
        objects()->findSessionByInquiry(
            mInquiry, join->bindSuccess(hx::delegate::bind(this, &Self::setSession)), join->bindError());
    dm::Identity const description(inquiry.descriptionIdentity());
    if (!description.empty() && description.type() != dm::InquiryDescription::type()) {
        // A key naming another kind of object (a peer wrote it) is not looked up: the store may
        // hold there what no server object of this program reads.
        HX_LOG(LogWarning) << "request " << sl::textForLog(inquiry.getIdentity()) << " names "
                           << sl::textForLog(description) << " as its description" << std::endl;
        // No find is bound for this key, so the joiner does not learn of it; mError carries the
        // failure to onAllObjsFound().
        hx::merge(&mError, hx::sl_WrongType);
    } else if (!description.empty()) {
        objects()->findOnServer(
            description, join->bindSuccess(hx::delegate::bind(this, &Self::setDescription)), join->bindError());
    }
    // Stays last, because the number of finds depends on the request and all of them have to be
    // bound before the joiner may finish.
    join->triggerUpdate();
}

// A wrong class is only noted, since other finds may still be out; to the joiner the answer counts
// as a success.
template <class T>
void InquiryRdModelProjectionFactory::keep(SmartPtr<T>& field, SmartPtr<dm::DomainObject> const& object)
{
    field = checkedCast<T>(object);
    if (!field)
        hx::merge(&mError, hx::sl_WrongType);
}

void InquiryRdModelProjectionFactory::setChat(SmartPtr<dm::DomainObject> const& chat)
{
    keep(mChat, chat);
}

void InquiryRdModelProjectionFactory::setHistory(SmartPtr<dm::DomainObject> const& chat)
{
    keep(mHistory, chat);
}

void InquiryRdModelProjectionFactory::setSupportNotes(SmartPtr<dm::DomainObject> const& chat)
{
    keep(mNotes, chat);
}

void InquiryRdModelProjectionFactory::setSupporter(SmartPtr<dm::DomainObject> const& supporter)
{
    keep(mSupporter, supporter);
}

// Does not go through keep(), which would note sl_WrongType and fail the whole read model.
void InquiryRdModelProjectionFactory::setClient(SmartPtr<dm::DomainObject> const& customer)
{
    mCustomer = checkedCast<dm::LoggedOnUser>(customer);
    // Counted like a customer not found: the request stays readable.
    if (!mCustomer)
        HX_LOG(LogWarning) << "customer " << sl::textForLog(customer->getIdentity()) << " is a "
                           << sl::textForLog(customer->getType()) << ", the read model goes without" << std::endl;
}

void InquiryRdModelProjectionFactory::setSession(SmartPtr<dm::DomainObject> const& session)
{
    keep(mSession, session);
}

// Before the find only the class named in the key was compared; keep() checks the object that
// came.
void InquiryRdModelProjectionFactory::setDescription(SmartPtr<dm::DomainObject> const& description)
{
    keep(mDescription, description);
}

void InquiryRdModelProjectionFactory::onAllObjsFound()
{
    // The joiner's success says only that the finds were answered; wrong classes noted on the way
    // stop here, before anything is made or cached.
    if (mError != hx::NoError) {
        onFailure(mError);
        return;
    }
    std::string const name = readModelName(dm::Identity(mInquiry->getIdentity()));
    LocalDO_Repository& local = *objects()->localRepo();
    SmartPtr<dm::InquiryRdModelProjection> readModel = checkedCast<dm::InquiryRdModelProjection>(local.find(name));
    // The name tells only which request is meant. A request object made anew under the same
    // identity finds the old entry, so the cached read model counts only if it is bound to this
    // very object. A reused one is returned as it is, and the objects just found are dropped.
    if (!readModel || readModel->inquiry() != mInquiry) {
        readModel = checkedCast<dm::InquiryRdModelProjection>(
            objects()->createLocal_w_Name<dm::InquiryRdModelProjectionActive>(name, mInquiry,
                dm::InquiryRdModelProjectionActive::Chats(mChat, mHistory), mCustomer, mSupporter, mSession,
                mDescription, mNotes));
        // Replaces the map entry of an older request object; the repository's list keeps that
        // older read model until shutdown.
        local.add(readModel);
    }
    DO_Repository::OnFound const onCreated = std::move(mOnCreated);
    end();
    if (onCreated)
        onCreated(readModel);
}

// Needs no look at mError, as nothing was looked up; the posted task holds the read model while
// end() empties the members.
void InquiryRdModelProjectionFactory::reportArchived(SmartPtr<dm::DomainObject> const& readModel)
{
    DO_Repository::OnFound const onCreated = std::move(mOnCreated);
    end();
    if (onCreated)
        onCreated(readModel);
}

void InquiryRdModelProjectionFactory::onFailure(hx::ErrorID error)
{
    hx::merge(&mError, error);
    // Copied, like the callback, so the report after end() reads nothing from the factory. The
    // value includes what the setters noted before.
    hx::ErrorID const reported = mError;
    OnError const onError = std::move(mOnError);
    end();
    if (onError)
        onError(reported);
}

void InquiryRdModelProjectionFactory::end()
{
    // Comes first, so that no late answer reaches a factory whose members are already emptied.
    disconnect_all();
    mOnCreated = nullptr;
    mOnError = nullptr;
    mChat = nullptr;
    mHistory = nullptr;
    mNotes = nullptr;
    mInquiry = nullptr;
    mSupporter = nullptr;
    mCustomer = nullptr;
    mSession = nullptr;
    mDescription = nullptr;
    // The reference moves into the task, so a second end(), such as a shutdown() after the report,
    // finds mSelf empty and posts nothing.
    if (mSelf)
        getThreadObj()->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
            new hx::delegate::FunctionTask([self = std::move(mSelf)] { static_cast<void>(self); })));
}

} // namespace application::service
