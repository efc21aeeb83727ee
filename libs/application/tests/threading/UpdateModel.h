// What the tests of the objects that find programs through the update service share: the stand-in's
// update repository behind a real SOCKS5 server as the update service's tunnel, the real update
// and execute services, a facade on a model thread of its own, settings that name the update
// address, packages of any role whose program records the arguments it was started with, and
// recording pkexec and systemctl on PATH for the elevated starts.
#pragma once

#include "../../../service_layer/tests/UpdateTestSupport.h"
#include "../LocalSettings.h"

#include "hx_test/Eventually.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"
#include "io/Path.h"
#include "process/ExecuteServiceImpl.h"
#include "rpc/NetworkLink.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "update/UpdateService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace application::test {

// The stand-in's SOCKS5 port as the update service's tunnel.
class SocksLink : public ::service::middleware::NetworkLink {
public:
    explicit SocksLink(sl::Url socks)
        : mSocks(std::move(socks))
    {
    }
    bool isConnected() const override { return true; }
    sl::Url localSocks5_IP() const override { return mSocks; }

private:
    sl::Url mSocks;
};

// Settings that name the update address the test sets.
class UpdateAddressSettings : public LocalSettings {
public:
    dm::Url getGlobalUpdateAddress() const override { return address; }

    dm::Url address;
};

// A package of the role, its version in the description, its start parameters and its archive
// checks; its main item "<name>/<version>/prog.sh" comes from "<name>.zip".
inline std::string rolePackage(std::string const& name, char const* role, std::string const& version,
    std::string const& startParams, std::string const& checks)
{
    return "<package name=\"" + name + "\" os=\"osLinux\" role=\"" + role + "\" version=\"" + version
        + "\" startParams=\"" + startParams + "\"><item local=\"$(localrepository)" + name
        + "/$(version)/prog.sh\" remote=\"$(main)/" + name + ".zip\" " + checks + "/></package>";
}

// Answers of the execute service, which come on a pool thread.
class StartAnswers {
public:
    using Answer = std::pair<hx::ErrorID, int64_t>;
    std::function<void(hx::ErrorID, int64_t)> callback()
    {
        return [this](hx::ErrorID error, int64_t pid) {
            std::lock_guard hold(mLock);
            mAnswers.push_back({ error, pid });
        };
    }
    // The first answer, waited for at most `ms`.
    std::optional<Answer> first(int ms = 30000)
    {
        if (!hx::test::eventually([this] { return count() > 0; }, ms))
            return std::nullopt;
        std::lock_guard hold(mLock);
        return mAnswers.front();
    }
    size_t count()
    {
        std::lock_guard hold(mLock);
        return mAnswers.size();
    }

private:
    std::mutex mLock;
    std::vector<Answer> mAnswers;
};

class UpdateModel : public update_test::WithSettings {
protected:
    void SetUp() override
    {
        WithSettings::SetUp();
        ASSERT_TRUE(mRepository.ready()) << mRepository.startOutput();
        mSavedRoots
            = { hx::io::Path::mCommonApplicationStorageDirectory, hx::io::Path::mLocalApplicationStorageDirectory };
        hx::io::Path::mCommonApplicationStorageDirectory = mRoot.dir();
        hx::io::Path::mLocalApplicationStorageDirectory = mRoot.dir();
        systemctl.answer(0, "not-found\n");
        run([this] {
            mServices = std::make_unique<::service::ServiceRepository>();
            SmartPtr<::service::middleware::NetworkLink> const link(new SocksLink(mRepository.proxy()));
            mServices->registerType<::service::UpdateServiceImpl>(
                [link](::service::Service* made) { ::service::UpdateServiceImpl::configure(made, link); });
            registerExecuteService();
            mFacade.reset(application::service::DO_Repository::createIsolated_Repository(mServices.get()));
            makeSettings();
        });
    }
    void TearDown() override
    {
        run([this] {
            shutDown();
            mSettings = nullptr;
            mFacade.reset();
            mServices.reset();
        });
        hx::io::Path::mCommonApplicationStorageDirectory = mSavedRoots.first;
        hx::io::Path::mLocalApplicationStorageDirectory = mSavedRoots.second;
        WithSettings::TearDown();
    }
    // The settings object, on the model thread: by default one that names "updates.xml".
    virtual void makeSettings()
    {
        mFacade->localRepo()->creator().registerType<UpdateAddressSettings>();
        mSettings = hx::smart_ptr::static_pointer_cast<UpdateAddressSettings>(
            mFacade->instance<application::dm::Configuration>());
        mSettings->address = updatesAddress();
    }
    dm::Url updatesAddress() const { return dm::Url(sl::Url(mRepository.url("updates.xml"))); }
    // The execute service the objects find, on the model thread: by default the real one.
    virtual void registerExecuteService() { mServices->registerType<::service::ExecuteServiceImpl>(); }
    // The test's objects end here, on the model thread, before the facade goes.
    virtual void shutDown() { }

    void run(std::function<void()> const& body) { hx::test::runOn(mWorker, body); }

    // An executable prog.sh of that version in "<name>.zip" on the repository: it writes its
    // arguments, one a line, to `record` and then runs `then` (a shell line, may be empty).
    void archive(std::string const& name, std::string const& version, std::filesystem::path const& record,
        std::string const& then = "")
    {
        hx::test::TempDir staging;
        std::filesystem::path const program = staging.path() / "prog.sh";
        hx::test::writeFile(program,
            "#!/bin/sh\n#version=" + version + "\nprintf '%s\\n' \"$@\" > '" + record.string() + ".tmp'\nmv '"
                + record.string() + ".tmp' '" + record.string() + "'\n" + then + "\n");
        std::filesystem::permissions(program, std::filesystem::perms(0755));
        std::filesystem::path const zip = mRepository.folder() / (name + ".zip");
        std::filesystem::remove(zip);
        ASSERT_EQ(
            hx::test::runTool({ "zip", "-q", "-X", zip.string(), "prog.sh" }, { .folder = staging.path() }).status, 0);
        ASSERT_EQ(hx::test::runTool({ "zip", "-q", "-z", zip.string() }, { .input = version + "\n" }).status, 0);
    }
    std::string checksOf(std::string const& name) const
    {
        return update_test::checksOf(mRepository.folder() / (name + ".zip"));
    }
    // The description "updates.xml" with these packages; the update service reads it anew.
    void publish(std::string const& packages)
    {
        mRepository.put("updates.xml", update_test::description(mRepository.url(""), packages));
        sl::transport::DownloadManager::clearCache();
    }
    // The arguments a program recorded, once it did; empty when it did not within `ms`.
    static std::vector<std::string> recorded(std::filesystem::path const& record, int ms = 30000)
    {
        std::vector<std::string> words;
        if (!hx::test::eventually([&] { return std::filesystem::exists(record); }, ms))
            return words;
        std::string const text = hx::test::readFile(record);
        for (size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
            words.push_back(text.substr(begin, end - begin));
        return words;
    }

    update_test::Repository mRepository;
    hx::test::TempDir mRoot;
    hx::test::TempDir mRecords;
    hx::test::RecordingPkexec pkexec;
    hx::test::RecordingSystemctl systemctl;
    // Root submits a package's install itself.
    hx::test::RecordingProgram systemdRun { "systemd-run" };
    std::pair<std::string, std::string> mSavedRoots;
    hx::test::Worker mWorker { "model" };
    std::unique_ptr<::service::ServiceRepository> mServices;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    SmartPtr<UpdateAddressSettings> mSettings;
};

} // namespace application::test
