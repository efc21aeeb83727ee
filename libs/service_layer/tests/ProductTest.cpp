/*
 * Checks the product data of the vorna namespace, from text forms of enums up to storage on disk.
 * Enum names are checked first because later results are built from them: ProductInfo keeps OS,
 * flavour and demand as text, and repository folders are named after component, flavour and
 * version. The repository tests share a fixture that redirects two process-wide storage paths to a
 * temporary folder and puts them back afterwards. The remaining tests cover Item creation and the
 * flattening of a Package and its dependent packages into one list, both in memory.
 */
#include "io/Path.h"
#include "vorna/Package.h"
#include "vorna/ProductInfo.h"
#include "vorna/VornaEnums.h"
#include "vorna/VornaStartModeConfig.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace vorna;

TEST(VornaEnums, NamesAndUnknownValues)
{
    EXPECT_EQ(hx::toString(osLinux), "osLinux");
    // Values without a name still give text, with the type and number in it, instead of an empty
    // string or an error. This text can travel on: it turns up below as a stored demand and as a
    // folder name.
    EXPECT_EQ(hx::toString(static_cast<_OS>(9)), "unknown _OS id (9)");
    EXPECT_EQ(hx::toString(static_cast<FLAVOUR>(-1)), "unknown FLAVOUR id (-1)");
    EXPECT_EQ(hx::toString(static_cast<COMPONENT>(3)), "unknown COMPONENT id (3)");
    EXPECT_EQ(hx::toString(static_cast<COMPONENT_ROLE>(10)), "unknown COMPONENT_ROLE id (10)");
    EXPECT_EQ(hx::toString(static_cast<DEMAND>(4)), "unknown DEMAND id (4)");
    EXPECT_EQ(hx::toString(begin_custom_components), "begin_custom_components");
    EXPECT_EQ(hx::toString(roleDontCare), "roleDontCare");
    EXPECT_EQ(hx::toString(demandDontCare), "demandDontCare");
    EXPECT_EQ(currentOS(), osLinux);
    EXPECT_EQ(currentFlavour(), release);
}

TEST(VornaEnums, ReadersTakeExactNamesOnly)
{
    struct Case {
        char const* text;
        bool reads;
    };
    // Matching is case-sensitive and numbers are not taken as ids. Extraction skips leading blanks
    // and stops at the next one, so "  osWin32 rest" reads osWin32 and leaves "rest" in the
    // stream.
    for (Case const& c : { Case { "osLinux", true }, Case { "osmacosx", false }, Case { "1", false },
             Case { "", false }, Case { "  osWin32 rest", true } }) {
        std::istringstream in(c.text);
        // Starts from a value none of the texts name, so that a failed read can be seen to leave
        // the variable as it was.
        _OS os = osDontCare;
        in >> os;
        EXPECT_EQ(!in.fail(), c.reads) << c.text;
        if (!c.reads) {
            EXPECT_EQ(os, osDontCare) << c.text;
        }
    }
    std::istringstream roles("hostSetup");
    COMPONENT_ROLE role = guest;
    roles >> role;
    EXPECT_EQ(role, hostSetup);

    // The second argument is the answer for text that names nothing, the third the answer for
    // empty text. A known name ignores both.
    EXPECT_EQ(hx::fromString("", osUnknown, osDontCare), osDontCare);
    EXPECT_EQ(hx::fromString("Windows", osUnknown, osDontCare), osUnknown);
    EXPECT_EQ(hx::fromString("osMacOSx", osUnknown, osDontCare), osMacOSx);
    EXPECT_EQ(hx::fromString("future", undefined, demandDontCare), future);
}

TEST(VornaEnums, SetupRoles)
{
    EXPECT_EQ(setupRoleFromProductRole(guest), guestSetup);
    EXPECT_EQ(setupRoleFromProductRole(remoteHost), remoteHostSetup);
    EXPECT_EQ(setupRoleFromProductRole(host), hostSetup);
    // A role with no setup counterpart comes back unchanged, and so does one that is already a
    // setup role, so applying the mapping twice does no harm.
    EXPECT_EQ(setupRoleFromProductRole(flashRuntime), flashRuntime);
    EXPECT_EQ(setupRoleFromProductRole(hostSetup), hostSetup);
}

TEST(ProductInfo, DescribesThisSystemAndMatchesGivenFields)
{
    ProductInfo const product("Acme", "desk.example", debug, "http://u/x.xml");
    EXPECT_EQ(product.getApplicationName(), "Acme.desk.example");
    EXPECT_EQ(product.getOs(), "osLinux");
    EXPECT_EQ(product.getFlavour(), "debug");
    EXPECT_EQ(product.getDemand(), "undefined");
    EXPECT_EQ(product.getUpdateInfo(), "http://u/x.xml");

    // An empty argument means "don't compare this field"; the demand may be left out altogether.
    EXPECT_TRUE(product.equals("", "osLinux", ""));
    EXPECT_FALSE(product.equals("", "osMacOSx", ""));
    // A product built without arguments accepts an OS that the one above rejects.
    EXPECT_TRUE(ProductInfo().equals("", "osMacOSx", ""));
    EXPECT_TRUE(product.equals("Acme.desk.example", "", "debug", "undefined"));
    // Differs from the line before in the demand alone, which is enough to fail the match.
    EXPECT_FALSE(product.equals("Acme.desk.example", "", "debug", "future"));

    ProductInfo merged = product;
    // Merging overwrites with non-empty arguments and keeps the old value for empty ones: the OS
    // stays osLinux here.
    merged.merge("Other.name", "", "release");
    EXPECT_EQ(merged.getApplicationName(), "Other.name");
    EXPECT_EQ(merged.getOs(), "osLinux");
    EXPECT_EQ(merged.getFlavour(), "release");
    merged.setDemand(static_cast<DEMAND>(7));
    EXPECT_EQ(merged.getDemand(), "unknown DEMAND id (7)");

    std::string target = "kept";
    ccSet(&target, "");
    EXPECT_EQ(target, "kept");
    ccSet(&target, "new");
    EXPECT_EQ(target, "new");
    // A null target must be tolerated; the check is that the call returns.
    ccSet(nullptr, "ignored");
}

TEST(ProductInfo, FromStartConfiguration)
{
    VornaStartModeConfig config;
    config.mCompanyName = "Acme";
    config.mProductName = "desk.example";
    config.mUpdateInfo = "file:///u.xml";
    ProductInfo const product(config);
    EXPECT_EQ(product.getApplicationName(), "Acme.desk.example");
    // The configuration sets no flavour here, and the product gets the one currentFlavour()
    // reports.
    EXPECT_EQ(product.getFlavour(), "release");
    EXPECT_EQ(product.getUpdateInfo(), "file:///u.xml");
}

// Both storage folders in a temporary folder for the test's duration.
struct RepositoryFolders : testing::Test {
    // The two paths are static and clearRepository() deletes the whole tree below the root, so
    // tests that touch the repository must use this fixture. The closing "/" is needed because
    // folder names are appended to the paths directly.
    void SetUp() override
    {
        mOldCommon = hx::io::Path::mCommonApplicationStorageDirectory;
        mOldUser = hx::io::Path::mLocalApplicationStorageDirectory;
        hx::io::Path::mCommonApplicationStorageDirectory = (mFolder.path() / "machine").string() + "/";
        hx::io::Path::mLocalApplicationStorageDirectory = (mFolder.path() / "user").string() + "/";
    }
    // Runs even after a fatal assertion in the test body, so later tests in the process don't
    // inherit the temporary paths.
    void TearDown() override
    {
        hx::io::Path::mCommonApplicationStorageDirectory = mOldCommon;
        hx::io::Path::mLocalApplicationStorageDirectory = mOldUser;
    }
    std::string root() const { return ProductInfo::getRepositoryRoot(); }

    hx::test::TempDir mFolder;
    std::string mOldCommon;
    std::string mOldUser;
};

TEST_F(RepositoryFolders, LocationsByComponentKind)
{
    // Root stores in the machine-wide folder, any other account in its own, so the expectation
    // depends on who runs the test.
    std::string const expectedBase = (geteuid() == 0 ? hx::io::Path::mCommonApplicationStorageDirectory
                                                     : hx::io::Path::mLocalApplicationStorageDirectory)
        + "tavolux Software AG/vorna/";
    EXPECT_EQ(root(), expectedBase);
    ProductInfo const product("A", "B", release, "");
    auto location = [&](COMPONENT kind, VersionInfo version) {
        ComponentInfo component;
        component.mComponent = kind;
        component.mVersion = version;
        return product.getRepositoryLocation(component);
    };
    // Three layouts: flashplayer and vorna_app are shared between products under "Common", setup
    // lies under the application name, and logging has one folder without flavour or version.
    EXPECT_EQ(location(flashplayer, VersionInfo(10, 2, 0, 0)), root() + "Common/flashplayer/release/10.2.0.0/");
    EXPECT_EQ(location(vorna_app, VersionInfo(1, 0, 0, 0)), root() + "Common/vorna_app/release/1.0.0.0/");
    EXPECT_EQ(location(setup, VersionInfo(3, 1, 0, 7)), root() + "A.B/setup/release/3.1.0.7/");
    EXPECT_EQ(location(logging, VersionInfo(3, 1, 0, 7)), root() + "Logs/");
    EXPECT_EQ(location(static_cast<COMPONENT>(3), VersionInfo(0, 0, 0, 0)),
        root() + "A.B/unknown COMPONENT id (3)/release/*/");
}

TEST_F(RepositoryFolders, CopyIntoTheRepositoryAndClearIt)
{
    std::string const source = (mFolder.path() / "tool.bin").string();
    hx::test::writeFile(source, "payload");
    ProductInfo const product("A", "B", release, "");
    ComponentInfo component;
    component.mComponent = artifacts;
    component.mVersion = VersionInfo(2, 0, 0, 0);

    std::string copied;
    EXPECT_EQ(tryCopyArtefaktIntoRepository(product, component, source, &copied), hx::NoError);
    EXPECT_EQ(copied, root() + "A.B/artifacts/release/2.0.0.0/tool.bin");
    EXPECT_EQ(hx::test::readFile(copied), "payload");
    EXPECT_EQ(hx::test::modeOf(root() + "A.B/artifacts/release/2.0.0.0") & 0022, 0u) << "not writable for others";

    // Cleared so that the next check proves the path is reported even when the copy is refused
    // because the file exists. Callers can then use the existing file.
    copied.clear();
    EXPECT_EQ(tryCopyArtefaktIntoRepository(product, component, source, &copied), hx::sl_ObjectExists);
    EXPECT_EQ(copied, root() + "A.B/artifacts/release/2.0.0.0/tool.bin");
    // The name in the target folder decides what counts as existing, so the same source goes in
    // again as renamed.bin.
    EXPECT_EQ(tryCopyArtefaktIntoRepository(product, component, source, "renamed.bin", &copied), hx::NoError);
    EXPECT_EQ(copied, root() + "A.B/artifacts/release/2.0.0.0/renamed.bin");

    // A marker value: when the source is missing, the output must not be written.
    copied = "untouched";
    EXPECT_EQ(tryCopyArtefakt(root(), source + ".missing", &copied), hx::hx_FileDoesNotExists);
    EXPECT_EQ(copied, "untouched");
    // A directory as source is reported like a missing file.
    EXPECT_EQ(tryCopyArtefakt(root(), mFolder.path().string(), &copied), hx::hx_FileDoesNotExists);

    // With a product, its artifacts go but its own folder stays; without one, the entire root is
    // removed. The narrower call has to come first.
    ProductInfo::clearRepository(product);
    EXPECT_FALSE(std::filesystem::exists(root() + "A.B/artifacts/release"));
    EXPECT_TRUE(std::filesystem::exists(root() + "A.B"));
    ProductInfo::clearRepository();
    EXPECT_FALSE(std::filesystem::exists(root()));
}

TEST(Item, CreateReadsVersionsAndReportsMissingPaths)
{
    hx::ErrorID error = hx::NoError;
    auto item = Item::create(&error, "/local/x", "remote/x", "", "2", { { Item::cOsMacro, "osLinux" } });
    EXPECT_EQ(error, hx::NoError);
    // An empty version text sets no bound, while "2" is filled up with zeros to 2.0.0.0.
    EXPECT_TRUE(item->mMinVersion.isAny());
    EXPECT_EQ(item->mMaxVersion.asString(), "2.0.0.0");
    EXPECT_EQ(item->mMacros.at("$(os)"), "osLinux");

    // A missing path is reported through the error, yet the item is still created with its
    // versions read, so callers must check the error and not the pointer.
    auto partial = Item::create(&error, "", "remote/y", "1.2", "", {});
    EXPECT_EQ(error, hx::sl_ValueMissing);
    ASSERT_FALSE(partial.isNull());
    EXPECT_EQ(partial->mMinVersion.asString(), "1.2.0.0");
    EXPECT_TRUE(partial->mMaxVersion.isAny());
    // The error pointer is optional, even when there is something to report.
    Item::create(nullptr, "", "", "", "", {});
}

TEST(Package, ResolvesDependentPackagesDepthFirst)
{
    auto package = [](std::vector<char const*> items) {
        SmartPtr<Package> made(new Package());
        // The name serves as both local and remote path, as an empty one would count as missing.
        for (char const* name : items)
            made->mItems->push_back(Item::create(nullptr, name, name, "", "", {}));
        return made;
    };
    auto a = package({ "a1", "a2" });
    auto b = package({ "b1" });
    auto c = package({ "c1" });
    auto d = package({ "d1" });
    // d hangs below c alone, so it is reached from a only by following dependencies through more
    // than one level.
    c->mDependentPackages->push_back(d);
    a->mDependentPackages->push_back(b);
    a->mDependentPackages->push_back(c);
    std::vector<std::string> names;
    SmartPtr<ItemList> const resolved = a->resolvePackage();
    for (auto const& item : *resolved)
        names.push_back(item->mLocalPath);
    // A package's own items precede those of its dependent packages, which follow in the order
    // they were added: a1 and a2, then b1, then c1 with d1 behind it.
    EXPECT_EQ(names, (std::vector<std::string> { "a1", "a2", "b1", "c1", "d1" }));
    // Resolving collects into a separate list; a still has its own two items.
    EXPECT_EQ(a->mItems->size(), 2u);
    EXPECT_TRUE(Package().resolvePackage()->empty());
}

} // namespace
