#include "service/SessionFactory.h"

#include "FullLog.h"
#include "delegate/SyncCallbacks.h"
#include "delegate/Task.h"
#include "domainmodel/Identity.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/SessionIdDeEncoderPolicy.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/Supporter.h"
#include "rpc/RpcService.h"
#include "service/ChainedLookup.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"
#include "str_utils.h"
#include "time/DateTime.h"

#include <cstddef>
#include <utility>

namespace application::service {

namespace {

constexpr size_t cSessionDigitCount = 8;
constexpr size_t cSessionLockCodeLength = 8;

} // namespace

SmartPtr<SessionFactory> SessionFactory::create(DO_Repository* facade)
{
    return SmartPtr<SessionFactory>(new SessionFactory(facade));
}

SessionFactory::SessionFactory(DO_Repository* facade)
    : mFacade(facade)
{
    // A late answer would reach the facade through the raw pointer: its end stops the creation.
    mFacade->onDestroy().connect(this, &SessionFactory::shutdown);
}

SessionFactory::~SessionFactory()
{
    disconnect_all();
}

void SessionFactory::createSession(SmartPtr<dm::Inquiry> const& inquiry,
    SmartPtr<dm::RemoteAccessConfigurationValue> const& configuration, SmartPtr<dm::Supporter> const& supporter,
    SmartPtr<SessionFactory> const& self, DO_Repository::OnFound const& onCreated, OnError const& onError)
{
    checkThread("SessionFactory::createSession");
    logProfile("session create start: ");
    if (!inquiry || !supporter) {
        post(onError, hx::sl_WrongState);
        return;
    }
    // The session ID carries the product's version; a facade without one cannot make a session.
    if (!mFacade->instanceOfProductVersion()) {
        post(onError, hx::hx_NotInitialized);
        return;
    }
    mSelf = self;
    mOnCreated = onCreated;
    mOnError = onError;
    mInquiry = inquiry;
    mConfiguration = configuration;
    mSupporter = supporter;

    // Five requests at once, joined by a count: a joiner object would keep itself alive for ever
    // when the facade's end drops a request that has not answered.
    mOutstanding = 5;
    mFacade->findChat(dm::Identity(mInquiry->historyIdentity()),
        hx::delegate::bind(this, &SessionFactory::onInquiryChatFound),
        hx::delegate::bind(this, &SessionFactory::onRequestFailed));
    mFacade->findChat(dm::Identity(mInquiry->notesIdentity()),
        hx::delegate::bind(this, &SessionFactory::onNotesChatFound),
        hx::delegate::bind(this, &SessionFactory::onRequestFailed));
    mFacade->createChat(hx::delegate::bind(this, &SessionFactory::onSessionChatCreated),
        hx::delegate::bind(this, &SessionFactory::onRequestFailed));
    mFacade->findCompanyAccountOfSupporter(
        mSupporter,
        [found = DO_Repository::OnFound(hx::delegate::bind(this, &SessionFactory::setCompanyAccount))](
            SmartPtr<dm::CompanyAccount> const& account) { found(account); },
        hx::delegate::bind(this, &SessionFactory::onRequestFailed));
    findAndCreateFreeSessionName();
}

void SessionFactory::destroy(
    SmartPtr<dm::Session> const& session, DO_Repository::OnDone const& onDone, OnError const& onError)
{
    checkThread("SessionFactory::destroy");
    if (!session || !session->isLocalCreatedSession()) {
        post(onError, hx::sl_WrongState);
        return;
    }
    SmartPtr<dm::SessionImpl> const own = checkedCast<dm::SessionImpl>(session);
    if (!own) {
        post(onError, hx::sl_WrongType);
        return;
    }
    own->onShutdownBegin();
    SmartPtr<hx::delegate::SyncCallbacks> const joiner(new hx::delegate::SyncCallbacks(onDone, onError));
    mFacade->removeDistributedDO(own->taxameter(), joiner->bindSuccess(), joiner->bindError());
    mFacade->removeDistributedDO(own, joiner->bindSuccess(), joiner->bindError());
    mFacade->destroyChat(own->sessionChat(), joiner->bindSuccess(), joiner->bindError());
    dm::IdentitiesBase<dm::Identity> name;
    name.add(dm::Identity(own->sessionNameIdentity()));
    mFacade->removeServerDOs(name, joiner->bindSuccess(), joiner->bindError());
    joiner->triggerUpdate();
}

void SessionFactory::shutdown()
{
    end();
}

std::string SessionFactory::createVersionEncodedSessionId() const
{
    SmartPtr<dm::ProductVersion> const version = mFacade->instanceOfProductVersion();
    if (!version)
        return {};
    return dm::SessionIdDeEncoderPolicy::createVersionEncodedSessionId(
        drawSessionDigits(), static_cast<unsigned>(version->majorVersion()));
}

dm::SplashScreenUrlValue SessionFactory::guestEndSplashScreen() const
{
    return mCompanyAccount ? mCompanyAccount->guestFinishSplashScreen() : dm::SplashScreenUrlValue();
}

std::string SessionFactory::drawSessionDigits() const
{
    return std::createUniqueNumber(std::string(cSessionDigitCount, '~'));
}

std::string SessionFactory::drawLockCode() const
{
    return std::createSecretUID(std::string(cSessionLockCodeLength, '~'));
}

template <class T> void SessionFactory::take(SmartPtr<T>& field, SmartPtr<dm::DomainObject> const& object)
{
    field = checkedCast<T>(object);
    if (!field)
        hx::merge(&mError, hx::sl_WrongType);
    onAnswer();
}

void SessionFactory::onInquiryChatFound(SmartPtr<dm::DomainObject> const& chat)
{
    take(mHistoryChat, chat);
}

void SessionFactory::onNotesChatFound(SmartPtr<dm::DomainObject> const& chat)
{
    take(mNotesChat, chat);
}

void SessionFactory::onSessionChatCreated(SmartPtr<dm::DomainObject> const& chat)
{
    take(mSessionChat, chat);
}

void SessionFactory::setCompanyAccount(SmartPtr<dm::DomainObject> const& account)
{
    take(mCompanyAccount, account);
}

void SessionFactory::onSessionOnServerCreated(SmartPtr<dm::DomainObject> const& name)
{
    take(mSessionName, name);
}

void SessionFactory::findAndCreateFreeSessionName()
{
    ++mNameAttempts;
    dm::Identity const name(dm::Identity::createIdentifier(dm::SessionName::type(), createVersionEncodedSessionId()));
    mFacade->serverDO_Repo()->create(name, drawLockCode(),
        hx::delegate::bind(this, &SessionFactory::onSessionOnServerCreated),
        hx::delegate::bind(this, &SessionFactory::onSessionNameCreationError));
}

void SessionFactory::onSessionNameCreationError(hx::ErrorID error)
{
    if (error == hx::dl_WrongLockCode && mNameAttempts < cMaxNameAttempts) {
        findAndCreateFreeSessionName();
        return;
    }
    if (error == hx::dl_WrongLockCode)
        HX_LOG(LogWarning) << "no free session name after " << mNameAttempts << " attempts" << std::endl;
    onRequestFailed(error);
}

void SessionFactory::onRequestFailed(hx::ErrorID error)
{
    hx::merge(&mError, error);
    onAnswer();
}

void SessionFactory::onAnswer()
{
    if (--mOutstanding > 0)
        return;
    if (mError != hx::NoError)
        onFailure(mError);
    else
        onAllObjsFound();
}

void SessionFactory::onAllObjsFound()
{
    SmartPtr<dm::Taxameter> const taxameter = mFacade->createDistributed<dm::Taxameter>();
    SmartPtr<dm::LogEventToChatService> const logService
        = mFacade->createLocalSingleton<dm::LogEventToChatService>(std::make_pair(mHistoryChat, mSessionChat));
    dm::Identity const name(mSessionName->getIdentity());
    SmartPtr<dm::SessionImpl> const session = taxameter ? mFacade->createDistributed<dm::SessionImpl>(mSupporter,
                                                  mConfiguration, std::make_pair(mHistoryChat, mSessionChat), taxameter,
                                                  name, logService, mInquiry, mNotesChat, guestEndSplashScreen())
                                                        : SmartPtr<dm::SessionImpl>();
    if (!session) {
        onFailure(hx::sl_WrongType);
        return;
    }
    mSessionName->set(mInquiry);
    logProfile("session create done: ");
    DO_Repository::OnFound const onCreated = mOnCreated;
    end();
    onCreated(session);
}

void SessionFactory::onFailure(hx::ErrorID error)
{
    hx::merge(&mError, error);
    OnError const onError = mOnError;
    hx::ErrorID const kept = mError;
    end();
    onError(kept);
}

void SessionFactory::logProfile(char const* stage) const
{
    SmartPtr<::service::RpcService> const rpc = mFacade->serviceRepo()->instance<::service::RpcService>();
    HX_LOG(LogProfile) << stage << hx::time::DateTime::Current().ToISO8601_w_MS(true)
                       << ", sent: " << (rpc ? rpc->sentMsgs() : 0) << ", received: " << (rpc ? rpc->recMsgs() : 0)
                       << " msgs absolute." << std::endl;
}

void SessionFactory::end()
{
    disconnect_all();
    mOnCreated = nullptr;
    mOnError = nullptr;
    mSupporter = nullptr;
    mSessionChat = nullptr;
    mHistoryChat = nullptr;
    mNotesChat = nullptr;
    mCompanyAccount = nullptr;
    mInquiry = nullptr;
    mSessionName = nullptr;
    mConfiguration = nullptr;
    // Let go in a task of its own: this runs inside the factory's own steps.
    if (mSelf)
        getThreadObj()->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
            new hx::delegate::FunctionTask([self = std::move(mSelf)] { static_cast<void>(self); })));
}

void SessionFactory::post(OnError const& onError, hx::ErrorID error) const
{
    getThreadObj()->post(
        SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask([onError, error] { onError(error); })));
}

} // namespace application::service
