/*
 * Checks the two objects that describe the running product, its role and its version: their
 * identities, their values before anything is set, and what is derived from role, privilege and
 * usage mode. The fixture makes them through a local repository, by type with start values or by
 * name with defaults. The tests without the fixture build a ProductRole directly and run through
 * the values of one enumeration at a time.
 */
#include "domainmodel/ProductRole.h"
#include "domainmodel/ProductVersion.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <memory>

using application::dm::DomainObject;
using application::dm::DomainObjectBehaviour;
using application::dm::ProductRole;
using application::dm::ProductVersion;

namespace {

// The repositories that make both objects in the program.
struct ProductObjectsTest : testing::Test {
    // Registration has to come before any create() or instance() call. The members are already
    // built when this body runs, so the repository is there.
    ProductObjectsTest()
    {
        local->creator().registerType<ProductRole>();
        local->creator().registerType<ProductVersion>();
    }
    // Both repositories hold a pointer to the services, and the local one also points to the
    // facade. The order of declaration makes each exist before it is needed and go after its
    // users.
    service::ServiceRepository services;
    std::unique_ptr<application::service::DO_Repository> facade {
        application::service::DO_Repository::createIsolated_Repository(&services)
    };
    std::unique_ptr<application::service::LocalDO_Repository> local
        = std::make_unique<application::service::LocalDO_Repository>(facade.get(), &services);
};

} // namespace

TEST_F(ProductObjectsTest, StartUpMakesTheRoleFromRoleAndPrivilege)
{
    SmartPtr<DomainObject> const made
        = local->create<ProductRole>(vorna::remoteHost, tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE);
    ASSERT_TRUE(made);
    // The cast is unchecked and rests on the repository having made a ProductRole.
    auto const* role = static_cast<ProductRole const*>(made.get());
    EXPECT_EQ(role->getIdentity(), "ProductRole");
    EXPECT_EQ(role->getType(), "ProductRole");
    EXPECT_EQ(role->getBehaviour(), DomainObjectBehaviour::LocalObject);
    EXPECT_EQ(role->getVersion(), "1.0");
    EXPECT_TRUE(role->isActive());
    EXPECT_EQ(role->role(), vorna::remoteHost);
    EXPECT_EQ(role->privilege(), tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE);
    // Nobody passes a setup role; it is derived from the role given at creation.
    EXPECT_EQ(role->setupRole(), vorna::remoteHostSetup);
    EXPECT_TRUE(role->isInteractiveMode());
    // Nobody sets the usage mode: the copy counts as installed.
    EXPECT_TRUE(role->isInstalledMode());
}

TEST_F(ProductObjectsTest, ANewRoleIsUndefined)
{
    SmartPtr<DomainObject> const made = local->instance("ProductRole");
    ASSERT_TRUE(made);
    auto const* role = static_cast<ProductRole const*>(made.get());
    EXPECT_EQ(role->role(), vorna::roleUndefined);
    // Compared as plain numbers, so that a shift in the enumerations shows up. The undefined role,
    // 8, is its own setup role.
    EXPECT_EQ(static_cast<int>(role->role()), 8);
    EXPECT_EQ(static_cast<int>(role->privilege()), 6);
    EXPECT_EQ(static_cast<int>(role->setupRole()), 8);
    EXPECT_FALSE(role->isInteractiveMode());
    EXPECT_TRUE(role->isInstalledMode());
    EXPECT_FALSE(role->isUSBMode());
    EXPECT_FALSE(role->isWebMode());
}

TEST(DmProductRole, SetupRoleOfEveryRole)
{
    // Role by role, 0 to 9: only guest, remote host and host have a setup role of their own.
    int const setup[] = { 3, 4, 5, 3, 4, 5, 6, 7, 8, 9 };
    // The index is the role and the entry its setup role: 0 gives 3, 1 gives 4 and 2 gives 5.
    // Setup roles 3 to 5 map to themselves, so deriving twice changes nothing, and 9, past the
    // undefined role, also comes back as it is.
    for (int role = 0; role < 10; ++role) {
        ProductRole product;
        product.set(static_cast<vorna::COMPONENT_ROLE>(role));
        EXPECT_EQ(static_cast<int>(product.setupRole()), setup[role]) << role;
        EXPECT_EQ(static_cast<int>(product.role()), role);
    }
}

TEST(DmProductRole, InteractiveOnlyForTheTwoInteractiveStarts)
{
    // Privilege by privilege, 0 to 6.
    bool const interactive[] = { false, false, true, false, false, true, false };
    for (int privilege = 0; privilege < 7; ++privilege) {
        ProductRole product;
        // set() is overloaded, and the type of the cast picks the privilege. The role must stay
        // undefined afterwards, which the last check of the loop confirms.
        product.set(static_cast<tavolux::PrivilegeOfProcess>(privilege));
        EXPECT_EQ(product.isInteractiveMode(), interactive[privilege]) << privilege;
        EXPECT_EQ(static_cast<int>(product.privilege()), privilege);
        EXPECT_EQ(product.role(), vorna::roleUndefined);
    }
}

TEST(DmProductRole, UsageModes)
{
    struct Case {
        tavolux::UsageMode mode;
        bool installed;
        bool usb;
        bool web;
    };
    // An undefined mode counts as installed. Incognito answers no to all three questions, so code
    // must not conclude "installed" from "neither USB nor web".
    Case const cases[] = {
        { tavolux::UndefinedUsagemode, true, false, false },
        { tavolux::FromMemStick, false, true, false },
        { tavolux::FromInternet, false, false, true },
        { tavolux::Incognito, false, false, false },
    };
    for (Case const& c : cases) {
        ProductRole product;
        product.set(c.mode);
        EXPECT_EQ(product.isInstalledMode(), c.installed) << c.mode;
        EXPECT_EQ(product.isUSBMode(), c.usb) << c.mode;
        EXPECT_EQ(product.isWebMode(), c.web) << c.mode;
        EXPECT_FALSE(product.isInteractiveMode());
    }
}

TEST_F(ProductObjectsTest, VersionIsUnsetUntilFilled)
{
    SmartPtr<DomainObject> const made = local->instance("ProductVersion");
    ASSERT_TRUE(made);
    // Not const because set() fills it below. The getVersion() check therefore casts to const, to
    // reach the overload that gives the version of the type.
    auto* version = static_cast<ProductVersion*>(made.get());
    EXPECT_EQ(version->getIdentity(), "ProductVersion");
    EXPECT_EQ(version->getType(), "ProductVersion");
    EXPECT_EQ(version->getBehaviour(), DomainObjectBehaviour::LocalObject);
    // The version of the type, not the domain object's (always empty) version.
    EXPECT_EQ(static_cast<ProductVersion const*>(version)->getVersion(), "1.0");
    // Unset is -1 in each part, which can't be mistaken for a version 0.0.0.0.
    EXPECT_EQ(version->majorVersion(), -1);
    EXPECT_EQ(version->fullVersion(), vorna::VersionInfo(-1, -1, -1, -1));

    version->set(vorna::VersionInfo(15, 0, 2, 7));
    EXPECT_EQ(version->majorVersion(), 15);
    EXPECT_EQ(version->fullVersion(), vorna::VersionInfo(15, 0, 2, 7));
    EXPECT_EQ(version->fullVersion().asString(), "15.0.2.7");
    // The repository hands out the same object again, so the version set here is what later
    // callers see.
    EXPECT_TRUE(static_cast<ProductVersion*>(local->instance("ProductVersion").get()) == version);
}
