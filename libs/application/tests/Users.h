// What the tests of the user objects put around them: a facade of their own (the local objects by
// type, the read models a test hands out, the periodic updater), settings with a computer, an
// alias and a transfer folder, this computer's support request with its member and controller, a
// read model whose state a test sets, and the real OS abstraction. Everything is made and used on
// one worker, as on the domain model's thread; incoming calls are played through the fake RPC
// service's receiver.
#pragma once

#include "FakeRpcService.h"
#include "LocalSettings.h"

#include "hx_test/Workers.h"

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/LogEventService.h"
#include "domainmodel/computer/CurrentResource.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/SupporterConfig.h"
#include "domainmodel/user/User.h"
#include "network/SupporterDescriptionValue.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "service/ServiceRepository.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace application::test {

using AnswerLines = std::vector<std::string>;

// The settings a user reads: computer, alias, transfer folder.
class UserSettings : public LocalSettings {
public:
    dm::ComputerIdentity getComputerIdentity() override { return computer; }
    std::string getLocalFileTransferTarget() override { return transferFolder; }
    std::string getUserAlias() override { return userAlias; }

    dm::ComputerIdentity computer = dm::ComputerIdentity("pc7");
    std::string transferFolder;
    std::string userAlias;
};

// This computer's support request as the test sets it.
class Membership : public dm::LocalComputerInquiryImpl {
public:
    SmartPtr<dm::InquiryRdModelProjection> currentInquiry() const override { return current; }
    SmartPtr<dm::User> myselfWithinInquiry() const override { return member; }
    std::string sessionControllerHome() const override { return controller; }

    SmartPtr<dm::InquiryRdModelProjection> current;
    SmartPtr<dm::User> member;
    std::string controller;
};

// A read model with the identity and the state flags the test gives it; the rest as an active
// one without bindings answers.
class StateReadModel : public dm::InquiryRdModelProjectionActive {
public:
    dm::InquiryIdentity identity() const override { return dm::InquiryIdentity(name); }
    SmartPtr<dm::Inquiry> inquiry() const override { return live; }
    SmartPtr<dm::Session> assignedSession() const override { return nullptr; }
    bool isValid() const override { return true; }
    bool isActiveInquiry() const override { return true; }
    bool isNew() const override { return fresh; }
    bool isAssigned() const override { return assigned; }
    bool isFinished() const override { return finished; }
    bool isErased() const override { return erased; }

    std::string name = "1";
    SmartPtr<dm::Inquiry> live;
    bool fresh = false;
    bool assigned = false;
    bool finished = false;
    bool erased = false;
};

// The facade as a user object sees it. Read models are asked for and answered by the test.
class UserShortcuts : public dm::DO_Shortcuts {
public:
    struct ReadModelRequest {
        dm::Identity identity;
        OnFound onFound;
        OnError onError;
    };

    SmartPtr<dm::DomainObject> localInstance(std::string const& type) override { return findLocalObject(type); }
    SmartPtr<dm::DomainObject> findLocalObject(std::string const& type) const override
    {
        auto const found = objects.find(type);
        return found == objects.end() ? nullptr : found->second;
    }
    SmartPtr<dm::DomainObject> createDistributedObject(std::string const&) override { return nullptr; }
    // The published objects the test put into `distributed`, at once.
    void findDistributed(std::deque<dm::Identity> const& identities, OnList const& onDone) override
    {
        ObjectList const found(new ObjectList::element_type());
        for (dm::Identity const& identity : identities)
            if (distributed.count(identity))
                found->push_back(distributed.at(identity));
        onDone(found);
    }
    void createInquiryRdModelProjection(
        dm::InquiryIdentity const& identity, OnFound const& onCreated, OnError const& onError) override
    {
        readModelRequests.push_back({ identity, onCreated, onError });
    }
    void createInquiryRdModelProjection(SmartPtr<dm::Inquiry> const&, OnFound const&, OnError const&) override { }
    void createInquiryRdModelProjection(SmartPtr<dm::InquiryArchived> const&, OnFound const&, OnError const&) override
    {
    }
    void recreateInquiryFromArchive(
        SmartPtr<dm::InquiryArchived> const&, SmartPtr<dm::Inquiries> const&, OnFound const&, OnError const&) override
    {
    }
    SmartPtr<dm::PeriodicUpdater> instanceOfPeriodicUpdaterWithCurrentProperties() override { return updater; }
    // Notes "<session address> <user identity>" and hands out `currentResource`.
    SmartPtr<dm::CurrentResource> instanceOfCurrentResource(
        SmartPtr<dm::Session> const& session, SmartPtr<dm::User> const& user) override
    {
        resourceRequests.push_back(session->getAddr() + " " + (user ? user->getIdentity() : std::string("-")));
        return currentResource;
    }
    void findOnServer(dm::Identity const& identity, OnFound const& onFound, OnError const& onError) override
    {
        serverLookups.push_back({ identity, onFound, onError });
    }
    void createOrFindCompanyAccountForLocalAdmin(
        dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError) override
    {
        serverLookups.push_back({ dm::Identity("local admin " + identity), onFound, onError });
    }
    void createOrFindCompanyAccountForTeamAdmin(SmartPtr<::service::CompanyProperties> const&,
        dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError) override
    {
        serverLookups.push_back({ dm::Identity("team admin " + identity), onFound, onError });
    }
    SmartPtr<dm::SupporterConfig> createSupporterConfig(
        SmartPtr<::service::SupporterDescriptionValue> const& description, dm::Supporter const& supporter) override;
    void findComputerInquiriesOf(dm::Identity const& computer, OnFound const& onFound, OnError const& onError) override
    {
        serverLookups.push_back({ dm::Identity("computer list " + computer), onFound, onError });
    }
    void createOrFindComputer(OnFound const& onFound, OnError const& onError) override
    {
        computerRequests.push_back({ dm::Identity("this computer"), onFound, onError });
    }
    void createSessionOf(SmartPtr<dm::RemoteAccessConfigurationValue> const&, SmartPtr<dm::Inquiry> const&,
        SmartPtr<dm::Supporter> const&, OnFound const& onCreated, OnError const& onError) override
    {
        serverLookups.push_back({ dm::Identity("new session"), onCreated, onError });
    }
    void findSessionOf(SmartPtr<dm::Inquiry> const&, OnFound const& onFound, OnError const& onError) override
    {
        serverLookups.push_back({ dm::Identity("session"), onFound, onError });
    }
    void destroySessionAt(dm::SessionIdentity const& session, OnDone const& onDone, OnError const& onError) override
    {
        serverLookups.push_back({ dm::Identity("destroy " + session),
            [onDone](SmartPtr<dm::DomainObject> const&) {
                if (onDone)
                    onDone();
            },
            onError });
    }
    void findChat(dm::Identity const& identity, OnFound const& onFound, OnError const& onError) override
    {
        serverLookups.push_back({ dm::Identity("chat " + identity), onFound, onError });
    }
    void destroyInquiry(SmartPtr<dm::Inquiry> const& inquiry, OnDone const& onDone, OnError const& onError) override
    {
        serverLookups.push_back({ dm::Identity("destroy request " + inquiry->getIdentity()),
            [onDone](SmartPtr<dm::DomainObject> const&) {
                if (onDone)
                    onDone();
            },
            onError });
    }

    std::map<std::string, SmartPtr<dm::DomainObject>> objects;
    std::map<std::string, SmartPtr<dm::DomainObject>> distributed;
    std::vector<ReadModelRequest> readModelRequests;
    // Server look-ups and company-account requests, named by what was asked.
    std::vector<ReadModelRequest> serverLookups;
    // The requests for this computer's server record.
    std::vector<ReadModelRequest> computerRequests;
    SmartPtr<dm::PeriodicUpdater> updater;
    SmartPtr<dm::CurrentResource> currentResource;
    std::vector<std::string> resourceRequests;
};

// The factory's choice, made here as the facade makes it.
inline SmartPtr<dm::SupporterConfig> UserShortcuts::createSupporterConfig(
    SmartPtr<::service::SupporterDescriptionValue> const& description, dm::Supporter const& supporter)
{
    if (description && description->mRoles != ::service::localAdmin)
        return SmartPtr<dm::SupporterConfig>(new dm::SupporterConfigCloud(description));
    return SmartPtr<dm::SupporterConfig>(new dm::SupporterConfigLocal(*this, supporter.logonPath()));
}

// Writes "event <id> <tokens...>" for each session-log event.
struct UserEventLines : hx::delegate::CallBack {
    ~UserEventLines() override { disconnect_all(); }
    void onEvent(dm::LogEvent const& event)
    {
        std::string line = "event " + std::to_string(int(event.id));
        for (std::string const& token : event.tokens)
            line.append(" ").append(token);
        lines.push_back(line);
    }
    AnswerLines lines;
};

// The answers a caller of a remote function gets, as lines.
struct CallAnswers {
    dm::DistributedDO::OnResult result()
    {
        return [this](std::string const& text) { lines.push_back("result " + text); };
    }
    dm::DistributedDO::OnFailure failed()
    {
        return [this](hx::ErrorID error) { lines.push_back("error " + std::to_string(int(error))); };
    }
    AnswerLines lines;
};

// The surroundings of user objects at the home "homeA".
struct UserModel {
    UserModel()
    {
        on([&] {
            services = std::make_unique<::service::ServiceRepository>();
            rpc = new FakeRpcService("homeA");
            services->registerType(FakeRpcService::cServiceName, rpc);
            services->registerType<::service::OS_AbstractionServiceImpl>();
            settings = new UserSettings();
            membership = new Membership();
            logService = new dm::LogEventService();
            shortcuts.objects = { { dm::Configuration::type(), settings },
                { dm::LocalComputerInquiryImpl::type(), membership }, { dm::LogEventService::type(), logService } };
            logService->mLogEvent.connect(&events, &UserEventLines::onEvent);
        });
    }
    ~UserModel()
    {
        on([&] {
            for (SmartPtr<dm::DomainObject> const& object : made)
                object->onShutdownBegin();
            made.clear();
            membership->member = nullptr;
            membership->current = nullptr;
            shortcuts.objects.clear();
            shortcuts.distributed.clear();
            shortcuts.readModelRequests.clear();
            shortcuts.computerRequests.clear();
            events.disconnect_all();
            settings = nullptr;
            membership = nullptr;
            logService = nullptr;
            rpc = nullptr;
            services.reset();
        });
    }
    UserModel(UserModel const&) = delete;
    UserModel& operator=(UserModel const&) = delete;

    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    // Runs what the last step queued on the worker.
    void settle()
    {
        for (int hop = 0; hop < 3; ++hop)
            on([] {});
    }

    // An own user named `identity`, created; on the worker.
    template <class T> SmartPtr<T> own(std::string const& identity)
    {
        SmartPtr<T> user(new T());
        user->setServices(services.get());
        user->setRepository(&shortcuts);
        user->setIdentity(identity);
        user->setSyncState(dm::DistributedDO_Base::cInSync);
        user->set(settings->computer);
        user->onCreationDone();
        made.push_back(user);
        return user;
    }
    // A copy of the user at `address`, created; on the worker.
    template <class T> SmartPtr<T> copy(std::string const& address)
    {
        SmartPtr<T> user(new T());
        user->setServices(services.get());
        user->setRepository(&shortcuts);
        user->setForeignCopy(true);
        user->setAddr(address);
        user->setSyncState(dm::DistributedDO_Base::cInSync);
        user->onCreationDone();
        made.push_back(user);
        return user;
    }
    // Plays a call from `caller` to the function `key` ("<identity>::<name>"); on the worker.
    void call(std::string const& key, std::string const& caller, std::string const& params)
    {
        rpc->rcv().invoke(key, caller, params, answers.result(), answers.failed());
    }
    // Makes `user` this computer's member of a request whose session `controller` controls.
    void presents(SmartPtr<dm::User> const& user, std::string const& controller)
    {
        membership->member = user;
        membership->controller = controller;
    }

    hx::test::Worker worker;
    std::unique_ptr<::service::ServiceRepository> services;
    SmartPtr<FakeRpcService> rpc;
    SmartPtr<UserSettings> settings;
    SmartPtr<Membership> membership;
    SmartPtr<dm::LogEventService> logService;
    UserShortcuts shortcuts;
    UserEventLines events;
    CallAnswers answers;
    std::vector<SmartPtr<dm::DomainObject>> made;
};

} // namespace application::test
