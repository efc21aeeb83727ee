#include "domainmodel/DO_Shortcuts.h"

#include "delegate/Task.h"
#include "threading/Post.h"

namespace application::dm {

namespace {

void postError(DO_Shortcuts::OnError const& onError, hx::ErrorID error)
{
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
        hx::delegate::bind_w_args(std::function<void(hx::ErrorID)>(onError), error)));
}

} // namespace

SmartPtr<CurrentResource> DO_Shortcuts::instanceOfCurrentResource(SmartPtr<Session> const&, SmartPtr<User> const&)
{
    return nullptr;
}

SmartPtr<LogEventToChatService> DO_Shortcuts::createLogEventToChatService(SmartPtr<Chat> const&, SmartPtr<Chat> const&)
{
    return nullptr;
}

void DO_Shortcuts::findUser(UserIdentity const&, OnUser const&, OnError const& onError)
{
    postError(onError, hx::sl_NotConnectedToServer);
}

void DO_Shortcuts::findWindowsResourceOfUser(SmartPtr<User> const&, OnResource const&, OnError const& onError)
{
    postError(onError, hx::sl_NotConnectedToServer);
}

void DO_Shortcuts::findWindowsResourceOfUserIdentity(UserIdentity const&, OnResource const&, OnError const& onError)
{
    postError(onError, hx::sl_NotConnectedToServer);
}

void DO_Shortcuts::findComputerByUser(SmartPtr<User> const&, OnComputer const&, OnError const& onError)
{
    postError(onError, hx::sl_NotConnectedToServer);
}

void DO_Shortcuts::findUserWithResourcesByComputer(
    SmartPtr<Computer> const&, OnUsersWithResources const& onDone, OnError const&)
{
    UsersWithResources const none(new UsersWithResources::element_type());
    std::function<void()> const answer = [onDone, none] {
        if (onDone)
            onDone(none);
    };
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(answer)));
}

void DO_Shortcuts::findServerObjects(std::deque<Identity> const&, OnList const& onDone)
{
    ObjectList const none(new ObjectList::element_type());
    std::function<void()> const answer = [onDone, none] {
        if (onDone)
            onDone(none);
    };
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(answer)));
}

void DO_Shortcuts::createInquiryBySupporterWoSession(SmartPtr<Supporter> const&, OnFound const&, OnError const& onError)
{
    postError(onError, hx::sl_NotConnectedToServer);
}

void DO_Shortcuts::createInquiryBySupporterWithSession(
    SmartPtr<Supporter> const&, SmartPtr<RemoteAccessConfigurationValue> const&, OnFound const&, OnError const& onError)
{
    postError(onError, hx::sl_NotConnectedToServer);
}

void DO_Shortcuts::createInquiryBySupporterForRH_Access(
    SmartPtr<Supporter> const&, SmartPtr<RemoteAccessConfigurationValue> const&, OnFound const&, OnError const& onError)
{
    postError(onError, hx::sl_NotConnectedToServer);
}

} // namespace application::dm
