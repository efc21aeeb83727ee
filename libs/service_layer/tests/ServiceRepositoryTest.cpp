/*
 * Checks how a ServiceRepository makes, keeps and ends services. The recording services write each
 * step of their life into the list behind gEvents, which the fixture sets before a test and clears
 * after it, so the tests can compare plain lists of texts. instance makes a service on the first
 * request and keeps it, while create makes one that is not kept. When the repository goes, it
 * shuts down the services it keeps and then releases them.
 */
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using service::Service;
using service::ServiceRepository;

// What the services of one repository did, in order.
std::vector<std::string>* gEvents = nullptr;

// Without a list the event is dropped, so a service that outlives the fixture does not write
// through a dangling pointer.
void record(std::string const& event)
{
    if (gEvents)
        gEvents->push_back(event);
}

// Each name gives a type of its own, and cServiceName is the name under which the repository finds
// it. The argument must be an array with static storage, which is why the names below are
// constexpr arrays and not string literals.
template <char const* Name> struct Recording : Service {
    static constexpr char const* cServiceName = Name;
    Recording() { record(std::string("made ") + Name); }
    ~Recording() override { record(std::string("gone ") + Name); }
    void onCreationDone() override
    {
        // The event is recorded before the call goes on to the base class, which still has to do
        // its own part of the step.
        record(std::string("created ") + Name);
        Service::onCreationDone();
    }
    void onShutdownBegin() override
    {
        record(std::string("shutdown ") + Name);
        Service::onShutdownBegin();
    }
};

constexpr char cAuth[] = "AuthService";
constexpr char cSecurity[] = "SecurityService";
constexpr char cSftp[] = "SFTP_ServerService";
constexpr char cExecute[] = "ExecuteService";
using Auth = Recording<cAuth>;
using Security = Recording<cSecurity>;
using Sftp = Recording<cSftp>;
using Execute = Recording<cExecute>;

// Asks for a sibling while it is being created.
constexpr char cNeedy[] = "NeedyService";
struct Needy : Recording<cNeedy> {
    void onCreationDone() override
    {
        // The sibling is fetched before the inherited method runs, so Auth is completely created
        // before "created NeedyService" is recorded.
        sibling = instance<Auth>();
        Recording::onCreationDone();
    }
    SmartPtr<Auth> sibling;
};

struct ServiceRepositoryTest : testing::Test {
    ServiceRepositoryTest() { gEvents = &events; }
    // Runs after the test body, so services held by its local variables still record their end
    // while the list exists.
    ~ServiceRepositoryTest() override { gEvents = nullptr; }
    std::vector<std::string> events;
};

TEST_F(ServiceRepositoryTest, ServiceIsMadeOnceOnItsFirstRequest)
{
    ServiceRepository repository;
    int configured = 0;
    // The callback runs between the constructor and onCreationDone: the service already knows its
    // repository, but its creation is not done.
    repository.registerType<Auth>([&](Service* service) {
        ++configured;
        EXPECT_EQ(service->serviceRepository(), &repository);
        EXPECT_FALSE(service->isCreationDone());
    });
    SmartPtr<Auth> const first = repository.instance<Auth>();
    SmartPtr<Service> const second = repository.instance("AuthService");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_TRUE(first->isCreationDone());
    EXPECT_EQ(configured, 1);
    // The second request, by name instead of by type, adds no event.
    EXPECT_EQ(events, (std::vector<std::string> { "made AuthService", "created AuthService" }));
}

TEST_F(ServiceRepositoryTest, UnknownNameGivesNullEveryTime)
{
    ServiceRepository repository;
    EXPECT_FALSE(repository.instance("UrpServerService"));
    EXPECT_FALSE(repository.create("UrpServerService"));
    repository.registerType<Auth>();
    EXPECT_FALSE(repository.instance("RdpServerService"));
    // Asking for an unknown name must not make the service that is registered under another one.
    EXPECT_TRUE(events.empty());
}

TEST_F(ServiceRepositoryTest, EnteredServicesAreKeptAndNullIsIgnored)
{
    ServiceRepository repository;
    // A null entry does not occupy the name, so the creator registered next still gets to make the
    // service.
    repository.registerType("AuthService", SmartPtr<Service>());
    repository.registerType<Auth>();
    SmartPtr<Service> const made = repository.instance("AuthService");
    SmartPtr<Service> const other(new Auth());
    // The name already has a made service, so this entry changes nothing and the first one is
    // still returned.
    repository.registerType("AuthService", other);
    EXPECT_EQ(repository.instance("AuthService").get(), made.get());
}

TEST_F(ServiceRepositoryTest, ASecondCreatorReplacesTheFirstButNotAMadeService)
{
    ServiceRepository repository;
    repository.registerType<Auth>();
    SmartPtr<Service> const made = repository.instance("AuthService");
    int configured = 0;
    repository.registerType<Auth>([&](Service*) { ++configured; });
    EXPECT_EQ(repository.instance("AuthService").get(), made.get());
    // Only now does the second creator run: the request through instance got the kept service and
    // called no creator, which leaves the count at 1.
    SmartPtr<Service> const fresh = repository.create("AuthService");
    EXPECT_EQ(configured, 1);
    EXPECT_NE(fresh.get(), made.get());
}

TEST_F(ServiceRepositoryTest, CreateMakesANewServiceEachTimeAndEntersNone)
{
    ServiceRepository repository;
    repository.registerType<Auth>();
    SmartPtr<Service> const one = repository.create("AuthService");
    SmartPtr<Service> const two = repository.create("AuthService");
    ASSERT_TRUE(one && two);
    EXPECT_NE(one.get(), two.get());
    EXPECT_TRUE(one->isCreationDone());
    // Shutdown reaches only services that the repository keeps, so those from create stay
    // untouched and their holder is responsible for ending them.
    repository.shutdownServices();
    EXPECT_FALSE(one->isShutdownBegun());
}

// Needy asks for Auth inside its own onCreationDone, so instance is entered again while the outer
// call is still at work and has to allow that.
TEST_F(ServiceRepositoryTest, SiblingAskedForDuringCreationIsEnteredFirst)
{
    ServiceRepository repository;
    repository.registerType<Auth>();
    repository.registerType<Needy>();
    SmartPtr<Needy> const needy = repository.instance<Needy>();
    ASSERT_TRUE(needy && needy->sibling);
    EXPECT_EQ(needy->sibling.get(), repository.instance("AuthService").get());
    EXPECT_EQ(events,
        (std::vector<std::string> {
            "made NeedyService", "made AuthService", "created AuthService", "created NeedyService" }));
}

TEST_F(ServiceRepositoryTest, ShutdownRunsInByteOrderOnMadeServicesOnlyThenReleasesThem)
{
    {
        ServiceRepository repository;
        repository.registerType<Security>();
        repository.registerType<Sftp>();
        repository.registerType<Execute>();
        repository.registerType<Auth>();
        // Registered but never requested: it must neither be made for the shutdown nor appear in
        // the events.
        repository.registerType<Needy>();
        repository.instance("SecurityService");
        repository.instance("SFTP_ServerService");
        repository.instance("AuthService");
        repository.instance("ExecuteService");
        // Forgets the events of the making; the closing brace destroys the repository and adds
        // four shutdowns and four ends, 8 in all.
        events.clear();
    }
    ASSERT_EQ(events.size(), 8U);
    // Names are ordered by their bytes, not by request: "SFTP_ServerService" comes before
    // "SecurityService" because 'F' is 70 and 'e' is 101.
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 4),
        (std::vector<std::string> { "shutdown AuthService", "shutdown ExecuteService", "shutdown SFTP_ServerService",
            "shutdown SecurityService" }));
    // The order of the releases is left open, so they are sorted before the comparison; only their
    // place after all shutdowns is fixed.
    std::vector<std::string> gone(events.begin() + 4, events.end());
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(gone,
        (std::vector<std::string> {
            "gone AuthService", "gone ExecuteService", "gone SFTP_ServerService", "gone SecurityService" }));
}

TEST_F(ServiceRepositoryTest, ServiceOutsideARepositoryFindsNoSiblings)
{
    Auth alone;
    EXPECT_FALSE(alone.instance("AuthService"));
}

} // namespace
