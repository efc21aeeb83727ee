// The generic updater against the stand-in's update repository through SOCKS5: an archive whose
// zip comment is its version installs into its version folder with its entry point, from a plain
// and from a zipped description; a tampered archive, a dependency cycle, a transfer that breaks
// off, an archive without checksum from an untrusted repository and a cancel each fail with their
// error and install nothing; an archive in the repository changed after its download is neither
// offered nor unpacked, but downloaded again; a trusted repository's old description installs (and
// is logged); an item naming a place outside the repository is refused and writes nothing.
#include "UpdateTestSupport.h"

#include "SettingsPersister.h"
#include "hx_test/LogCapture.h"
#include "update/ArchiveCheck.h"
#include "update/GenericUpdate.h"

#include <future>
#include <sys/stat.h>

namespace {

using service::GenericUpdate;
using update_test::appArchive;
using update_test::checksOf;
using update_test::description;
using update_test::package;
using update_test::Repository;
using vorna::VersionInfo;

vorna::VersionRange const cAnyJobRange { VersionInfo("*"), VersionInfo("*") };

// Runs one job and waits (bounded) for its callback.
hx::ErrorID run(GenericUpdate& updater, bool install, std::string const& url, sl::Url const& proxy,
    vorna::VersionRange const& range = cAnyJobRange)
{
    auto done = std::make_shared<std::promise<hx::ErrorID>>();
    std::future<hx::ErrorID> result = done->get_future();
    auto callback = [done](hx::ErrorID error) { done->set_value(error); };
    if (install)
        updater.updateApps(hx::NoError, vorna::guestSetup, range, url, proxy, callback);
    else
        updater.findApps(hx::NoError, vorna::guestSetup, range, url, proxy, callback);
    if (result.wait_for(std::chrono::seconds(90)) != std::future_status::ready) {
        ADD_FAILURE() << "the job did not end";
        return hx::sl_TimeOut;
    }
    return result.get();
}

std::vector<std::filesystem::path> filesBelow(std::filesystem::path const& root)
{
    std::vector<std::filesystem::path> files;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_directory())
            files.push_back(entry.path());
    }
    return files;
}

class GenericUpdateTest : public update_test::WithSettings {
protected:
    void SetUp() override
    {
        WithSettings::SetUp();
        ASSERT_TRUE(mRepository.ready()) << mRepository.startOutput();
        mUpdater = std::make_unique<GenericUpdate>();
        mUpdater->overrule({ { "$(localrepository)", mRoot.dir() } });
    }
    void TearDown() override
    {
        mUpdater.reset();
        WithSettings::TearDown();
    }

    void trust(std::string const& prefixes)
    {
        auto settings = SettingsPersister::createAllUserSettings();
        settings->setValue(service::cTrustedRepositoriesKey, QString::fromStdString(prefixes));
        settings->sync();
    }

    Repository mRepository;
    hx::test::TempDir mRoot;
    std::unique_ptr<GenericUpdate> mUpdater;
};

TEST_F(GenericUpdateTest, ArchiveInstallsIntoItsVersionFolderFromPlainAndZippedDescriptions)
{
    appArchive(mRepository, "app.zip", "2.1.0.5");
    std::string const text
        = description(mRepository.url(""), package("app", "app.zip", checksOf(mRepository.folder() / "app.zip")));
    mRepository.put("plain.xml", text);
    update_test::makeZip(mRepository.folder(), "zipped.zip", { { "updateinfo.xml", text } }, "");
    mode_t const old = ::umask(0);
    for (char const* name : { "plain.xml", "zipped.zip" }) {
        hx::test::TempDir root;
        mUpdater->overrule({ { "$(localrepository)", root.dir() } });
        EXPECT_EQ(run(*mUpdater, true, mRepository.url(name), mRepository.proxy()), hx::NoError) << name;
        std::list<GenericUpdate::EntryPoint> const entries = mUpdater->entries();
        ASSERT_EQ(entries.size(), 1u) << name;
        EXPECT_EQ(entries.front().mPath, root.dir() + "app/2.1.0.5/app.sh") << name;
        EXPECT_EQ(entries.front().mVersion.asString(), "2.1.0.5") << name;
        EXPECT_EQ(entries.front().mStartParameters, "--go") << name;
        EXPECT_EQ(mUpdater->entry(), entries.front().mPath);
        EXPECT_EQ(hx::test::readFile(root.path() / "app/2.1.0.5/data/readme.txt"), "data\n") << name;
        EXPECT_TRUE(std::filesystem::exists(root.path() / "app/2.1.0.5/app.zip")) << "kept in its version folder";
        EXPECT_FALSE(std::filesystem::exists(root.path() / "app/$(version)")) << "the download folder is gone";
        for (auto const& entry : std::filesystem::recursive_directory_iterator(root.path())) {
            if (entry.is_directory()) {
                EXPECT_EQ(hx::test::modeOf(entry.path()) & 0022, 0u) << entry.path() << " is writable by others";
            }
        }

        // Found as installed; the second update finds it and downloads nothing.
        EXPECT_EQ(run(*mUpdater, false, mRepository.url(name), mRepository.proxy()), hx::NoError) << name;
        ASSERT_EQ(mUpdater->entries().size(), 1u);
        EXPECT_EQ(mUpdater->entries().front(), entries.front());
        mUpdater->resetStatistic();
        EXPECT_EQ(run(*mUpdater, true, mRepository.url(name), mRepository.proxy()), hx::NoError) << name;
        EXPECT_EQ(mUpdater->downloadedArchives(), 0) << name;
    }
    ::umask(old);
    EXPECT_TRUE(mUpdater->done());
}

// Each of these fails with its error, produces no entry point and installs no file.
TEST_F(GenericUpdateTest, FailuresInstallNothing)
{
    std::string const good = appArchive(mRepository, "good.zip", "2.1.0.5");
    std::string const checks = checksOf(mRepository.folder() / "good.zip");
    std::string tampered = good;
    tampered[tampered.size() / 2] ^= 0x20;
    mRepository.put("tampered.zip", tampered);
    appArchive(mRepository, "cut.zip", "2.1.0.5");
    std::string const cutChecks = checksOf(mRepository.folder() / "cut.zip");
    mRepository.put("cut.zip.cut", "100");
    struct Case {
        char const* what;
        std::string packages;
        hx::ErrorID error;
    };
    Case const cases[] = {
        { "tampered archive", package("app", "tampered.zip", checks), hx::dl_ContentMismatch },
        { "dependency cycle",
            package("app", "good.zip", checks, "<depend_on_package name=\"lib\"/>")
                + "<package name=\"lib\" os=\"osLinux\"><depend_on_package name=\"app\"/></package>",
            hx::hx_WrongFormat },
        { "truncated download", package("app", "cut.zip", cutChecks), hx::NoError },
        { "no checksum, untrusted", package("app", "good.zip", ""), hx::hx_AccessDenied },
    };
    for (Case const& c : cases) {
        std::string const name = std::string("case") + std::to_string(&c - cases) + ".xml";
        mRepository.put(name, description(mRepository.url(""), c.packages));
        hx::ErrorID const error = run(*mUpdater, true, mRepository.url(name), mRepository.proxy());
        if (c.error != hx::NoError) {
            EXPECT_EQ(error, c.error) << c.what;
        }
        EXPECT_NE(error, hx::NoError) << c.what;
        EXPECT_TRUE(mUpdater->entries().empty()) << c.what;
        EXPECT_TRUE(filesBelow(mRoot.path()).empty()) << c.what;
    }
}

// After an install the kept archive is replaced by another one of the same version, once with its
// program unpacked beside it and once alone: findApps offers nothing, updateApps fetches the
// described archive again and what it lists is unpacked from that.
TEST_F(GenericUpdateTest, ChangedLocalArchiveIsNeitherOfferedNorInstalled)
{
    std::string const good = appArchive(mRepository, "app.zip", "2.1.0.5");
    mRepository.put("d.xml",
        description(mRepository.url(""), package("app", "app.zip", checksOf(mRepository.folder() / "app.zip"))));
    std::string const changedScript = "#!/bin/sh\n#version=2.1.0.5\necho changed\n";
    hx::test::TempDir staging;
    std::string const changed
        = update_test::makeZip(staging.path(), "app.zip", { { "app.sh", changedScript } }, "2.1.0.5");
    for (bool const unpacked : { true, false }) {
        hx::test::TempDir root;
        mUpdater->overrule({ { "$(localrepository)", root.dir() } });
        ASSERT_EQ(run(*mUpdater, true, mRepository.url("d.xml"), mRepository.proxy()), hx::NoError);
        std::filesystem::path const folder = root.path() / "app/2.1.0.5";
        hx::test::writeFile(folder / "app.zip", changed);
        std::filesystem::remove(folder / "app.sh");
        if (unpacked) {
            hx::test::writeFile(folder / "app.sh", changedScript);
        }

        EXPECT_EQ(run(*mUpdater, false, mRepository.url("d.xml"), mRepository.proxy()), hx::hx_DoesNotExists)
            << unpacked;
        EXPECT_TRUE(mUpdater->entries().empty()) << unpacked;

        mUpdater->resetStatistic();
        EXPECT_EQ(run(*mUpdater, true, mRepository.url("d.xml"), mRepository.proxy()), hx::NoError) << unpacked;
        EXPECT_EQ(mUpdater->downloadedArchives(), 1) << unpacked;
        ASSERT_EQ(mUpdater->entries().size(), 1u) << unpacked;
        EXPECT_EQ(mUpdater->entries().front().mPath, root.dir() + "app/2.1.0.5/app.sh") << unpacked;
        EXPECT_EQ(hx::test::readFile(folder / "app.sh"), "#!/bin/sh\n#version=2.1.0.5\necho app\n") << unpacked;
        EXPECT_TRUE(hx::test::readFile(folder / "app.zip") == good) << "the described archive is kept " << unpacked;
    }
}

TEST_F(GenericUpdateTest, CancelGivesUserCanceledAndTheNextJobRuns)
{
    appArchive(mRepository, "app.zip", "2.1.0.5");
    mRepository.put("d.xml",
        description(mRepository.url(""), package("app", "app.zip", checksOf(mRepository.folder() / "app.zip"))));
    mUpdater->cancelUpdate();
    EXPECT_EQ(run(*mUpdater, true, mRepository.url("d.xml"), mRepository.proxy()), hx::hx_UserCanceldAction);
    EXPECT_TRUE(mUpdater->entries().empty());
    EXPECT_TRUE(filesBelow(mRoot.path()).empty());
    EXPECT_EQ(run(*mUpdater, true, mRepository.url("d.xml"), mRepository.proxy()), hx::NoError);
    EXPECT_EQ(mUpdater->entries().size(), 1u);
}

// An old description (no checksums) installs only from a repository the settings trust, and
// that is logged; a prefix that merely starts the same way is not trusted.
TEST_F(GenericUpdateTest, OldDescriptionFromATrustedRepository)
{
    appArchive(mRepository, "app.zip", "2.1.0.5");
    mRepository.put("old.xml", description(mRepository.url(""), package("app", "app.zip", "")));
    std::string const base = mRepository.url("");
    trust(base.substr(0, base.size() - 2) + " http://elsewhere/");
    EXPECT_EQ(run(*mUpdater, true, mRepository.url("old.xml"), mRepository.proxy()), hx::hx_AccessDenied);
    EXPECT_TRUE(filesBelow(mRoot.path()).empty());

    trust("http://elsewhere/ " + base);
    hx::test::LogCapture capture;
    hx::ErrorID error = hx::sl_TimeOut;
    std::string const log = hx::test::LogCapture::loggedBy(
        [&] { error = run(*mUpdater, true, mRepository.url("old.xml"), mRepository.proxy()); });
    EXPECT_EQ(error, hx::NoError);
    EXPECT_EQ(mUpdater->entries().size(), 1u);
    EXPECT_NE(log.find("has no checksum"), std::string::npos) << log;
    EXPECT_NE(log.find("app.zip"), std::string::npos) << log;
}

// Of two packages one fails: its error is reported beside the other's entry point.
TEST_F(GenericUpdateTest, FailedPackageIsReportedBesideTheOneThatWorked)
{
    appArchive(mRepository, "app.zip", "2.1.0.5");
    std::string const checks = checksOf(mRepository.folder() / "app.zip");
    mRepository.put("two.xml",
        description(mRepository.url(""), package("app", "app.zip", checks) + package("gone", "absent.zip", checks)));
    EXPECT_NE(run(*mUpdater, true, mRepository.url("two.xml"), mRepository.proxy()), hx::NoError);
    ASSERT_EQ(mUpdater->entries().size(), 1u);
    EXPECT_EQ(mUpdater->entries().front().mPath, mRoot.dir() + "app/2.1.0.5/app.sh");
}

// A description whose item names "../x" from the repository is refused before anything is fetched
// or written: nothing appears beside the repository, nor in it; looking for it is refused alike.
TEST_F(GenericUpdateTest, AnItemLeavingTheRepositoryWritesNothingOutside)
{
    appArchive(mRepository, "app.zip", "2.1.0.5");
    hx::test::TempDir outer;
    std::filesystem::create_directory(outer.path() / "repo");
    mUpdater->overrule({ { "$(localrepository)", outer.dir() + "repo/" } });
    mRepository.put("escape.xml",
        description(mRepository.url(""), package("../x", "app.zip", checksOf(mRepository.folder() / "app.zip"))));
    hx::test::LogCapture capture;
    for (bool const install : { true, false }) {
        hx::ErrorID error = hx::NoError;
        std::string const log = hx::test::LogCapture::loggedBy(
            [&] { error = run(*mUpdater, install, mRepository.url("escape.xml"), mRepository.proxy()); });
        EXPECT_EQ(error, hx::hx_WrongName) << install;
        EXPECT_TRUE(mUpdater->entries().empty()) << install;
        EXPECT_TRUE(mUpdater->entry().empty()) << install;
        EXPECT_NE(log.find("update refused item: '" + outer.dir() + "repo/../x/"), std::string::npos) << log;
        EXPECT_EQ(log.find("update refused", log.find("update refused") + 1), std::string::npos) << "one line: " << log;
    }
    EXPECT_EQ(mUpdater->downloadedArchives(), 0);
    EXPECT_TRUE(filesBelow(outer.path()).empty());
    EXPECT_FALSE(std::filesystem::exists(outer.path() / "x"));
}

TEST_F(GenericUpdateTest, ArchiveEntryLeavingTheFolderIsRefused)
{
    hx::test::TempDir staging;
    hx::test::ToolResult made = hx::test::runTool({ "python3", "-c",
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.writestr('app.sh', '#version=2.1.0.5\\n')\n"
        "    z.writestr('../../escaped.sh', 'bad')\n"
        "    z.comment = b'2.1.0.5'\n",
        (mRepository.folder() / "evil.zip").string() });
    ASSERT_EQ(made.status, 0) << made.out;
    mRepository.put("evil.xml",
        description(mRepository.url(""), package("app", "evil.zip", checksOf(mRepository.folder() / "evil.zip"))));
    EXPECT_EQ(run(*mUpdater, true, mRepository.url("evil.xml"), mRepository.proxy()), hx::hx_WrongName);
    EXPECT_TRUE(mUpdater->entries().empty());
    EXPECT_FALSE(std::filesystem::exists(mRoot.path() / "escaped.sh"));
    EXPECT_FALSE(std::filesystem::exists(mRoot.path().parent_path() / "escaped.sh"));
}

} // namespace
