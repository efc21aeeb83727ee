/*
 * Tests the factory that makes domain objects from their type names. Classes are registered by
 * template argument, and a name then yields a fresh object or the version of its class. A name
 * nobody registered yields a null pointer and an empty version.
 */
#include "DomainObjects.h"

#include "service/DomainObjectCreator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using application::service::DomainObjectCreator;
using namespace application::test;

TEST(DomainObjectCreator, EveryCreateMakesANewUnconfiguredObject)
{
    DomainObjectCreator creator;
    creator.registerType<Role>();
    SmartPtr<application::dm::DomainObject> const first = creator.create("ProductRole");
    SmartPtr<application::dm::DomainObject> const second = creator.create("ProductRole");
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // Compares the pointers: the creator keeps no instance to hand out again.
    EXPECT_FALSE(first == second);
    EXPECT_EQ(first->getType(), "ProductRole");
    EXPECT_EQ(first->getIdentity(), "unknown");
    EXPECT_EQ(first->services(), nullptr);
    EXPECT_FALSE(first->isActive());
}

TEST(DomainObjectCreator, TypeNamesMatchExactly)
{
    DomainObjectCreator creator;
    creator.registerType<Role>();
    creator.registerType<application::test::User>();
    // Case, surrounding blanks and a mere prefix each make a different name.
    char const* const unknown[] = { "productrole", "PRODUCTROLE", "ProductRole ", " ProductRole", "", "Product" };
    for (char const* name : unknown) {
        SCOPED_TRACE(std::string("'") + name + "'");
        EXPECT_TRUE(creator.create(name).isNull());
        EXPECT_EQ(creator.versionOf(name), "");
    }
    EXPECT_TRUE(creator.create("ProductRole"));
}

TEST(DomainObjectCreator, VersionIsTheConstantVersionOfTheClass)
{
    DomainObjectCreator creator;
    creator.registerType<Role>();
    creator.registerType<application::test::User>();
    EXPECT_EQ(creator.versionOf("ProductRole"), "1.0");
    EXPECT_EQ(creator.versionOf("LoggedOnUser"), "1.5");
}

// Registered under the type name of another class: the later registration wins.
class OtherRole : public Recorded<cRole> {
public:
    using Recorded::getVersion;
    // The using-declaration keeps the non-const overload visible, which this override would
    // otherwise hide.
    std::string getVersion() const override { return "2.0"; }
};

TEST(DomainObjectCreator, ASecondCreatorReplacesTheFirst)
{
    DomainObjectCreator creator;
    creator.registerType<Role>();
    creator.registerType<OtherRole>();
    EXPECT_EQ(creator.versionOf("ProductRole"), "2.0");
    SmartPtr<application::dm::DomainObject> const made = creator.create("ProductRole");
    // Both classes answer "ProductRole" as their type, so a cast is needed to tell which one was
    // made.
    EXPECT_NE(dynamic_cast<OtherRole*>(made.get()), nullptr);
}

} // namespace
