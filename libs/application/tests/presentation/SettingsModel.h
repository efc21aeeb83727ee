// The settings dialogs' world for one test: the main thread with its task queue run by the Qt
// loop, the settings object as the program makes it over a machine folder, a person's folder and
// a log folder in a fresh temporary folder, and a desired connection whose state and last used
// proxy the test sets and whose reconnect requests it counts. The facade has no distributed
// repository; its look-ups of such objects find the copies the test puts in reach.
#pragma once

#include "../threading/ScriptedNetwork.h"
#include "AvatarHostAside.h"

#include "domainmodel/ProductRole.h"
#include "domainmodel/UrlValues.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "domainmodel/online/DesiredConnection.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include "FullLog.h"
#include "hx_test/TestSupport.h"
#include "io/Path.h"
#include "threading/MessageLoop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace application::test {

// Counts the reconnect requests; its state is what the test sets.
class CountingConnection : public dm::DesiredConnection {
public:
    bool reconnectIfSettingsChanged() override
    {
        ++reconnectRequests;
        return false;
    }
    void connect() override { }
    void disconnect() override { }
    void useNetwork(SmartPtr<::service::NetworkConnectionService> const& network) { mNetwork = network; }

    int reconnectRequests = 0;
};

// The isolated facade; distributed look-ups find the copies named in `copies`, by address. While
// `holdServerLookUps` is set, look-ups of one object on the server wait in `heldServerLookUps`
// for the test to answer.
class FacadeWithCopies : public service::DO_Repository {
public:
    struct HeldLookUp {
        dm::Identity identity;
        OnFound onFound;
        OnError onError;
    };

    using DO_Repository::DO_Repository;
    using DO_Repository::findOnServer;
    void findOnServer(dm::Identity const& identity, OnFound const& onFound, OnError const& onError) override
    {
        if (holdServerLookUps)
            heldServerLookUps.push_back({ identity, onFound, onError });
        else
            DO_Repository::findOnServer(identity, onFound, onError);
    }
    void findDistributed(std::deque<dm::Identity> const& identities, OnList const& onDone) override
    {
        ObjectList const found(new ObjectList::element_type());
        for (dm::Identity const& identity : identities) {
            auto const copy = copies.find(std::string(identity));
            if (copy != copies.end())
                found->push_back(copy->second);
        }
        if (found->empty())
            DO_Repository::findDistributed(identities, onDone);
        else
            onDone(found);
    }

    std::map<std::string, SmartPtr<dm::DomainObject>> copies;
    bool holdServerLookUps = false;
    std::vector<HeldLookUp> heldServerLookUps;
};

class SettingsModelTest : public ::testing::Test {
protected:
    static constexpr char const* cSettingsServer = "https://gw.settings.example:443";

    // `role`: the product this process runs as, known before the settings open their stores.
    // `settingsType`: a class derived from the settings that the facade makes in their place.
    explicit SettingsModelTest(vorna::COMPONENT_ROLE role = vorna::roleUndefined,
        SmartPtr<service::DomainObjectCreator::CreatorBase> const& settingsType = nullptr)
    {
        mOldMachine = hx::io::Path::mCommonApplicationStorageDirectory;
        mOldData = hx::io::Path::mApplicationStorageDirectory;
        mOldLog = hx::FullLog::gLogDirectory;
        hx::io::Path::mCommonApplicationStorageDirectory = machine().string() + "/";
        hx::io::Path::mApplicationStorageDirectory = (mTemp.path() / "data").string() + "/";
        hx::FullLog::gLogDirectory = logFolder().string() + "/";
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(person().string()));
        QCoreApplication::setOrganizationName("Tavolux");
        QCoreApplication::setApplicationName("SettingsDialogsTest");
        mLoop = new hx::MessageLoop;
        mLoop->AssignCurrentForeignThread();
        mFacade = std::make_unique<FacadeWithCopies>(&mServices);
        auto& creator = mFacade->localRepo()->creator();
        if (settingsType)
            creator.registerType(settingsType);
        else
            creator.registerType<dm::Configuration_w_Qt>();
        creator.registerType<dm::ProductRole>();
        creator.registerType<CountingConnection>();
        mFacade->instance<dm::ProductRole>()->set(role);
        network = new ScriptedNetwork();
        connection = hx::smart_ptr::static_pointer_cast<CountingConnection>(mFacade->instance<dm::DesiredConnection>());
        connection->useNetwork(network);
        settings = mFacade->instance<dm::Configuration>();
        // As start-up leaves it: a working server chosen.
        settings->setServerAddress(dm::Url_w_SSH_Auth(cSettingsServer));
    }
    ~SettingsModelTest() override
    {
        settle();
        connection = nullptr;
        settings = nullptr;
        network = nullptr;
        mFacade.reset();
        settle();
        mLoop->EndForAssignedThread();
        delete mLoop;
        hx::io::Path::mCommonApplicationStorageDirectory = mOldMachine;
        hx::io::Path::mApplicationStorageDirectory = mOldData;
        hx::FullLog::gLogDirectory = mOldLog;
    }

    service::DO_Repository& repository() { return *mFacade; }
    // Distributed objects by address, for the facade's look-ups.
    std::map<std::string, SmartPtr<dm::DomainObject>>& copies() { return mFacade->copies; }
    // Look-ups of one object on the server wait for the test from now on, or no longer.
    void holdServerLookUps(bool hold) { mFacade->holdServerLookUps = hold; }
    std::vector<FacadeWithCopies::HeldLookUp>& heldServerLookUps() { return mFacade->heldServerLookUps; }
    ::service::ServiceRepository& serviceRepository() { return mServices; }
    std::filesystem::path machine() const { return mTemp.path() / "machine"; }
    std::filesystem::path person() const { return mTemp.path() / "person"; }
    std::filesystem::path logFolder() const { return mTemp.path() / "logs" / "inner"; }
    std::filesystem::path allUsersFile() const { return machine() / "Tavolux" / "vorna.ini"; }
    std::filesystem::path secretsFile() const { return machine() / "Tavolux" / "vorna-secrets.ini"; }
    std::filesystem::path userFile() const { return person() / "Tavolux" / "SettingsDialogsTest.ini"; }

    // Runs what the main thread's queue and Qt hold, and what that posts in turn; deletes what
    // was closed for deletion.
    static void settle()
    {
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The connection reaches `state` with `error`; the tabs learn it from the queue.
    void connectionBecomes(dm::CurrentOnlineState state, hx::ErrorID error)
    {
        connection->setCurrentConnectionState(state, error);
        settle();
    }

    hx::test::TempDir mTemp;
    SmartPtr<CountingConnection> connection;
    SmartPtr<dm::Configuration> settings;
    SmartPtr<ScriptedNetwork> network;

private:
    std::string mOldMachine;
    std::string mOldData;
    std::string mOldLog;
    hx::MessageLoop* mLoop = nullptr;
    ::service::ServiceRepository mServices;
    std::unique_ptr<FacadeWithCopies> mFacade;
};

} // namespace application::test
