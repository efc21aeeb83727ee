// The generic updater's item records: search folders by version, names and folders made from an
// item with macros, file kinds and the versions read from them, and the version and archive filter.
#include "UpdateTestSupport.h"

#include "hx_test/DebianPackage.h"

#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "update/GenericUpdate.h"

namespace {

using service::GenericUpdate;
using Paths = GenericUpdate::Paths;
using vorna::VersionInfo;

void makeDirs(std::filesystem::path const& root, std::vector<std::string> const& names)
{
    for (std::string const& name : names)
        std::filesystem::create_directories(root / name);
}

TEST(ItemPaths, RepositoryFoldersByVersionHighestFirst)
{
    hx::test::TempDir root;
    makeDirs(root.path() / "App", { "1.0.0.0", "2.0.0.0", "3.0.0.0", "old", "1.2", "1.2.0.0" });
    std::string const dir = root.dir() + "App/$(version)/";
    Paths list { "/already/" };
    GenericUpdate::addRepositoryPaths(&list, dir, VersionInfo("1.0.0.0"), VersionInfo("2.0.0.0"));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], root.dir() + "App/2.0.0.0/");
    // 1.2 and 1.2.0.0 are one version: the first name listed stands for it.
    EXPECT_TRUE(list[1] == root.dir() + "App/1.2/" || list[1] == root.dir() + "App/1.2.0.0/") << list[1];
    EXPECT_EQ(list[2], root.dir() + "App/1.0.0.0/");
    EXPECT_EQ(list[3], "/already/");

    Paths none;
    GenericUpdate::addRepositoryPaths(&none, dir, VersionInfo(), VersionInfo("2.0.0.0"));
    GenericUpdate::addRepositoryPaths(&none, root.dir() + "Nowhere/$(version)/", VersionInfo("1"), VersionInfo("2"));
    EXPECT_TRUE(none.empty()) << "an unset bound, or a folder that cannot be listed, adds nothing";
    GenericUpdate::addRepositoryPaths(&none, root.dir() + "Plain//", VersionInfo(), VersionInfo());
    EXPECT_EQ(none, Paths { root.dir() + "Plain/" });
    GenericUpdate::addRepositoryPaths(nullptr, dir, VersionInfo("1"), VersionInfo("2"));
}

TEST(ItemPaths, SearchPathsRepositoryFirstThenProgramAndWorkingFolder)
{
    hx::test::TempDir root;
    makeDirs(root.path() / "App", { "1.0.0.0" });
    std::string const saved = hx::io::Path::mApplicationDirectory;
    std::string const cwd = hx::io::Path::GetWorkingDirectory().GetCanonicalPath();
    hx::io::Path::mApplicationDirectory = cwd;
    GenericUpdate updater;
    GenericUpdate::ItemPaths paths;
    paths.mLocalDir = root.dir() + "App/$(version)/";
    paths.mMinVersion = VersionInfo("*");
    paths.mMaxVersion = VersionInfo("*");
    updater.addSearchPaths(paths);
    hx::io::Path::mApplicationDirectory = saved;
    EXPECT_EQ(paths.mSearchPaths, (Paths { root.dir() + "App/1.0.0.0/", cwd })) << "one working folder";
}

TEST(ItemPaths, RecordFromAnItemWithMacros)
{
    GenericUpdate::Macros const description { { "$(main)", "http://repo/base/" }, { "$(os)", "osLinux" } };
    auto item = vorna::Item::create(
        nullptr, "$(localrepository)App/$(version)/", "$(main)$(os)/app.zip", "1", "2", description);
    auto entry = vorna::Item::create(nullptr, "$(localrepository)Main/$(version)/main.sh", "r", "", "", description);
    item->mSha256 = "abc";
    GenericUpdate::Macros const updater { { "$(localrepository)", "/repo/root/" }, { "$(os)", "osOther" } };
    GenericUpdate update;
    auto paths = update.createItemPathsFromItem(item, entry, &updater);
    EXPECT_EQ(paths->mLocalName, "app.zip") << "a folder-only local path takes the archive's name";
    EXPECT_EQ(paths->mRemoteName, "app.zip");
    EXPECT_EQ(paths->mRemoteDir, "http://repo/base/osOther/") << "the updater's macros win";
    EXPECT_EQ(paths->mLocalDir, "/repo/root/App/$(version)/");
    EXPECT_EQ(paths->mEntryDir, "/repo/root/Main/$(version)/");
    EXPECT_EQ(paths->mMinVersion.asString(), "1.0.0.0");
    EXPECT_EQ(paths->mMaxVersion.asString(), "2.0.0.0");
    EXPECT_EQ(paths->mSha256, "abc");
    EXPECT_EQ(GenericUpdate::merge(nullptr, nullptr), GenericUpdate::Macros());
    EXPECT_EQ(GenericUpdate::merge(&description, &updater).at("$(os)"), "osOther");
}

TEST(ItemPaths, FileKindsAndTheirVersions)
{
    hx::test::TempDir dir;
    update_test::makeZip(dir.path(), "App.zip", { { "a.txt", "a" } }, "2.1.0.5");
    update_test::makeZip(dir.path(), "Bare.ZIP", { { "a.txt", "a" } }, "");
    hx::test::writeFile(dir.path() / "setup.sh", "#!/bin/sh\n#version=3.4\n");
    hx::test::writeFile(dir.path() / "SETUP.SH", "#!/bin/sh\n#version=3.4\n");
    hx::test::writeFile(dir.path() / "App.EXE", "MZ");
    hx::test::writeFile(dir.path() / "App.DLL", "MZ");
    hx::test::writeFile(dir.path() / "Setup.App", "#version=3.4\n");
    std::filesystem::copy_file("/bin/true", dir.path() / "tool");
    hx::test::makeDebianPackage(dir.path() / "tavolux_2.3.4.5_amd64.deb", "2.3.4.5");
    hx::test::makeDebianPackage(dir.path() / "short.deb", "1.2");
    hx::test::writeFile(dir.path() / "text.deb", "#!/bin/sh\n#version=3.4\n");
    std::string const own = VersionInfo::createMinVersion(hx::io::getModuleVersion("App.EXE")).asString();
    ASSERT_TRUE(VersionInfo::createMinVersion(own).isValid()) << own;
    struct Case {
        char const* name;
        bool zip;
        bool executable;
        std::string version;
    };
    Case const cases[] = {
        { "App.zip", true, false, "2.1.0.5" },
        { "Bare.ZIP", true, false, "-1.0.0.0" },
        { "setup.sh", false, true, "3.4.0.0" },
        { "SETUP.SH", false, true, own },
        { "App.EXE", false, true, own },
        { "App.DLL", false, true, own },
        { "tool", false, true, own },
        { "Setup.App", false, false, "-1.0.0.0" },
        { "tavolux_2.3.4.5_amd64.deb", false, false, "2.3.4.5" },
        { "short.deb", false, false, "1.2.0.0" },
        { "text.deb", false, false, "-1.0.0.0" },
    };
    for (Case const& c : cases) {
        std::string const path = (dir.path() / c.name).string();
        EXPECT_EQ(GenericUpdate::isZipArchive(path), c.zip) << c.name;
        EXPECT_EQ(GenericUpdate::isExecutable(path), c.executable) << c.name;
        EXPECT_EQ(GenericUpdate::tryReadVersion(path).asString(), c.version) << c.name;
    }
    EXPECT_FALSE(GenericUpdate::isZipArchive("zip"));
    EXPECT_FALSE(GenericUpdate::isExecutable("sh"));
}

// A folder counts only when the item's archive beside the file is the one its description names:
// "changed" holds another archive and "alone" none, so neither is found although both fit the range.
TEST(ItemPaths, FoundFoldersAreFilteredByVersionAndArchive)
{
    hx::test::TempDir root;
    makeDirs(root.path(), { "v1", "v2", "v3", "bare", "empty", "changed", "alone" });
    update_test::makeZip(root.path() / "v1", "app.zip", { { "a", "a" } }, "1.0");
    update_test::makeZip(root.path() / "v2", "app.zip", { { "a", "a" } }, "2.0");
    update_test::makeZip(root.path() / "v3", "app.zip", { { "a", "a" } }, "3.0");
    update_test::makeZip(root.path() / "bare", "app.zip", { { "a", "a" } }, "");
    update_test::makeZip(root.path() / "changed", "app.zip", { { "a", "a" } }, "2.5");
    update_test::makeZip(root.path() / "alone", "app.zip", { { "a", "a" } }, "2.6");
    std::string const archive = update_test::makeZip(root.path(), "pack.zip", { { "app.zip", "a" } }, "");
    for (char const* dir : { "v1", "v2", "v3", "bare" })
        hx::test::writeFile(root.path() / dir / "pack.zip", archive);
    hx::test::writeFile(root.path() / "changed/pack.zip", archive + "x");
    GenericUpdate updater;
    GenericUpdate::ItemPaths paths;
    paths.mLocalName = "app.zip";
    paths.mRemoteName = "pack.zip";
    paths.mSha256 = update_test::sha256Of(root.path() / "pack.zip");
    paths.mLength = std::to_string(archive.size());
    paths.mSearchPaths = { root.dir() + "empty/", root.dir() + "changed/", root.dir() + "alone/", root.dir() + "v3/",
        root.dir() + "bare/", root.dir() + "v2/", root.dir() + "v1/", root.dir() + "v2/" };
    paths.mMinVersion = VersionInfo("1.5");
    paths.mMaxVersion = VersionInfo::createMaxVersion("3");
    updater.findMissingItem(paths);
    EXPECT_EQ(paths.mFoundItemDirs, (Paths { root.dir() + "v3/", root.dir() + "v2/" }));
    EXPECT_EQ(paths.mMacros["$(version)"], "3.0.0.0");
    updater.findArchiveForMissingItem(paths);
    EXPECT_TRUE(paths.mFoundArchiveDirs.empty()) << "the file itself was found";

    Paths anything { root.dir() + "bare/", root.dir() + "v1/" };
    EXPECT_FALSE(GenericUpdate::filterItemList(anything, "app.zip", VersionInfo("*"), VersionInfo("*")).isValid());
    EXPECT_EQ(anything.size(), 2u) << "with both bounds any even an archive without comment stays";
    Paths strict { root.dir() + "bare/" };
    GenericUpdate::filterItemList(strict, "app.zip", VersionInfo("0"), VersionInfo("9"));
    EXPECT_TRUE(strict.empty());

    GenericUpdate::ItemPaths missing;
    missing.mLocalName = "absent.zip";
    missing.mRemoteName = "absent.zip";
    missing.mSearchPaths = { root.dir() + "v1/" };
    updater.findMissingItem(missing);
    updater.findArchiveForMissingItem(missing);
    EXPECT_EQ(missing.mMacros["$(version)"], "-1.-1.-1.-1");
}

} // namespace
