// The periodic-updater factory behind the connected facade: the updater's name, one updater per
// name kept in the local cache, and the version range and role of the running product.
#include "FakeRpcService.h"

#include "domainmodel/ProductRole.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "hx_test/Workers.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/PeriodicUpdaterFactory.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using application::dm::PeriodicUpdater;
using application::service::DO_Repository;
using application::service::PeriodicUpdaterFactory;
using vorna::VersionInfo;

// A facade on the worker, as on the domain model's thread, with no update service: the updaters
// it makes never search.
struct UpdaterModel {
    // The setup decides whether the facade is connected or isolated. The types are registered with
    // the local repository's creator before any test asks for an object, since the repository
    // makes them through it.
    explicit UpdaterModel(DO_Repository::SetupProperties setup)
    {
        on([&] {
            services = std::make_unique<service::ServiceRepository>();
            services->registerType(application::test::FakeRpcService::cServiceName,
                SmartPtr<service::Service>(new application::test::FakeRpcService("homeA")));
            facade = std::make_unique<DO_Repository>(services.get(), setup);
            auto& creator = facade->localRepo()->creator();
            creator.registerType<PeriodicUpdater>();
            creator.registerType<application::dm::ProductRole>();
            creator.registerType<application::dm::ProductVersion>();
        });
    }
    // The facade was given a plain pointer to the services, so it has to go first. Both are
    // released on the worker that made them.
    ~UpdaterModel()
    {
        on([&] {
            facade.reset();
            services.reset();
        });
    }
    // Tests pass bodies that capture locals by reference, so the body must have ended when this
    // returns.
    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    // The running product as start-up enters it.
    void runningProduct(VersionInfo const& version, vorna::COMPONENT_ROLE role)
    {
        on([&] {
            // The version is made with its value and then entered in the cache; the role object is
            // fetched and set in place. Call this before
            // instanceOfPeriodicUpdaterWithCurrentProperties(), which derives range and role from
            // the two.
            auto const made = facade->createLocalSingleton<application::dm::ProductVersion>(version);
            facade->localRepo()->addToCache(made);
            facade->instance<application::dm::ProductRole>()->set(role);
        });
    }

    // Has to outlive the other members, since the destructor runs its clean-up on it; being
    // declared first, it is destroyed last.
    hx::test::Worker worker;
    std::unique_ptr<service::ServiceRepository> services;
    std::unique_ptr<DO_Repository> facade;
};

TEST(PeriodicUpdaterFactory, NameOfVersionsAndRole)
{
    struct Row {
        vorna::VersionRange versions;
        vorna::COMPONENT_ROLE role;
        std::string name;
    };
    Row const rows[] {
        { { VersionInfo("*"), VersionInfo("*") }, vorna::guestSetup, "PeriodicUpdater_*_*_guestSetup" },
        { { VersionInfo(3, 100000, 100000, 100000), VersionInfo(3, 4, 5, 7) }, vorna::remoteHostSetup,
            "PeriodicUpdater_3.100000.100000.100000_3.4.5.7_remoteHostSetup" },
        { { VersionInfo(0, 0, 0, 0), VersionInfo(1, 0, 0, 0) }, vorna::COMPONENT_ROLE(42),
            "PeriodicUpdater_*_1.0.0.0_unknown COMPONENT_ROLE id (42)" },
    };
    for (Row const& row : rows)
        EXPECT_EQ(PeriodicUpdaterFactory::createObjName(row.versions, row.role), row.name);
}

TEST(PeriodicUpdaterFactory, OneUpdaterPerNameKeptInTheLocalCache)
{
    UpdaterModel model(DO_Repository::SetupProperties::Connected);
    vorna::VersionRange const range { VersionInfo(2, 100000, 100000, 100000), VersionInfo(2, 0, 0, 1) };
    model.on([&] {
        SmartPtr<PeriodicUpdater> const first = model.facade->instanceOfPeriodicUpdater(range, vorna::guestSetup);
        ASSERT_TRUE(first);
        // Compares pointers: the second request must hand back the same object, not an equal one.
        EXPECT_EQ(model.facade->instanceOfPeriodicUpdater(range, vorna::guestSetup), first);
        std::string const name = PeriodicUpdaterFactory::createObjName(range, vorna::guestSetup);
        EXPECT_EQ(first->getIdentity(), name);
        // The name is also the identity under which the cache finds the updater. The cast brings
        // both sides to the same pointer type.
        EXPECT_EQ(
            model.facade->localRepo()->find(name).get(), static_cast<application::dm::DomainObject*>(first.get()));
        EXPECT_EQ(first->acceptedVersions(), range);
        EXPECT_EQ(first->role(), vorna::guestSetup);
        // Complete as soon as it is handed out; the caller has no creation to wait for.
        EXPECT_TRUE(first->isCreationDone());

        // Same range, other role: the role is part of the name, so this must be an object of its
        // own.
        SmartPtr<PeriodicUpdater> const other = model.facade->instanceOfPeriodicUpdater(range, vorna::hostSetup);
        ASSERT_TRUE(other);
        EXPECT_NE(other, first);
        EXPECT_EQ(other->role(), vorna::hostSetup);
    });
}

TEST(PeriodicUpdaterFactory, AnIsolatedFacadeHasNone)
{
    UpdaterModel model(DO_Repository::SetupProperties::Isolated);
    model.on([&] {
        // Both ways of asking give null in an isolated setup, so callers have to test the pointer
        // before using it.
        EXPECT_FALSE(
            model.facade->instanceOfPeriodicUpdater({ VersionInfo("*"), VersionInfo("*") }, vorna::guestSetup));
        EXPECT_FALSE(model.facade->instanceOfPeriodicUpdaterWithCurrentProperties());
    });
}

// Without its services an updater still answers every request, later and on its own thread.
TEST(PeriodicUpdaterFactory, AnUpdaterWithoutItsServicesAnswersNotInitialized)
{
    UpdaterModel model(DO_Repository::SetupProperties::Connected);
    // The callbacks keep a reference to this list and run after the body that passed them has
    // ended, so it has to live outside that body.
    std::vector<std::string> answers;
    model.on([&] {
        SmartPtr<PeriodicUpdater> const updater
            = model.facade->instanceOfPeriodicUpdater({ VersionInfo("*"), VersionInfo("*") }, vorna::guestSetup);
        ASSERT_TRUE(updater);
        // Makes one callback per request. The label is captured by value because this function and
        // its parameter are gone when the answer arrives; only the list, which outlives the body,
        // is held by reference.
        auto const installed = [&](char const* how) {
            return [&answers, how](hx::ErrorID error, int64_t code) {
                answers.push_back(std::string(how) + " " + std::to_string(int(error)) + " " + std::to_string(code));
            };
        };
        PeriodicUpdater::EntryPoint const entry;
        updater->searchNow([&](hx::ErrorID error) { answers.push_back("search " + std::to_string(int(error))); });
        updater->installUpdates(entry, installed("user"));
        updater->installUpdatesAsAdminIfPossible(entry, " /S", installed("admin if possible"));
        updater->installUpdatesAsAdmin(entry, " /S", installed("admin"));
        // Checked inside the same task: a caller can finish its own work before any callback runs,
        // even when the failure is known at once.
        EXPECT_TRUE(answers.empty()) << "answered within the call";
    });
    // The answers were posted to this thread before the empty task, so they have run when it
    // returns.
    model.on([] {});
    std::string const notInitialized = std::to_string(int(hx::hx_NotInitialized));
    // Answers come in the order of the requests. The three install requests also report code -1; a
    // search has no code.
    EXPECT_EQ(answers,
        (std::vector<std::string> { "search " + notInitialized, "user " + notInitialized + " -1",
            "admin if possible " + notInitialized + " -1", "admin " + notInitialized + " -1" }));
}

// Versions above the running one within its major version, for the setup role of its role.
TEST(PeriodicUpdaterFactory, TheRunningProductsRangeAndSetupRole)
{
    struct Row {
        VersionInfo running;
        vorna::COMPONENT_ROLE role;
        vorna::VersionRange range;
        vorna::COMPONENT_ROLE setupRole;
    };
    Row const rows[] {
        { VersionInfo(3, 4, 5, 6), vorna::guest, { VersionInfo(3, 100000, 100000, 100000), VersionInfo(3, 4, 5, 7) },
            vorna::guestSetup },
        { VersionInfo(15, 0, 2, 0), vorna::remoteHost,
            { VersionInfo(15, 100000, 100000, 100000), VersionInfo(15, 0, 2, 1) }, vorna::remoteHostSetup },
        { VersionInfo(1, 2, 3, 4), vorna::host, { VersionInfo(1, 100000, 100000, 100000), VersionInfo(1, 2, 3, 5) },
            vorna::hostSetup },
    };
    for (Row const& row : rows) {
        // A new model for each row, because the cache of an old one still holds the version, role
        // and updater of the row before.
        UpdaterModel model(DO_Repository::SetupProperties::Connected);
        model.runningProduct(row.running, row.role);
        model.on([&] {
            SmartPtr<PeriodicUpdater> const updater = model.facade->instanceOfPeriodicUpdaterWithCurrentProperties();
            ASSERT_TRUE(updater) << row.running;
            EXPECT_EQ(updater->acceptedVersions(), row.range) << row.running;
            EXPECT_EQ(updater->role(), row.setupRole) << row.running;
            // Asking by current properties and asking by explicit range and role lead to the same
            // name, hence to one shared updater.
            EXPECT_EQ(updater->getIdentity(), PeriodicUpdaterFactory::createObjName(row.range, row.setupRole));
            EXPECT_EQ(model.facade->instanceOfPeriodicUpdaterWithCurrentProperties(), updater) << row.running;
            EXPECT_EQ(model.facade->instanceOfPeriodicUpdater(row.range, row.setupRole), updater) << row.running;
        });
    }
}

} // namespace
