#include "service/ChatFactory.h"

#include "delegate/Task.h"
#include "domainmodel/UUID.h"
#include "domainmodel/session/ChatImpl.h"
#include "service/ChainedLookup.h"
#include "service/LocalDO_Repository.h"

namespace application::service {

SmartPtr<ChatFactory> ChatFactory::create(DO_Repository* facade)
{
    return SmartPtr<ChatFactory>(new ChatFactory(facade));
}

ChatFactory::ChatFactory(DO_Repository* facade)
    : mFacade(facade)
{
    mFacade->onDestroy().connect(this, &ChatFactory::shutdown);
}

ChatFactory::~ChatFactory()
{
    disconnect_all();
}

void ChatFactory::create(
    DO_Repository::OnFound const& onCreated, OnError const& onError, SmartPtr<ChatFactory> const& self)
{
    checkThread("ChatFactory::create");
    mChat = dm::Identity(dm::Chat::type(), dm::UUID());
    start(onCreated, onError, self);
    mFacade->createOnServer(rowsIdentity(), hx::delegate::bind(this, &ChatFactory::setChatRows),
        hx::delegate::bind(this, &ChatFactory::onFailure));
    mFacade->createOnServer(currentRowIdentity(), hx::delegate::bind(this, &ChatFactory::setCurrentRow),
        hx::delegate::bind(this, &ChatFactory::onFailure));
}

void ChatFactory::find(dm::Identity const& chat, DO_Repository::OnFound const& onFound, OnError const& onError,
    SmartPtr<ChatFactory> const& self)
{
    checkThread("ChatFactory::find");
    mChat = chat;
    start(onFound, onError, self);
    mFacade->findOnServer(rowsIdentity(), hx::delegate::bind(this, &ChatFactory::setChatRows),
        hx::delegate::bind(this, &ChatFactory::onFailure));
    mFacade->findOnServer(currentRowIdentity(), hx::delegate::bind(this, &ChatFactory::setCurrentRow),
        hx::delegate::bind(this, &ChatFactory::onFailure));
}

void ChatFactory::destroy(
    SmartPtr<dm::ChatImpl> const& chat, DO_Repository::OnDone const& onDone, OnError const& onError)
{
    checkThread("ChatFactory::destroy");
    if (!chat) {
        if (onDone)
            onDone();
        return;
    }
    mFacade->removeServerDOs(chat->usedServerObjects(), onDone, onError);
}

void ChatFactory::shutdown()
{
    disconnect_all();
    mRows = nullptr;
    mCurrentPosting = nullptr;
    // Let go in a task of its own: this may run inside one of the factory's own steps.
    if (mSelf)
        getThreadObj()->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
            new hx::delegate::FunctionTask([self = std::move(mSelf)] { static_cast<void>(self); })));
}

void ChatFactory::start(DO_Repository::OnFound const& onDone, OnError const& onError, SmartPtr<ChatFactory> const& self)
{
    mSelf = self;
    mOnDone = onDone;
    mOnError = onError;
}

dm::Identity ChatFactory::rowsIdentity() const
{
    return dm::Identity(dm::ChatRecordOnServer::type(), mChat.name());
}

dm::Identity ChatFactory::currentRowIdentity() const
{
    return dm::Identity(dm::CurrentPosting::type(), mChat.name());
}

void ChatFactory::setChatRows(SmartPtr<dm::DomainObject> const& rows)
{
    mRows = checkedCast<dm::ChatRecordOnServer>(rows);
    if (!mRows)
        hx::merge(&mError, hx::sl_WrongType);
    onAnotherEvent();
}

void ChatFactory::setCurrentRow(SmartPtr<dm::DomainObject> const& posting)
{
    mCurrentPosting = checkedCast<dm::CurrentPosting>(posting);
    if (!mCurrentPosting)
        hx::merge(&mError, hx::sl_WrongType);
    onAnotherEvent();
}

void ChatFactory::onFailure(hx::ErrorID error)
{
    hx::merge(&mError, error);
    onAnotherEvent();
}

void ChatFactory::onAnotherEvent()
{
    if (--mOutstanding > 0)
        return;
    if (mError != hx::NoError) {
        if (mOnError)
            mOnError(mError);
    } else {
        LocalDO_Repository& local = *mFacade->localRepo();
        SmartPtr<dm::DomainObject> chat = local.find(mChat);
        if (!chat) {
            chat = mFacade->createLocal_w_Name<dm::ChatImpl>(mChat, mCurrentPosting, mRows);
            local.add(chat);
        }
        if (mOnDone)
            mOnDone(chat);
    }
    shutdown();
}

} // namespace application::service
