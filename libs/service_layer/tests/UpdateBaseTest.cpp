// Descriptions and archives fetched from the stand-in's update repository through SOCKS5: plain and
// zipped descriptions, archives checked against their SHA-256 and length, transfers that break off,
// cancel, progress, and a write that the file-size limit cuts short.
#include "UpdateTestSupport.h"

#include "mem/MemoryAtomList.h"
#include "update/ArchiveCheck.h"
#include "update/UpdateBase.h"

#include <csignal>
#include <sys/resource.h>

namespace {

using service::ArchiveCheck;
using service::UpdateBase;
using update_test::Repository;

std::string textOf(hx::mem::MemoryAtomList const& list)
{
    std::string text;
    list.peek(text);
    return text;
}

// Opens the job counting of the base for the test.
class Updater : public UpdateBase {
public:
    using UpdateBase::finishJob;
};

class UpdateBaseTest : public update_test::WithSerialization { };

TEST_F(UpdateBaseTest, PlainAndZippedDescriptions)
{
    Repository repository;
    ASSERT_TRUE(repository.ready()) << repository.startOutput();
    std::string const plain = hx::test::readFile(repository.folder() / "updateinfo.xml");
    Updater updater;
    for (char const* name : { "updateinfo.xml", "updateinfo.zip" }) {
        hx::ErrorID error = hx::NoError;
        EXPECT_EQ(textOf(updater.getUpdateInfoDoc(&error, repository.url(name), repository.proxy())), plain) << name;
        EXPECT_EQ(error, hx::NoError) << name;
    }
    hx::ErrorID error = hx::NoError;
    EXPECT_TRUE(updater.getUpdateInfoDoc(&error, repository.url("absent.xml"), repository.proxy()).size() == 0);
    EXPECT_NE(error, hx::NoError);

    // A description is small; one over its cap is an error of the download, not a description.
    repository.put("huge.xml", plain + std::string(UpdateBase::cMaxDescriptionBytes, ' '));
    error = hx::NoError;
    EXPECT_EQ(updater.getUpdateInfoDoc(&error, repository.url("huge.xml"), repository.proxy()).size(), 0u);
    EXPECT_EQ(error, hx::sl_DataContentError);

    // Zipped, it is small on the wire: its unpacked size has the same cap.
    update_test::makeZip(repository.folder(), "huge.zip",
        { { "updateinfo.xml", plain + std::string(UpdateBase::cMaxDescriptionBytes, ' ') } }, "");
    error = hx::NoError;
    EXPECT_EQ(updater.getUpdateInfoDoc(&error, repository.url("huge.zip"), repository.proxy()).size(), 0u);
    EXPECT_EQ(error, hx::hx_OutOfRessource);

    repository.put("broken.zip", std::string("PK\3\4 not really an archive"));
    error = hx::NoError;
    EXPECT_EQ(updater.getUpdateInfoDoc(&error, repository.url("broken.zip"), repository.proxy()).size(), 0u);
    EXPECT_NE(error, hx::NoError) << "a zipped description that does not unpack";
}

// What becomes of an archive with each kind of description entry.
TEST_F(UpdateBaseTest, ArchivesAreCheckedBeforeTheyAreWritten)
{
    Repository repository;
    ASSERT_TRUE(repository.ready()) << repository.startOutput();
    std::string const bytes
        = update_test::makeZip(repository.folder(), "app.zip", { { "app.sh", "#version=2\n" } }, "");
    std::string const sha = update_test::sha256Of(repository.folder() / "app.zip");
    std::string const length = std::to_string(bytes.size());
    std::string other = sha;
    other[0] = other[0] == '0' ? '1' : '0';
    struct Case {
        char const* what;
        std::string sha256;
        std::string length;
        bool trusted;
        hx::ErrorID result;
    };
    Case const cases[] = {
        { "matching", sha, length, false, hx::NoError },
        { "upper-case digest", hx::test::runTool({ "tr", "a-f", "A-F" }, { .input = sha }).out, length, false,
            hx::NoError },
        { "other digest", other, length, false, hx::dl_ContentMismatch },
        { "other length", sha, std::to_string(bytes.size() + 1), true, hx::dl_ContentMismatch },
        { "length only", "", length, true, hx::dl_ContentMismatch },
        { "unreadable length", sha, "12x", false, hx::dl_ContentMismatch },
        { "no checksum, untrusted", "", "", false, hx::hx_AccessDenied },
        { "no checksum, trusted", "", "", true, hx::NoError },
    };
    Updater updater;
    for (Case const& c : cases) {
        hx::test::TempDir target;
        std::string const directory = target.dir() + "sub/";
        hx::ErrorID error = hx::NoError;
        ArchiveCheck const check { c.sha256, c.length, repository.url("updateinfo.xml"), c.trusted };
        std::string const path
            = updater.downloadArchive(&error, directory, repository.url("app.zip"), repository.proxy(), check);
        EXPECT_EQ(path, directory + "app.zip") << c.what;
        EXPECT_EQ(error, c.result) << c.what;
        EXPECT_EQ(std::filesystem::exists(path), c.result == hx::NoError) << c.what;
        std::vector<std::string> names;
        for (auto const& entry : std::filesystem::directory_iterator(directory))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, c.result == hx::NoError ? std::vector<std::string> { "app.zip" } : std::vector<std::string> {})
            << c.what << ": nothing but the archive is left";
        if (c.result == hx::NoError) {
            EXPECT_TRUE(hx::test::readFile(path) == bytes) << c.what;
            EXPECT_EQ(hx::test::modeOf(path), 0644u) << c.what;
        }
    }
}

TEST_F(UpdateBaseTest, TransferThatBreaksOffIsAnError)
{
    Repository repository;
    ASSERT_TRUE(repository.ready()) << repository.startOutput();
    std::mt19937 rng(5);
    std::string const bytes = hx::test::randomBytes(rng, 50000);
    repository.put("cut.zip", bytes);
    repository.put("cut.zip.cut", "20000");
    hx::test::TempDir target;
    Updater updater;
    hx::ErrorID error = hx::NoError;
    ArchiveCheck const trusted { "", "", "", true };
    std::string const path
        = updater.downloadArchive(&error, target.dir(), repository.url("cut.zip"), repository.proxy(), trusted);
    EXPECT_NE(error, hx::NoError);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(UpdateBaseTest, EmptyUrlsAndCancel)
{
    hx::test::TempDir target;
    Updater updater;
    hx::ErrorID error = hx::NoError;
    EXPECT_EQ(updater.getUpdateInfoDoc(&error, "", sl::Url()).size(), 0u);
    EXPECT_EQ(error, hx::hx_WrongParameter);
    error = hx::NoError;
    std::string const directory = target.dir() + "never/";
    EXPECT_EQ(updater.downloadArchive(&error, directory, "", sl::Url(), {}), directory);
    EXPECT_EQ(error, hx::hx_WrongParameter);
    EXPECT_FALSE(std::filesystem::exists(directory));

    // A cancel while no job runs ends the next transfer at once, and stays until the job ends.
    hx::test::writeFile(target.path() / "d.xml", "<updateinfo/>");
    std::string const url = "file://localhost/" + (target.path() / "d.xml").string();
    updater.cancelUpdate();
    for (int round = 0; round < 2; ++round) {
        error = hx::NoError;
        EXPECT_EQ(updater.getUpdateInfoDoc(&error, url, sl::Url()).size(), 0u);
        EXPECT_EQ(error, hx::hx_UserCanceldAction);
    }
    updater.initState();
    updater.finishJob();
    // Another file: the cancelled transfer of the first may still be under way at the manager.
    hx::test::writeFile(target.path() / "e.xml", "<updateinfo/>");
    error = hx::NoError;
    EXPECT_EQ(
        textOf(updater.getUpdateInfoDoc(&error, "file://localhost/" + (target.path() / "e.xml").string(), sl::Url())),
        "<updateinfo/>");
    EXPECT_EQ(error, hx::NoError);
}

TEST_F(UpdateBaseTest, JobsAndProgress)
{
    hx::test::TempDir source;
    std::mt19937 rng(9);
    hx::test::writeFile(source.path() / "a.bin", hx::test::randomBytes(rng, 3000));
    hx::test::writeFile(source.path() / "b.bin", hx::test::randomBytes(rng, 5000));
    Updater updater;
    EXPECT_FALSE(updater.done()) << "no job yet";
    EXPECT_EQ(updater.getStatus(), std::make_pair(0u, 0u));
    updater.initState();
    EXPECT_FALSE(updater.done());
    ArchiveCheck const trusted { "", "", "", true };
    for (char const* name : { "a.bin", "b.bin" }) {
        hx::test::TempDir target;
        hx::ErrorID error = hx::NoError;
        updater.downloadArchive(
            &error, target.dir(), "file://localhost/" + (source.path() / name).string(), sl::Url(), trusted);
        EXPECT_EQ(error, hx::NoError) << name;
    }
    updater.finishJob();
    EXPECT_TRUE(updater.done());
    std::pair<uint32_t, uint32_t> const status = updater.getStatus();
    EXPECT_EQ(status.second, 8000u);
    EXPECT_GE(status.first, status.second);
    updater.initState();
    EXPECT_FALSE(updater.done()) << "a second job runs";
    updater.finishJob();
    EXPECT_TRUE(updater.done());
}

// The file-size limit lets only part of the archive reach the disk: an error, and no file left.
TEST_F(UpdateBaseTest, ShortWriteIsAnErrorAndLeavesNoFile)
{
    hx::test::TempDir source;
    std::mt19937 rng(11);
    hx::test::writeFile(source.path() / "big.bin", hx::test::randomBytes(rng, 200000));
    hx::test::TempDir target;
    Updater updater;
    ArchiveCheck const trusted { "", "", "", true };
    hx::ErrorID error = hx::NoError;
    std::string path;
    {
        rlimit old {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 65536;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        path = updater.downloadArchive(
            &error, target.dir(), "file://localhost/" + (source.path() / "big.bin").string(), sl::Url(), trusted);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_EQ(error, hx::hx_CouldNotWriteFile);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ArchiveCheck, TrustedPrefixesEndAtAPathStep)
{
    std::vector<std::string> const prefixes { "http://repo.example/updates", "https://other.example/" };
    EXPECT_TRUE(service::isBelowAny("http://repo.example/updates/info.xml", prefixes));
    EXPECT_TRUE(service::isBelowAny("http://repo.example/updates", prefixes));
    EXPECT_TRUE(service::isBelowAny("https://other.example/x.zip", prefixes));
    EXPECT_FALSE(service::isBelowAny("http://repo.example/updates-evil/info.xml", prefixes));
    EXPECT_FALSE(service::isBelowAny("http://repo.example/", prefixes));
    EXPECT_FALSE(service::isBelowAny("http://repo.example/updates/info.xml", {}));
}

} // namespace
