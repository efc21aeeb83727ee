// The update tests' repository: the local stand-in's update repository reached through a real
// SOCKS5 server (microsocks), with archives made by the zip program (their comment set with
// `zip -z`) and their SHA-256 taken by sha256sum, both independent of our code.
#pragma once

#include "Serialization.h"
#include "hx_test/DevServer.h"
#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"
#include "hx_test/TestSupport.h"
#include "transport/DownloadManager.h"
#include "transport/Url.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace update_test {

// A zip archive of the named files (name, content) in `folder`, with `comment` as its comment
// (none when empty); its bytes.
inline std::string makeZip(std::filesystem::path const& folder, std::string const& archive,
    std::vector<std::pair<std::string, std::string>> const& files, std::string const& comment)
{
    hx::test::TempDir staging;
    std::vector<std::string> command { "zip", "-q", "-X", (folder / archive).string() };
    for (auto const& [name, content] : files) {
        std::filesystem::create_directories((staging.path() / name).parent_path());
        hx::test::writeFile(staging.path() / name, content);
        command.push_back(name);
    }
    std::filesystem::remove(folder / archive);
    EXPECT_EQ(hx::test::runTool(command, { .folder = staging.path() }).status, 0);
    if (!comment.empty()) {
        EXPECT_EQ(
            hx::test::runTool({ "zip", "-q", "-z", (folder / archive).string() }, { .input = comment + "\n" }).status,
            0);
    }
    return hx::test::readFile(folder / archive);
}

inline std::string sha256Of(std::filesystem::path const& file)
{
    return hx::test::runTool({ "sha256sum", file.string() }).out.substr(0, 64);
}

// The stand-in with a SOCKS5 server in front; files go into its update folder.
class Repository {
public:
    Repository()
        : mSocksPort(hx::test::freePort())
    {
        mSocks = std::make_unique<hx::test::Peer>(
            std::vector<std::string> { "microsocks", "-i", "127.0.0.1", "-p", std::to_string(mSocksPort) });
        mReady = mServer.started() && hx::test::eventually([this] { return hx::test::portAccepts(mSocksPort); }, 10000);
    }

    bool ready() const { return mReady; }
    std::string startOutput() const { return mServer.startOutput(); }
    std::filesystem::path folder() const { return mServer["UPDATE_DIR"]; }
    std::string url(std::string const& name) const { return mServer["UPDATE_URL"] + name; }
    sl::Url proxy() const { return sl::Url::createFromServerAndPort("127.0.0.1", unsigned(mSocksPort)); }
    void put(std::string const& name, std::string const& bytes) const { hx::test::writeFile(folder() / name, bytes); }

private:
    hx::test::DevServer mServer;
    int mSocksPort;
    std::unique_ptr<hx::test::Peer> mSocks;
    bool mReady = false;
};

// Descriptions and archives of the update tests.
inline std::string description(std::string const& base, std::string const& packages)
{
    return "<?xml version=\"1.0\"?>\n<updateinfo><repositories><repository name=\"main\" url=\"" + base
        + "\"/></repositories><packages>" + packages + "</packages></updateinfo>\n";
}

// A package of role guestSetup whose main item is app.sh from the archive `archive`.
inline std::string package(
    std::string const& name, std::string const& archive, std::string const& checks, std::string const& more = "")
{
    return "<package name=\"" + name + "\" os=\"osLinux\" role=\"guestSetup\" version=\"2.1\" startParams=\"--go\">"
        + "<item local=\"$(localrepository)" + name + "/$(version)/app.sh\" remote=\"$(main)/" + archive + "\" "
        + checks + "/>" + more + "</package>";
}

inline std::string checksOf(std::filesystem::path const& archive)
{
    return "sha256=\"" + update_test::sha256Of(archive) + "\" length=\""
        + std::to_string(std::filesystem::file_size(archive)) + "\"";
}

inline std::string appArchive(Repository const& repository, std::string const& name, std::string const& version)
{
    return update_test::makeZip(repository.folder(), name,
        { { "app.sh", "#!/bin/sh\n#version=" + version + "\necho app\n" }, { "data/readme.txt", "data\n" } }, version);
}

// Runs the serialization library (download manager, thread pool) for a test.
class WithSerialization : public ::testing::Test {
protected:
    void SetUp() override { sl::InitializeSerialization(); }
    void TearDown() override
    {
        // Cached downloads keep their requests alive, which the release would wait for.
        sl::transport::DownloadManager::clearCache();
        sl::ReleaseSerialization();
    }
};

// The same with the all-users settings store (the trusted repositories) in a folder of its own.
class WithSettings : public WithSerialization {
protected:
    void SetUp() override
    {
        WithSerialization::SetUp();
        ASSERT_TRUE(mSettings.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, mSettings.path());
    }

    QTemporaryDir mSettings;
};

} // namespace update_test
