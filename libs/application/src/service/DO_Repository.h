// application::service::DO_Repository: the one entry point through which states, views and
// factories reach domain objects; domain objects reach it only through the look-ups it implements
// (DO_Shortcuts). It owns the repositories behind it and hands each request to the right one. An isolated facade, for a
// process without a server connection, has the local repository only; the distributed and server object repositories
// are null there.
//
// Typed access to local objects takes a class's type name from its static type() and converts the
// repository's result to that class without a run-time check: the type name decides the class.
//
// A connected facade also has the distributed and the server object repositories and forwards the
// server and distributed operations to them; on an isolated facade those operations fail with
// sl_NotConnectedToServer, posted. Typed results of the asynchronous operations, and every object a
// chained look-up passes on, are converted with a check, because the identities they follow come
// from the server's store: another class fails with sl_WrongType.
//
// Asynchronous operations report through exactly one of their callbacks, from a queued task,
// except where an operation says it answers at once.
//
// Made and destroyed by the model builder, before the service registry goes; bound to the domain
// model's thread; no lock. Its CallBack part owns the connections of its chained look-ups, which
// its destructor cuts first, so a chain still waiting then calls neither callback.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/Identity.h"
#include "policies/CallPolicy.h"
#include "service/ChainedLookup.h"
#include "service/DistributedDO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "vorna/VersionInfo.h"
#include "vorna/VornaEnums.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>

namespace service {
class CompanyProperties;
class ServiceRepository;
} // namespace service

namespace application::dm {
class Chat;
class CompanyAccount;
class CompanyAccountName;
class Computer;
class ComputerInquiries;
class CurrentResource;
class Inquiries;
class Inquiry;
class InquiryArchived;
class LocalComputer;
class LogEventToChatService;
class LoggedOnUser;
class PeriodicUpdater;
class ProductVersion;
class RemoteAccessConfigurationValue;
class Session;
class SessionName;
class Supporter;
class SupporterConfig;
class User;
class UserIdentity;
class WindowsSessionResource;
} // namespace application::dm

namespace application::service {

class PeriodicUpdaterFactory;
class ServerDO_Repository;

class DO_Repository : public dm::DO_Shortcuts, public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
    enum class SetupProperties { Isolated = 0, Connected = 1 };
    using ObjectList = SmartPtr<LocalDO_Repository::ObjectList>;
    using OnFound = std::function<void(SmartPtr<dm::DomainObject> const&)>;
    using OnList = std::function<void(ObjectList const&)>;
    using OnDone = std::function<void()>;
    using OnSessionName = std::function<void(SmartPtr<dm::SessionName> const&)>;
    using OnInquiry = std::function<void(SmartPtr<dm::Inquiry> const&)>;
    using OnSession = std::function<void(SmartPtr<dm::Session> const&)>;
    using OnSupporter = std::function<void(SmartPtr<dm::Supporter> const&)>;
    using OnUser = std::function<void(SmartPtr<dm::User> const&)>;
    using OnResource = std::function<void(SmartPtr<dm::WindowsSessionResource> const&)>;
    using UserWithResource = std::pair<SmartPtr<dm::User>, SmartPtr<dm::WindowsSessionResource>>;
    using UsersWithResources = SmartPtr<hx::smart_ptr::CreatePtrType<std::deque<UserWithResource>>>;
    using OnUsersWithResources = std::function<void(UsersWithResources const&)>;
    using OnComputer = std::function<void(SmartPtr<dm::Computer> const&)>;
    using OnComputerInquiries = std::function<void(SmartPtr<dm::ComputerInquiries> const&)>;
    using OnCompanyAccount = std::function<void(SmartPtr<dm::CompanyAccount> const&)>;

    // A new facade with the local repository only, owned by the caller.
    static DO_Repository* createIsolated_Repository(::service::ServiceRepository* services);
    // A new facade with the distributed and the server object repositories too, owned by the caller.
    static DO_Repository* createConnected_Repository(::service::ServiceRepository* services);

    explicit DO_Repository(::service::ServiceRepository* services, SetupProperties setup = SetupProperties::Isolated);
    // Announces the end on onDestroy(), cuts the facade's own connections, deletes the server, then
    // the distributed repository, then the local one, which runs the shutdown hooks of its cached
    // objects.
    ~DO_Repository() override;

    ::service::ServiceRepository* serviceRepo() const { return mServices; }
    LocalDO_Repository* localRepo() const { return mLocalRepo; }
    // Null in an isolated facade.
    DistributedDO_Repository* distributedDO_Repo() const { return mDistributedRepo; }
    ServerDO_Repository* serverDO_Repo() const { return mServerRepo; }

    // Whether the registry's "RpcService" exists and is connected; it is made by this request
    // where it has a creator.
    bool isConnectedToServer() const;
    // The change signal of "RpcService": every change of the server connection. The registry must
    // be able to make that service.
    hx::delegate::signal0<void>& changedConnectionEvent() const;

    // The look-ups of domain objects; instance<T>() and findLocal<T>() come with them.
    SmartPtr<dm::DomainObject> localInstance(std::string const& type) override;
    SmartPtr<dm::DomainObject> findLocalObject(std::string const& type) const override;
    SmartPtr<dm::DomainObject> createDistributedObject(std::string const& type) override;
    void findDistributed(std::deque<dm::Identity> const& identities, OnList const& onDone) override;
    // A new configured T with its type name as identity, not cached.
    template <class T, class... Args> SmartPtr<T> createLocalSingleton(Args&&... args)
    {
        return cast<T>(mLocalRepo->create<T>(std::forward<Args>(args)...));
    }
    // A new configured T with `name` as identity, not cached.
    template <class T, class... Args> SmartPtr<T> createLocal_w_Name(std::string const& name, Args&&... args)
    {
        return cast<T>(mLocalRepo->create_w_name<T>(name, std::forward<Args>(args)...));
    }

    // Drops the local current resources that nobody else holds.
    void cleanUpCaches();

    // The cached product version, made on first use from the running program's version text with
    // unset later parts 0.
    SmartPtr<dm::ProductVersion> instanceOfProductVersion();
    // The cached current resource of the session's address, made on first use for that session
    // and `user`; a later call returns it whatever user it names. Empty when the type is not
    // registered.
    SmartPtr<dm::CurrentResource> instanceOfCurrentResource(
        SmartPtr<dm::Session> const& session, SmartPtr<dm::User> const& user) override;

    // The cached periodic updater of the version range and role, made on first use; empty on an
    // isolated facade.
    SmartPtr<dm::PeriodicUpdater> instanceOfPeriodicUpdater(
        vorna::VersionRange const& versions, vorna::COMPONENT_ROLE role);
    // The same for the running product's version range and setup role.
    SmartPtr<dm::PeriodicUpdater> instanceOfPeriodicUpdaterWithCurrentProperties() override;
    // A support request's calls: the facade's own look-ups and session operations below.
    void findComputerInquiriesOf(dm::Identity const& computer, OnFound const& onFound, OnError const& onError) override;
    // By a new computer factory with the machine's lock code.
    void createOrFindComputer(OnFound const& onFound, OnError const& onError) override;
    void createSessionOf(SmartPtr<dm::RemoteAccessConfigurationValue> const& configuration,
        SmartPtr<dm::Inquiry> const& inquiry, SmartPtr<dm::Supporter> const& supporter, OnFound const& onCreated,
        OnError const& onError) override;
    void findSessionOf(SmartPtr<dm::Inquiry> const& inquiry, OnFound const& onFound, OnError const& onError) override;
    void destroySessionAt(dm::SessionIdentity const& session, OnDone const& onDone, OnError const& onError) override;

    // A new own distributed T, configured with `args` through T's set(...) before its creation
    // hook and publication; empty when T is not registered or the facade is isolated.
    template <class T, class... Args> SmartPtr<T> createDistributed(Args&&... args)
    {
        if (!mDistributedRepo)
            return {};
        if constexpr (sizeof...(Args) == 0) {
            return checkedCast<T>(mDistributedRepo->create(T::type()));
        } else {
            SmartPtr<T> const object = checkedCast<T>(mDistributedRepo->resolve(T::type()));
            if (object) {
                object->set(std::forward<Args>(args)...);
                mDistributedRepo->onCreationDone(object);
            }
            return object;
        }
    }

    // A non-empty identity without both a type and a name fails with hx_WrongParameter, posted,
    // and asks nothing of the server.
    void findOnServer(dm::Identity const& identity, OnFound const& onFound, OnError const& onError) override;
    void findOnServer(
        dm::Identity const& identity, std::string const& lockCode, OnFound const& onFound, OnError const& onError);
    // What was found, once; never an error.
    void findOnServer(dm::IdentitiesBase<dm::Identity> const& identities, OnList const& onDone);
    void findServerObjects(std::deque<dm::Identity> const& identities, OnList const& onDone) override;
    // A new server object with no lock code.
    void createOnServer(dm::Identity const& identity, OnFound const& onFound, OnError const& onError);
    void removeServerDOs(
        dm::IdentitiesBase<dm::Identity> const& identities, OnDone const& onDone, OnError const& onError);
    void removeDistributedDO(
        SmartPtr<dm::DistributedDO_Base> const& object, OnDone const& onDone, OnError const& onError);

    void findSessionName(dm::SessionNameIdentity const& identity, OnSessionName const& onFound, OnError const& onError);
    void findInquiryByIdentity(dm::InquiryIdentity const& identity, OnInquiry const& onFound, OnError const& onError);
    // The inquiry under the session name's "Inquiry"; hx_DoesNotExists, posted, when the session
    // name has no data from the server.
    void findInquiry(SmartPtr<dm::SessionName> const& sessionName, OnInquiry const& onFound, OnError const& onError);
    // The session at the address under the inquiry's "AssignedRemoteAccess"; an empty inquiry
    // fails with sl_WrongState at once, before the call returns.
    void findSessionByInquiry(SmartPtr<dm::Inquiry> const& inquiry, OnSession const& onFound, OnError const& onError);
    // Chained look-ups: the first failing step's error, unchanged.
    void findInquiryBySessionNameIdentity(
        dm::SessionNameIdentity const& identity, OnInquiry const& onFound, OnError const& onError);
    void findSessionByInquiryIdentity(
        dm::InquiryIdentity const& identity, OnSession const& onFound, OnError const& onError);
    void findSessionBySessionNameIdentity(
        dm::SessionNameIdentity const& identity, OnSession const& onFound, OnError const& onError);

    // Chats, each request served by a new chat factory that reports to the callbacks itself. An
    // empty chat is destroyed at once, before the call returns; a chat of another class than the
    // one the local repository makes fails with sl_WrongType, posted.
    void createChat(OnFound const& onCreated, OnError const& onError);
    void findChat(dm::Identity const& identity, OnFound const& onFound, OnError const& onError) override;
    void destroyChat(SmartPtr<dm::Chat> const& chat, OnDone const& onDone, OnError const& onError);
    SmartPtr<dm::LogEventToChatService> createLogEventToChatService(
        SmartPtr<dm::Chat> const& history, SmartPtr<dm::Chat> const& chat) override;
    // Chained look-up: the chat's server objects, then their removal.
    void destroyChatByIdentity(dm::ChatIdentity const& identity, OnDone const& onDone, OnError const& onError);

    // Sessions, each request served by a new session factory that reports to the callbacks itself.
    // A creation reports the new session, or fails with sl_WrongState for an empty inquiry or
    // supporter; destroying a session this process did not make, or none, fails with
    // sl_WrongState. Both are posted.
    void createSession(SmartPtr<dm::RemoteAccessConfigurationValue> const& configuration,
        SmartPtr<dm::Inquiry> const& inquiry, SmartPtr<dm::Supporter> const& supporter, OnFound const& onCreated,
        OnError const& onError);
    void destroySession(SmartPtr<dm::Session> const& session, OnDone const& onDone, OnError const& onError);
    // Chained look-up: the distributed object at `identity`, then its destruction; an empty
    // identity fails with hx_WrongName, an object of another class with sl_WrongType.
    void destroySessionByIdentity(dm::SessionIdentity const& identity, OnDone const& onDone, OnError const& onError);

    // Support requests, each request served by a new inquiry factory that reports to the callbacks
    // itself. A supporter's request is reserved for and assigned to him: with a session started
    // with the configuration, reason 4 or, for access to a remote host, 5, reported once the
    // session exists; without one, reason 2. A customer's goes into the list of the company with
    // that public number, reason 1. An empty supporter or request is refused with sl_WrongState,
    // posted.
    void createInquiryBySupporterWithSession(SmartPtr<dm::Supporter> const& supporter,
        SmartPtr<dm::RemoteAccessConfigurationValue> const& configuration, OnFound const& onCreated,
        OnError const& onError) override;
    void createInquiryBySupporterForRH_Access(SmartPtr<dm::Supporter> const& supporter,
        SmartPtr<dm::RemoteAccessConfigurationValue> const& configuration, OnFound const& onCreated,
        OnError const& onError) override;
    void createInquiryBySupporterWoSession(
        SmartPtr<dm::Supporter> const& supporter, OnFound const& onCreated, OnError const& onError) override;
    void createInquiryByClient(dm::CompanyAccountNameIdentity const& company, SmartPtr<dm::LoggedOnUser> const& user,
        std::string const& clientCompanyName, std::string const& clientName, std::string const& clientPhone,
        std::string const& description, std::string const& title, OnFound const& onCreated, OnError const& onError);
    void destroyInquiry(SmartPtr<dm::Inquiry> const& inquiry, OnDone const& onDone, OnError const& onError) override;

    // Read models of support requests, each request served by a new read-model factory that
    // reports to the callbacks itself: the active one of the request found by its identity, or of
    // the request given, or a new one of the archived record, reported after the call has
    // returned. An empty request or record is refused with sl_WrongState, posted. The re-creation
    // of an archived request is one new request factory's; an empty record or list is refused the
    // same way.
    void createInquiryRdModelProjection(
        dm::InquiryIdentity const& identity, OnFound const& onCreated, OnError const& onError) override;
    void createInquiryRdModelProjection(
        SmartPtr<dm::Inquiry> const& inquiry, OnFound const& onCreated, OnError const& onError) override;
    void createInquiryRdModelProjection(
        SmartPtr<dm::InquiryArchived> const& archived, OnFound const& onCreated, OnError const& onError) override;
    void recreateInquiryFromArchive(SmartPtr<dm::InquiryArchived> const& archived, SmartPtr<dm::Inquiries> const& list,
        OnFound const& onCreated, OnError const& onError) override;

    // The published user object at `identity` when it is a supporter; another class fails with
    // sl_WrongType.
    void findSupporter(dm::Identity const& identity, OnSupporter const& onFound, OnError const& onError);
    void findComputer(dm::Identity const& identity, OnComputer const& onFound, OnError const& onError);
    // The computer the user works at; a user naming none fails as an empty identity does.
    void findComputerByUser(SmartPtr<dm::User> const& user, OnComputer const& onFound, OnError const& onError) override;
    // Chained look-up: the user, then its computer.
    void findComputerByUserIdentity(
        dm::UserIdentity const& identity, OnComputer const& onFound, OnError const& onError);
    void findUser(dm::UserIdentity const& identity, OnUser const& onFound, OnError const& onError) override;
    // The published resource at `identity`.
    void findWindowsResource(dm::Identity const& identity, OnResource const& onFound, OnError const& onError);
    // The published resource at the user's resourceIdentity().
    void findWindowsResourceOfUser(
        SmartPtr<dm::User> const& user, OnResource const& onFound, OnError const& onError) override;
    // Chained look-up: the user, then its resource.
    void findWindowsResourceOfUserIdentity(
        dm::UserIdentity const& identity, OnResource const& onFound, OnError const& onError) override;

    // List finds: what is not found, or is of another class, is left out; the error callbacks are
    // never called.
    // The users signed on to the computer, in the order their finds report; an empty computer
    // gives an empty list at once, before the call returns.
    void findUsersOfComputer(SmartPtr<dm::Computer> const& computer, OnList const& onDone, OnError const& onError);
    // The published resources of the users, in the order their finds report.
    void findWindowsResourceOfUsers(ObjectList const& users, OnList const& onDone, OnError const& onError);
    void findResourcesByComputer(SmartPtr<dm::Computer> const& computer, OnList const& onDone, OnError const& onError);
    // Each user whose published resource is found, with it, in the order of `users`.
    void findUserWithResourcesByUsers(
        ObjectList const& users, OnUsersWithResources const& onDone, OnError const& onError);
    void findUserWithResourcesByComputer(
        SmartPtr<dm::Computer> const& computer, OnUsersWithResources const& onDone, OnError const& onError) override;
    // Pairs each user with the resource at its resourceIdentity(); of resources at one address the
    // first counts. Called inside the call.
    static void zipResourcesAndUser(
        ObjectList const& resources, ObjectList const& users, OnUsersWithResources const& onDone);
    // The computer's list under its "Inquiries~" identity, created empty when the server has none.
    void findComputerInquiriesByComputer(
        SmartPtr<dm::Computer> const& computer, OnComputerInquiries const& onFound, OnError const& onError);
    // Chained look-up: the computer, then its list.
    void findComputerInquiriesByComputerIdentity(
        dm::Identity const& identity, OnComputerInquiries const& onFound, OnError const& onError);
    // Chained look-up: the user's computer, then its list.
    void findComputerInquiriesByUser(
        SmartPtr<dm::User> const& user, OnComputerInquiries const& onFound, OnError const& onError);
    // The inquiries the list names that are found; never an error.
    void findInquiriesByComputerInquiries(
        SmartPtr<dm::ComputerInquiries> const& list, OnList const& onDone, OnError const& onError);
    // Chained look-up: the list under the local computer's "Inquiries~" identity, then its
    // inquiries. An empty local computer fails with sl_WrongState at once, one that knows no
    // computer yet with hx_DoesNotExists, posted.
    void findInquiriesByLocalComputer(
        SmartPtr<dm::LocalComputer> const& localComputer, OnList const& onDone, OnError const& onError);

    // Company accounts of supporters and of the supporters support requests are assigned to.
    // The account the supporter is logged in to; a supporter logged off fails as an empty
    // identity does.
    void findCompanyAccountOfSupporter(
        SmartPtr<dm::Supporter> const& supporter, OnCompanyAccount const& onFound, OnError const& onError);
    // Chained look-up: the supporter at `identity`, then its account.
    void findCompanyAccountOfUserIdentity(
        dm::UserIdentity const& identity, OnCompanyAccount const& onFound, OnError const& onError);
    // The account of the supporter the inquiry is assigned to; an unassigned one fails with
    // hx_DoesNotExists, posted, and an empty one with sl_WrongState at once.
    void findCompanyAccountOfInquiryOwner(
        SmartPtr<dm::Inquiry> const& inquiry, OnCompanyAccount const& onFound, OnError const& onError);
    // Chained look-up: the inquiry of the session name, then its owner's account.
    void findCompanyAccountOfInquiryOwnerBySessionNameIdentity(
        dm::SessionNameIdentity const& identity, OnCompanyAccount const& onFound, OnError const& onError);

    // A company account by its identity, through a company-account factory.
    void findCompanyAccountFromCompanyAccountIdentity(
        dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError);
    // A company account from its public number: the number's object, then the account it names.
    void findCompanyAccountFromCompanyAccountNameIdentity(
        dm::CompanyAccountNameIdentity const& identity, OnFound const& onFound, OnError const& onError);
    // The account the name object names; an object of another type fails with sl_WrongType at
    // once.
    void findCompanyAccountFromCompanyAccountName(
        SmartPtr<dm::CompanyAccountName> const& name, OnFound const& onFound, OnError const& onError);
    // The logged-in supporter's account, found or made with a new public number and its lists,
    // through a company-account factory that holds itself until it has reported. Not logged in,
    // both fail with sl_SessionNotAuthenticated within the call.
    void createOrFindCompanyAccountForLocalAdmin(
        dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError) override;
    // The same; the login's company properties go into the account, found or made.
    void createOrFindCompanyAccountForTeamAdmin(SmartPtr<::service::CompanyProperties> const& properties,
        dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError) override;
    // Through a supporter-configuration factory made for the call.
    SmartPtr<dm::SupporterConfig> createSupporterConfig(
        SmartPtr<::service::SupporterDescriptionValue> const& description, dm::Supporter const& supporter) override;

    // A company account's lists: support requests, their archive and the assigned computers.
    // A find-or-create creates the list only when the find reports it missing (hx_DoesNotExists);
    // the caller then sees the creation's result. Every other failure of the find is reported once,
    // unchanged, and nothing is written. The create steps are those of the find-or-create
    // operations; the find's error is not read.
    void findInquiriesFromCompanyAccount(
        SmartPtr<dm::CompanyAccount> const& account, OnFound const& onFound, OnError const& onError);
    void findOrCreateInquiriesFromCompanyAccount(
        SmartPtr<dm::CompanyAccount> const& account, OnFound const& onFound, OnError const& onError);
    void createInquiriesFromCompanyAccount(
        hx::ErrorID, SmartPtr<dm::CompanyAccount> const& account, OnFound const& onFound, OnError const& onError);
    void findInquiriesArchiveFromCompanyAccount(
        SmartPtr<dm::CompanyAccount> const& account, OnFound const& onFound, OnError const& onError);
    void findOrCreateInquiriesArchiveFromCompanyAccount(
        SmartPtr<dm::CompanyAccount> const& account, OnFound const& onFound, OnError const& onError);
    void createInquiriesArchiveFromCompanyAccount(
        hx::ErrorID, SmartPtr<dm::CompanyAccount> const& account, OnFound const& onFound, OnError const& onError);
    void findAssignedComputersFromCompanyAccount(
        SmartPtr<dm::CompanyAccount> const& account, OnFound const& onFound, OnError const& onError);
    void findOrCreateAssignedComputersFromCompanyAccount(
        SmartPtr<dm::CompanyAccount> const& account, OnFound const& onFound, OnError const& onError);
    void createAssignedComputersFromCompanyAccount(
        hx::ErrorID, SmartPtr<dm::CompanyAccount> const& account, OnFound const& onFound, OnError const& onError);
    // Chained look-ups from an account's identity, or a supporter's, read at the call: the
    // account, then its list. An account not found ends them with the find's error, creating
    // nothing.
    void findInquiriesFromCompanyAccountIdentity(
        dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError);
    void findOrCreateInquiriesFromCompanyAccountIdentity(
        dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError);
    void findInquiriesArchiveFromCompanyAccountIdentity(
        dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError);
    void findOrCreateInquiriesArchiveFromCompanyAccountIdentity(
        dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError);
    void findAssignedComputersFromCompanyAccountIdentity(
        dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError);
    void findOrCreateAssignedComputersFromCompanyAccountIdentity(
        dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError);
    void findInquiriesFromSupporter(
        SmartPtr<dm::Supporter> const& supporter, OnFound const& onFound, OnError const& onError);
    void findInquiriesArchiveFromSupporter(
        SmartPtr<dm::Supporter> const& supporter, OnFound const& onFound, OnError const& onError);
    void findOrCreateInquiriesArchiveFromSupporter(
        SmartPtr<dm::Supporter> const& supporter, OnFound const& onFound, OnError const& onError);
    // Chained look-ups from a public number: the account, then its list.
    void findInquiriesFromCompanyAccountNameIdentity(
        dm::CompanyAccountNameIdentity const& identity, OnFound const& onFound, OnError const& onError);
    void findAssignedComputersFromCompanyAccountNameIdentity(
        dm::CompanyAccountNameIdentity const& identity, OnFound const& onFound, OnError const& onError);
    void findOrCreateAssignedComputersFromCompanyAccountIdentity(
        dm::CompanyAccountNameIdentity const& identity, OnFound const& onFound, OnError const& onError);

    // Emitted when the facade is being destroyed.
    hx::delegate::signal0<void>& onDestroy() { return mOnDestroy; }

private:
    using CreateListStep
        = void (DO_Repository::*)(hx::ErrorID, SmartPtr<dm::CompanyAccount> const&, OnFound const&, OnError const&);
    // Finds `list`; a find that reports it missing runs `create`, a step owned by the facade, so a
    // facade gone meanwhile creates nothing.
    void findOrCreateList(std::string const& list, SmartPtr<dm::CompanyAccount> const& account, CreateListStep create,
        OnFound const& onFound, OnError const& onError);
    using AccountStep = void (DO_Repository::*)(SmartPtr<dm::CompanyAccount> const&, OnFound const&, OnError const&);
    // The account at `identity`, then `step` with it.
    void fromAccountIdentity(
        dm::CompanyAccountIdentity const& identity, AccountStep step, OnFound const& onFound, OnError const& onError);
    // Posts the list to the facade's thread.
    void postList(OnList const& onDone, ObjectList const& list) const;
    // Posts the error to the facade's thread.
    void postError(OnError const& onError, hx::ErrorID error) const;
    // False, with sl_NotConnectedToServer posted, on an isolated facade.
    bool connected(OnError const& onError) const;
    // False, with sl_WrongState posted, for an empty object argument.
    bool given(bool present, OnError const& onError) const;
    // False, with sl_WrongType posted, for an identity of another class than a chat. Chat
    // identities often come from the store: another class's name would make the chat's objects out
    // of it and cache the chat under that object's identity. An empty one is the store's to reject.
    bool namesAChat(dm::Identity const& identity, OnError const& onError) const;

    template <class T> static SmartPtr<T> cast(SmartPtr<dm::DomainObject> const& object)
    {
        return hx::smart_ptr::static_pointer_cast<T>(object);
    }

    ::service::ServiceRepository* mServices;
    LocalDO_Repository* mLocalRepo = nullptr;
    DistributedDO_Repository* mDistributedRepo = nullptr;
    ServerDO_Repository* mServerRepo = nullptr;
    SmartPtr<PeriodicUpdaterFactory> mPeriodicUpdaterFactory;
    hx::delegate::signal0<void> mOnDestroy;
};

} // namespace application::service
