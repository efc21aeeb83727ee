// The facade's chat operations: each hands its request to a new chat factory.
#include "service/DO_Repository.h"

#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/ChatImpl.h"
#include "service/ChainedLookup.h"
#include "service/ChatFactory.h"

#include <utility>

namespace application::service {

bool DO_Repository::namesAChat(dm::Identity const& identity, OnError const& onError) const
{
    if (identity.empty() || identity.type() == dm::Chat::type())
        return true;
    postError(onError, hx::sl_WrongType);
    return false;
}

void DO_Repository::createChat(OnFound const& onCreated, OnError const& onError)
{
    checkThread("DO_Repository::createChat");
    if (!connected(onError))
        return;
    SmartPtr<ChatFactory> const factory = ChatFactory::create(this);
    factory->create(onCreated, onError, factory);
}

void DO_Repository::findChat(dm::Identity const& identity, OnFound const& onFound, OnError const& onError)
{
    checkThread("DO_Repository::findChat");
    if (!connected(onError))
        return;
    if (!namesAChat(identity, onError))
        return;
    SmartPtr<ChatFactory> const factory = ChatFactory::create(this);
    factory->find(identity, onFound, onError, factory);
}

void DO_Repository::destroyChat(SmartPtr<dm::Chat> const& chat, OnDone const& onDone, OnError const& onError)
{
    checkThread("DO_Repository::destroyChat");
    SmartPtr<dm::ChatImpl> const joined = checkedCast<dm::ChatImpl>(chat);
    if (chat && !joined) {
        postError(onError, hx::sl_WrongType);
        return;
    }
    ChatFactory::create(this)->destroy(joined, onDone, onError);
}

void DO_Repository::destroyChatByIdentity(
    dm::ChatIdentity const& identity, OnDone const& onDone, OnError const& onError)
{
    checkThread("DO_Repository::destroyChatByIdentity");
    if (!connected(onError) || !namesAChat(identity, onError))
        return;
    SmartPtr<ChatFactory> const factory = ChatFactory::create(this);
    factory->find(identity, bindStep(this, &DO_Repository::destroyChat, onDone, onError), onError, factory);
}

SmartPtr<dm::LogEventToChatService> DO_Repository::createLogEventToChatService(
    SmartPtr<dm::Chat> const& history, SmartPtr<dm::Chat> const& chat)
{
    checkThread("DO_Repository::createLogEventToChatService");
    return createLocalSingleton<dm::LogEventToChatService>(std::make_pair(history, chat));
}

} // namespace application::service
