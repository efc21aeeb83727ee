// The facade's own local singletons: the running program's version and the current resource of a
// session, each made once and kept in the local repository.
#include "DistributedObjects.h"
#include "DomainObjects.h"
#include "SettableResource.h"

#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include "domainmodel/ProductVersion.h"
#include "domainmodel/computer/CurrentResource.h"
#include "domainmodel/user/User.h"
#include "io/Path.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using application::dm::ProductVersion;
using application::service::DO_Repository;
using application::test::record;
using application::test::RecordingEvents;
using application::test::Visit;

// Records its configuration and creation hook in the test's events.
class ShowingUserResource : public application::test::SettableResource {
public:
    // Both setters write to the event list, which shows their order relative to each other and to
    // the creation hook.
    void set(SmartPtr<application::dm::Session> const& session) override { record("session " + session->getAddr()); }
    void set(SmartPtr<application::dm::User> const& user) override { record("user " + user->getIdentity()); }
    void onCreationDone() override
    {
        record("created " + getIdentity());
        CurrentResource::onCreationDone();
    }
};

// A concrete user whose logon name is the identity the test sets, so the events can tell one user
// from another. The remaining answers are fixed or empty, and serialize writes nothing.
class NamedUser : public application::dm::LoggedOnUser {
public:
    application::dm::UserIdentity userIdentity() const override { return application::dm::UserIdentity(getAddr()); }
    hx::threading::LOGON_SESSION_ID windowsSessionId() const override { return hx::threading::SessionId1; }
    application::dm::UAC_Level_State levelableState() const override { return application::dm::Levelable_by_Myself; }
    application::dm::WindowsSessionResourceIdentity resourceIdentity() const override { return {}; }
    std::string logonName() const override { return getIdentity(); }
    void serialize(sl::Message&) const override { }
};

// An isolated facade on the worker, as on the domain model's thread.
struct IsolatedModel {
    // The types must be registered before a test asks the facade for its singletons, since the
    // local repository makes them through this creator.
    IsolatedModel()
    {
        on([&] {
            facade.reset(DO_Repository::createIsolated_Repository(&services));
            facade->localRepo()->creator().registerType<ProductVersion>();
            facade->localRepo()->creator().registerType<ShowingUserResource>();
        });
    }
    ~IsolatedModel()
    {
        // The facade is released on the worker that made it and not by the member's destructor,
        // which would run on the test's thread.
        on([&] { facade.reset(); });
    }
    // Bodies capture locals by reference and their results are read right after the call, so this
    // relies on runOn returning after the body has finished.
    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }

    // Members are destroyed in reverse order, so the worker and the services outlive the facade.
    hx::test::Worker worker;
    service::ServiceRepository services;
    std::unique_ptr<DO_Repository> facade;
};

// The program's path names a script here, whose "#version=" line the version is read from.
struct ProgramPath {
    // Replaces a process-wide path and restores it on destruction; two of these must therefore be
    // nested, not interleaved.
    explicit ProgramPath(std::string const& path)
        : mSaved(hx::io::Path::mProcessPathWithName)
    {
        hx::io::Path::mProcessPathWithName = path;
    }
    ~ProgramPath() { hx::io::Path::mProcessPathWithName = mSaved; }
    std::string mSaved;
};

TEST(FacadeProductVersionTest, UnsetLaterPartsOfTheProgramsVersionAreZero)
{
    struct Row {
        char const* text;
        std::vector<int> parts;
    } const rows[] = {
        { "7", { 7, 0, 0, 0 } },
        { "15.2", { 15, 2, 0, 0 } },
        { "15.2.3.4", { 15, 2, 3, 4 } },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.text);
        hx::test::TempDir folder;
        std::string const script = folder.dir() + "program.sh";
        hx::test::writeFile(script, std::string("#!/bin/sh\n#version=") + row.text + "\n");
        ProgramPath const path(script);
        IsolatedModel model;
        model.on([&] {
            SmartPtr<ProductVersion> const version = model.facade->instanceOfProductVersion();
            // Inside the lambda a failed ASSERT leaves just the lambda; the loop goes on with the
            // next row.
            ASSERT_TRUE(version);
            std::vector<int> parts;
            version->fullVersion().copy(&parts);
            EXPECT_EQ(parts, row.parts);
            EXPECT_EQ(version->getIdentity(), "ProductVersion");
        });
    }
}

TEST(FacadeProductVersionTest, TheProductVersionIsMadeOnce)
{
    IsolatedModel model;
    hx::test::TempDir folder;
    std::string const script = folder.dir() + "program.sh";
    hx::test::writeFile(script, "#version=3\n");
    ProgramPath const path(script);
    model.on([&] {
        SmartPtr<ProductVersion> const first = model.facade->instanceOfProductVersion();
        // The script now says 4, so a version read anew on the second request would be noticed.
        hx::test::writeFile(script, "#version=4\n");
        SmartPtr<ProductVersion> const second = model.facade->instanceOfProductVersion();
        // The null check matters, because two null pointers would compare equal.
        EXPECT_TRUE(first && first == second);
        EXPECT_EQ(second->majorVersion(), 3);
        EXPECT_TRUE(model.facade->findLocal<ProductVersion>() == first) << "kept in the local repository";
    });
}

TEST(FacadeCurrentResourceTest, ASessionsCurrentResourceKeepsTheUserOfItsFirstRequest)
{
    IsolatedModel model;
    // Declared after the model and so destroyed before it: whatever is recorded while the facade
    // is torn down is dropped.
    RecordingEvents recorded;
    model.on([&] {
        // Makes a session as a copy from another home. Its address is what the facade uses as the
        // identity of the current resource.
        auto const session = [](std::string const& address) {
            SmartPtr<Visit> const made(new Visit());
            made->setForeignCopy(true);
            made->setAddr(address);
            return SmartPtr<application::dm::Session>(made);
        };
        auto const user = [](std::string const& name) {
            SmartPtr<NamedUser> const made(new NamedUser());
            made->setIdentity(name);
            return SmartPtr<application::dm::User>(made);
        };
        SmartPtr<application::dm::Session> const s1 = session("homeB/Session~1");
        auto const first = model.facade->instanceOfCurrentResource(s1, user("LoggedOnUser~anna"));
        // Same session, different user: the existing resource comes back and "ben" is ignored.
        auto const again = model.facade->instanceOfCurrentResource(s1, user("LoggedOnUser~ben"));
        // Here "ben" is taken, because a new session address gets a resource of its own.
        auto const other
            = model.facade->instanceOfCurrentResource(session("homeB/Session~2"), user("LoggedOnUser~ben"));
        ASSERT_TRUE(first && other);
        EXPECT_TRUE(first == again);
        EXPECT_FALSE(first == other);
        // The local repository finds the resource under the session's address, not under its type
        // name.
        EXPECT_TRUE(model.facade->localRepo()->find("homeB/Session~1") == first);
    });
    // Three events for each resource: session, user, then creation, so both values are set before
    // the hook runs. The repeated request for Session~1 adds none, neither a setter call nor a
    // second creation.
    EXPECT_EQ(recorded.events,
        (std::vector<std::string> { "session homeB/Session~1", "user LoggedOnUser~anna", "created homeB/Session~1",
            "session homeB/Session~2", "user LoggedOnUser~ben", "created homeB/Session~2" }));
}

} // namespace
