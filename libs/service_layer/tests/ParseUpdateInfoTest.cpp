#include "update/ParseUpdateInfo.h"
#include "mem/MemoryAtomList.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vorna;
using service::ParseUpdateInfo;

hx::mem::MemoryAtomList bytesOf(std::string const& text)
{
    hx::mem::MemoryAtomList list;
    list.push_back(text.data(), uint32_t(text.size()));
    return list;
}

SmartPtr<ParseUpdateInfo> reader(std::string const& packages, std::string const& repositories = "")
{
    return new ParseUpdateInfo(bytesOf("<?xml version=\"1.0\"?>\n<updateinfo><repositories>" + repositories
        + "</repositories><packages>" + packages + "</packages></updateinfo>"));
}

std::vector<std::string> localsOf(SmartPtr<ItemList> const& items)
{
    std::vector<std::string> locals;
    for (SmartPtr<Item> const& item : *items)
        locals.push_back(item->mLocalPath);
    return locals;
}

VersionRange const cAnyVersion { VersionInfo("*"), VersionInfo("*") };

TEST(ParseUpdateInfo, FirstFittingPackageAndAllFittingPackages)
{
    auto info = reader(R"(<package name="App" os="osLinux" startParams="-a"><item local="one" remote="r1"/></package>
        <package name="App" os="osLinux"><item local="two" remote="r2"/></package>
        <package name="Other" os="osWin32"><item local="three" remote="r3"/></package>)");
    hx::ErrorID error = hx::NoError;
    SmartPtr<Package> first = info->findPackage(&error, ProductInfo("App", release, ""));
    ASSERT_TRUE(first);
    EXPECT_EQ(error, hx::NoError);
    EXPECT_EQ(first->mMainItem->mLocalPath, "one");
    EXPECT_EQ(first->mStartParameters, "-a");
    EXPECT_EQ(first->mProduct.getApplicationName(), "App");

    std::vector<SmartPtr<Package>> all = info->findPackages(osLinux, release, roleDontCare, cAnyVersion);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]->mMainItem->mLocalPath, "two");
    EXPECT_EQ(info->findPackages(osDontCare, dontCare, roleDontCare, cAnyVersion).size(), 3u);

    EXPECT_FALSE(info->findPackage(&error, ProductInfo("Missing", release, "")));
    EXPECT_EQ(error, hx::hx_UpdateInfoNotFound);
}

// Which element fits which search: OS, flavour, role and version range.
TEST(ParseUpdateInfo, FittingRules)
{
    struct Case {
        char const* attributes;
        _OS os;
        FLAVOUR flavour;
        COMPONENT_ROLE role;
        VersionRange range;
        bool fits;
    };
    VersionRange const fifteen { VersionInfo(15, 100000, 100000, 100000), VersionInfo(15, 1, 2, 4) };
    Case const cases[] = {
        { R"(os="osLinux")", osLinux, release, roleDontCare, cAnyVersion, true },
        { R"()", osLinux, release, roleDontCare, cAnyVersion, false }, // no "os": only an OS-blind search
        { R"()", osDontCare, release, roleDontCare, cAnyVersion, true },
        { R"(os="linux")", osLinux, release, roleDontCare, cAnyVersion, false },
        { R"(os="osLinux" flavor="debug")", osLinux, release, roleDontCare, cAnyVersion, false },
        { R"(os="osLinux" flavor="dontCare")", osLinux, release, roleDontCare, cAnyVersion, true },
        { R"(os="osLinux")", osLinux, debug, roleDontCare, cAnyVersion, true }, // no "flavor": every flavour
        { R"(os="osLinux")", osLinux, release, guestSetup, cAnyVersion, false },
        { R"(os="osLinux" role="guestSetup")", osLinux, release, guestSetup, cAnyVersion, true },
        { R"(os="osLinux" role="guestSetup")", osLinux, release, roleDontCare, cAnyVersion, true },
        { R"(os="osLinux" version="15.1.2.4")", osLinux, release, roleDontCare, fifteen, true },
        { R"(os="osLinux" version="15.1.2.3")", osLinux, release, roleDontCare, fifteen, false },
        { R"(os="osLinux" version="16.0")", osLinux, release, roleDontCare, fifteen, false },
        { R"(os="osLinux" version="*")", osLinux, release, roleDontCare, fifteen, true },
    };
    for (Case const& c : cases) {
        auto info = reader(std::string("<package name=\"P\" ") + c.attributes + "/>");
        EXPECT_EQ(info->findPackages(c.os, c.flavour, c.role, c.range).size(), c.fits ? 1u : 0u) << c.attributes;
    }
}

TEST(ParseUpdateInfo, PackageVersionOverridesTheFirstItemsRange)
{
    auto info = reader(R"(<package name="A" os="osLinux" version="1.2">
            <item local="a1" remote="r" minv="0.5" maxv="9"/><item local="a2" remote="r" minv="0.5" maxv="9"/></package>
        <package name="B" os="osLinux" version="bad"><item local="b1" remote="r" minv="0.5" maxv="9"/></package>
        <package name="C" os="osLinux"/>)");
    std::vector<SmartPtr<Package>> all = info->findPackages(osDontCare, dontCare, roleDontCare, cAnyVersion);
    ASSERT_EQ(all.size(), 3u) << "an open range takes even an unreadable version";
    SmartPtr<ItemList> const a = all[0]->mItems;
    EXPECT_EQ((*a)[0]->mMinVersion.asString(), "1.2.0.0");
    EXPECT_EQ((*a)[0]->mMaxVersion.asString(), "1.2.2147483647.2147483647");
    EXPECT_EQ((*a)[1]->mMinVersion.asString(), "0.5.0.0");
    EXPECT_EQ((*a)[1]->mMaxVersion.asString(), "9.0.0.0");
    EXPECT_FALSE(all[2]->mMainItem) << "a package with no item has no main item";
    EXPECT_EQ(all[2]->mStartParameters, "");

    hx::ErrorID error = hx::NoError;
    SmartPtr<Package> b = info->resolvePackage(&error, info->beginPackage(info->document()).next("package"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->mMainItem->mMinVersion.asString(), "0.5.0.0") << "an unreadable version leaves minv in force";
}

TEST(ParseUpdateInfo, ItemsMacrosAndDependencies)
{
    auto info = reader(R"(<package name="A" os="osLinux" flavor="release">
            <item local="a1" remote="$(main)$(os)/$(packagename)-$(flavor).zip" sha256=" ab12 " length="42"/>
            <depend_on_package name="B"/>
            <item local="a2" remote="r"/>
            <depend_on_package name="Nowhere"/>
            <item local="" remote="r"/>
        </package>
        <package name="B" os="osLinux"><item local="b1" remote="r"/></package>)",
        R"(<repository name="main" url="http://first/"/><repository name="main" url=" http://later/ "/>
           <repository name="os" url="replaced"/><mirror name="extra" url="http://extra"/>)");
    hx::ErrorID error = hx::NoError;
    SmartPtr<Package> a = info->findPackage(&error, ProductInfo("A", release, ""));
    ASSERT_TRUE(a);
    EXPECT_EQ(error, hx::hx_UpdateInfoNotFound) << "the missing dependency comes before the item without local path";
    EXPECT_EQ(localsOf(a->mItems), (std::vector<std::string> { "a1", "a2", "" }));
    ASSERT_EQ(a->mDependentPackages->size(), 1u) << "the missing dependency is left out";
    EXPECT_EQ(localsOf(a->resolvePackage()), (std::vector<std::string> { "a1", "a2", "", "b1" }));

    SmartPtr<Item> const first = a->mMainItem;
    EXPECT_EQ(ParseUpdateInfo::replaceMacros(first->mRemotePath, first->mMacros), "http://later/osLinux/A-release.zip");
    EXPECT_EQ(first->mSha256, "ab12");
    EXPECT_EQ(first->mLength, "42");
    EXPECT_EQ(info->getRepositoryPath("main"), "http://first/") << "the first of the name";
    EXPECT_EQ(info->getRepositoryPath("extra"), "http://extra/");
    EXPECT_EQ(info->getRepositoryPath("none"), "");

    ParseUpdateInfo::Macros kept { { "$(main)", "mine" } };
    info->embeddedMacros(&kept);
    EXPECT_EQ(kept["$(main)"], "mine");
    EXPECT_EQ(kept["$(extra)"], "http://extra");

    hx::ErrorID missing = hx::NoError;
    auto lone = reader(R"(<package name="A" os="osLinux"><item local="" remote="r"/></package>)");
    EXPECT_TRUE(lone->findPackage(&missing, ProductInfo("A", release, "")));
    EXPECT_EQ(missing, hx::sl_ValueMissing) << "the item is made and reported";
}

// A package that depends on itself, directly or through others, is refused with the packages
// leading into it; a package beside the cycle is still found.
TEST(ParseUpdateInfo, DependencyCyclesAreRefused)
{
    auto info = reader(R"(<package name="Self" os="osLinux" role="guest"><depend_on_package name="Self"/></package>
        <package name="A" os="osLinux" role="host"><depend_on_package name="B"/></package>
        <package name="B" os="osLinux"><depend_on_package name="C"/></package>
        <package name="C" os="osLinux"><depend_on_package name="A"/></package>
        <package name="Fine" os="osLinux" role="host"><item local="f" remote="r"/><depend_on_package name="Leaf"/>
            <depend_on_package name="Leaf"/></package>
        <package name="Leaf" os="osLinux"><item local="l" remote="r"/></package>)");
    for (char const* name : { "Self", "A", "B", "C" }) {
        hx::ErrorID error = hx::NoError;
        EXPECT_FALSE(info->findPackage(&error, ProductInfo(name, release, ""))) << name;
        EXPECT_EQ(error, hx::hx_WrongFormat) << name;
    }
    hx::ErrorID error = hx::NoError;
    std::vector<SmartPtr<Package>> hosts = info->findPackages(osLinux, release, host, cAnyVersion, &error);
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0]->mProduct.getApplicationName(), "Fine");
    EXPECT_EQ(localsOf(hosts[0]->resolvePackage()), (std::vector<std::string> { "f", "l", "l" }));
    EXPECT_EQ(error, hx::hx_WrongFormat);
}

// A chain of distinct packages longer than the depth cap, and a diamond whose resolutions
// would double at every level, both end with a refusal.
TEST(ParseUpdateInfo, DeepAndWideDependenciesAreBounded)
{
    std::string chain;
    for (int i = 0; i < 100; ++i)
        chain += "<package name=\"p" + std::to_string(i) + "\" os=\"osLinux\"><depend_on_package name=\"p"
            + std::to_string(i + 1) + "\"/></package>";
    hx::ErrorID error = hx::NoError;
    EXPECT_FALSE(reader(chain)->findPackage(&error, ProductInfo("p0", release, "")));
    EXPECT_EQ(error, hx::hx_WrongFormat);

    std::string diamond;
    for (int i = 0; i < 30; ++i)
        diamond += "<package name=\"d" + std::to_string(i) + "\" os=\"osLinux\"><depend_on_package name=\"d"
            + std::to_string(i + 1) + "\"/><depend_on_package name=\"d" + std::to_string(i + 1) + "\"/></package>";
    diamond += "<package name=\"d30\" os=\"osLinux\"/>";
    error = hx::NoError;
    EXPECT_FALSE(reader(diamond)->findPackage(&error, ProductInfo("d0", release, "")));
    EXPECT_EQ(error, hx::hx_WrongFormat);
}

TEST(ParseUpdateInfo, MacroExpansionIsBounded)
{
    ParseUpdateInfo::Macros const macros { { "$(a)", "$(b)x" }, { "$(b)", "y" }, { "$(loop)", "$(loop)$(loop)" } };
    EXPECT_EQ(ParseUpdateInfo::replaceMacros("<$(a)|$(b)>", macros), "<yx|y>");
    std::string const grown = ParseUpdateInfo::replaceMacros("$(loop)", macros);
    EXPECT_LE(grown.size(), ParseUpdateInfo::cMaxExpandedLength);
}

TEST(ParseUpdateInfo, MalformedFilesAndComponentInfo)
{
    auto broken = std::make_unique<ParseUpdateInfo>(bytesOf("<updateinfo><packages><package name=\"A\">"));
    hx::ErrorID error = hx::NoError;
    EXPECT_FALSE(broken->findPackage(&error, ProductInfo("A", release, "")));
    EXPECT_EQ(error, hx::hx_UpdateInfoNotFound);
    EXPECT_TRUE(broken->findPackages(osDontCare, dontCare, roleDontCare, cAnyVersion).empty());

    hx::test::TempDir dir;
    std::string text = "<updateinfo><repositories><repository name=\"r\" url=\"http://r\"/></repositories>"
                       "<packages><package name=\"A\" fileversion=\"2.1\" src=\"a.zip\" repository=\"r\"/>"
                       "</packages></updateinfo>";
    text += '\0';
    text += "<trailing/>";
    hx::test::writeFile(dir.path() / "u.xml", text);
    ParseUpdateInfo fromFile((dir.path() / "u.xml").string());
    vorna::ComponentInfo component;
    component.mComponent = vorna::setup;
    EXPECT_EQ(fromFile.getComponentInfo(&component, ParseUpdateInfo::beginPackage(fromFile.document())), hx::NoError);
    EXPECT_EQ(component.mComponent, vorna::unknown);
    EXPECT_EQ(component.mVersion.asString(), "2.1.0.0");
    EXPECT_EQ(component.mLocation, "http://r/a.zip");
    ParseUpdateInfo missing((dir.path() / "absent.xml").string());
    EXPECT_TRUE(missing.findPackages(osDontCare, dontCare, roleDontCare, cAnyVersion).empty());
}

} // namespace
