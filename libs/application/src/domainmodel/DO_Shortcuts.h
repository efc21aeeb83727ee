// application::dm::DO_Shortcuts: what a domain object asks of the facade that made it: the local
// singletons by their class, and its own published objects made or found. The facade implements
// it; a domain object holds only this interface, so the domain model never reaches up into the
// facade and its repositories.
//
// Typed access to local objects takes a class's type name from its static type() and converts the
// result to that class without a run-time check: the type name decides the class. A published
// object made here is converted with a check.
//
// Bound to the domain model's thread, like the facade behind it; no lock.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>

namespace service {
class CompanyProperties;
class SupporterDescriptionValue;
} // namespace service

namespace application::dm {

class Chat;
class Computer;
class CurrentResource;
class Inquiries;
class Inquiry;
class InquiryArchived;
class LogEventToChatService;
class PeriodicUpdater;
class RemoteAccessConfigurationValue;
class Session;
class Supporter;
class SupporterConfig;
class User;
class UserIdentity;
class WindowsSessionResource;

class DO_Shortcuts {
public:
    using OnFound = std::function<void(SmartPtr<DomainObject> const&)>;
    using OnError = std::function<void(hx::ErrorID)>;
    using ObjectList = SmartPtr<hx::smart_ptr::CreatePtrType<std::deque<SmartPtr<DomainObject>>>>;
    using OnList = std::function<void(ObjectList const&)>;
    using OnDone = std::function<void()>;

    // The cached singleton of the type, made on the first request; empty when the type is not
    // registered.
    virtual SmartPtr<DomainObject> localInstance(std::string const& type) = 0;
    // The cached object under the type name; makes nothing.
    virtual SmartPtr<DomainObject> findLocalObject(std::string const& type) const = 0;
    // A new own published object of the type; empty when the type is not registered or the facade
    // has no server connection.
    virtual SmartPtr<DomainObject> createDistributedObject(std::string const& type) = 0;
    // The published objects at the identities that are found, once; missing ones are left out.
    // Without a server connection an empty list answers at once, before the call returns.
    virtual void findDistributed(std::deque<Identity> const& identities, OnList const& onDone) = 0;
    // The active read model of the support request, made by a new read-model factory; reported
    // after the call has returned.
    virtual void createInquiryRdModelProjection(
        InquiryIdentity const& identity, OnFound const& onCreated, OnError const& onError)
        = 0;
    // The same for a request at hand.
    virtual void createInquiryRdModelProjection(
        SmartPtr<Inquiry> const& inquiry, OnFound const& onCreated, OnError const& onError)
        = 0;
    // A new read model of an archived request, reported after the call has returned.
    virtual void createInquiryRdModelProjection(
        SmartPtr<InquiryArchived> const& archived, OnFound const& onCreated, OnError const& onError)
        = 0;
    // Re-creates the archived request under its old identity and number, writes the snapshot back
    // into it and enters it into the list; reports the request.
    virtual void recreateInquiryFromArchive(SmartPtr<InquiryArchived> const& archived, SmartPtr<Inquiries> const& list,
        OnFound const& onCreated, OnError const& onError)
        = 0;
    // The cached periodic updater of the running product; empty on an isolated facade.
    virtual SmartPtr<PeriodicUpdater> instanceOfPeriodicUpdaterWithCurrentProperties() = 0;
    // The server object at `identity`, reported after the call has returned.
    virtual void findOnServer(Identity const& identity, OnFound const& onFound, OnError const& onError) = 0;
    // The logged-in supporter's company account, found or made.
    virtual void createOrFindCompanyAccountForLocalAdmin(
        CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError)
        = 0;
    virtual void createOrFindCompanyAccountForTeamAdmin(SmartPtr<::service::CompanyProperties> const& properties,
        CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError)
        = 0;
    // A supporter's configuration after a login: the server's description, or the local one.
    virtual SmartPtr<SupporterConfig> createSupporterConfig(
        SmartPtr<::service::SupporterDescriptionValue> const& description, Supporter const& supporter)
        = 0;

    // What a support request asks of the facade, each reported after the call has returned: the
    // list of the computer at that identity; its session made for the supporter, found by its
    // "AssignedRemoteAccess", or destroyed by its identity.
    virtual void findComputerInquiriesOf(Identity const& computer, OnFound const& onFound, OnError const& onError) = 0;
    virtual void createSessionOf(SmartPtr<RemoteAccessConfigurationValue> const& configuration,
        SmartPtr<Inquiry> const& inquiry, SmartPtr<Supporter> const& supporter, OnFound const& onCreated,
        OnError const& onError)
        = 0;
    virtual void findSessionOf(SmartPtr<Inquiry> const& inquiry, OnFound const& onFound, OnError const& onError) = 0;
    virtual void destroySessionAt(SessionIdentity const& session, OnDone const& onDone, OnError const& onError) = 0;
    // What a request list asks: a chat by its identity (another class fails with sl_WrongType),
    // and the removal of a request with its description, chats and session.
    virtual void findChat(Identity const& identity, OnFound const& onFound, OnError const& onError) = 0;
    virtual void destroyInquiry(SmartPtr<Inquiry> const& inquiry, OnDone const& onDone, OnError const& onError) = 0;

    // The typed look-ups of users, their resources and computers, each reported after the call has
    // returned; an entry of another class fails with sl_WrongType. Without the facade's server
    // connection they fail with sl_NotConnectedToServer, and the list find answers an empty list.
    using OnUser = std::function<void(SmartPtr<User> const&)>;
    using OnResource = std::function<void(SmartPtr<WindowsSessionResource> const&)>;
    using OnComputer = std::function<void(SmartPtr<Computer> const&)>;
    using UserWithResource = std::pair<SmartPtr<User>, SmartPtr<WindowsSessionResource>>;
    using UsersWithResources = SmartPtr<hx::smart_ptr::CreatePtrType<std::deque<UserWithResource>>>;
    using OnUsersWithResources = std::function<void(UsersWithResources const&)>;
    virtual void findUser(UserIdentity const& identity, OnUser const& onFound, OnError const& onError);
    virtual void findWindowsResourceOfUser(
        SmartPtr<User> const& user, OnResource const& onFound, OnError const& onError);
    virtual void findWindowsResourceOfUserIdentity(
        UserIdentity const& identity, OnResource const& onFound, OnError const& onError);
    virtual void findComputerByUser(SmartPtr<User> const& user, OnComputer const& onFound, OnError const& onError);
    virtual void findUserWithResourcesByComputer(
        SmartPtr<Computer> const& computer, OnUsersWithResources const& onDone, OnError const& onError);

    // The server objects at the identities that are found, once, after the call has returned;
    // missing ones are left out. Without a server connection the list is empty.
    virtual void findServerObjects(std::deque<Identity> const& identities, OnList const& onDone);
    // A new support request of the supporter's company, made by the request factory: without a
    // session, with a session for remote access, with one for remote host access. Without a
    // server connection they fail with sl_NotConnectedToServer.
    virtual void createInquiryBySupporterWoSession(
        SmartPtr<Supporter> const& supporter, OnFound const& onCreated, OnError const& onError);
    virtual void createInquiryBySupporterWithSession(SmartPtr<Supporter> const& supporter,
        SmartPtr<RemoteAccessConfigurationValue> const& configuration, OnFound const& onCreated,
        OnError const& onError);
    virtual void createInquiryBySupporterForRH_Access(SmartPtr<Supporter> const& supporter,
        SmartPtr<RemoteAccessConfigurationValue> const& configuration, OnFound const& onCreated,
        OnError const& onError);

    // This computer's server record, found or made under a free name; reported once, after the
    // call has returned.
    virtual void createOrFindComputer(OnFound const& onFound, OnError const& onError) = 0;

    // The current resource of the session's presenter as `user` sees it, one per session; empty
    // where the facade cannot make one.
    virtual SmartPtr<CurrentResource> instanceOfCurrentResource(
        SmartPtr<Session> const& session, SmartPtr<User> const& user);

    // A new log service over a support request's history and chat (the history first), configured
    // and announced, not cached; empty where the facade cannot make one.
    virtual SmartPtr<LogEventToChatService> createLogEventToChatService(
        SmartPtr<Chat> const& history, SmartPtr<Chat> const& chat);

    template <class T> SmartPtr<T> instance()
    {
        return hx::smart_ptr::static_pointer_cast<T>(localInstance(T::type()));
    }
    template <class T> SmartPtr<T> findLocal() const
    {
        return hx::smart_ptr::static_pointer_cast<T>(findLocalObject(T::type()));
    }
    template <class T> SmartPtr<T> newDistributed()
    {
        return hx::smart_ptr::dynamic_pointer_cast<T>(createDistributedObject(T::type()));
    }

protected:
    virtual ~DO_Shortcuts() = default;
};

} // namespace application::dm
