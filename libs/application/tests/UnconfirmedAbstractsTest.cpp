// The abstracts that wait for the person's confirmation, over settings kept in memory and over the
// program's settings store, with the real once-start entry in a temporary XDG_CONFIG_HOME, checked
// by desktop-file-validate; the store's file read by crudini.
#include "InquiryFacade.h"
#include "LocalSettings.h"

#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include "command_line/commandLineInterface.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "io/Path.h"
#include "process/Autostart.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

using application::dm::InquiryAbstractValue;
using application::dm::KeepNotConfirmedInquiryAbstracts;
using application::dm::UUID;

// The settings' group of abstracts, in memory, in key order.
class AbstractSettings : public application::test::LocalSettings {
public:
    UUID saveInquiryAbstract(SmartPtr<InquiryAbstractValue> const& abstract) override
    {
        UUID const uuid;
        kept[uuid] = abstract;
        return uuid;
    }
    SmartPtr<InquiryAbstractValue> loadInquiryAbstract(UUID const& uuid) override
    {
        auto const found = kept.find(uuid);
        return found != kept.end() ? found->second : InquiryAbstractValue::createFromJson("");
    }
    void removeInquiryAbstract(UUID const& uuid) override { kept.erase(uuid); }
    std::deque<UUID> inquiryAbstracts() const override
    {
        std::deque<UUID> all;
        for (auto const& entry : kept)
            all.push_back(entry.first);
        return all;
    }

    std::map<UUID, SmartPtr<InquiryAbstractValue>> kept;
};

// The settings in memory, or the program's store where the test made one.
class AbstractsFacade : public application::test::InquiryFacade {
public:
    SmartPtr<application::dm::DomainObject> localInstance(std::string const& type) override
    {
        if (type != application::dm::Configuration::type())
            return nullptr;
        return store ? SmartPtr<application::dm::DomainObject>(store)
                     : SmartPtr<application::dm::DomainObject>(settings);
    }
    SmartPtr<AbstractSettings> settings;
    SmartPtr<application::dm::Configuration> store;
};

struct UnconfirmedAbstractsTest : testing::Test {
    UnconfirmedAbstractsTest()
    {
        // The entry names the program in the program's folder.
        oldProgramFolder = hx::io::Path::mApplicationDirectory;
        std::filesystem::create_directories(root.path() / "app");
        hx::test::writeFile(root.path() / "app" / "tvx_client", "#!/bin/sh\n");
        std::filesystem::permissions(root.path() / "app" / "tvx_client", std::filesystem::perms::owner_all);
        hx::io::Path::mApplicationDirectory = (root.path() / "app").string() + "/";
        on([&] {
            facade.settings = new AbstractSettings();
            store = new KeepNotConfirmedInquiryAbstracts();
            store->setRepository(&facade);
        });
    }
    ~UnconfirmedAbstractsTest() override
    {
        on([&] {
            store->onShutdownBegin();
            store = nullptr;
            facade.settings = nullptr;
        });
        hx::io::Path::mApplicationDirectory = oldProgramFolder;
    }
    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    std::filesystem::path onceFile() const { return ::service::autostartFileOnce(); }

    std::string oldProgramFolder;
    hx::test::TempDir root { "/tmp" };
    hx::test::ScopedEnv config { "XDG_CONFIG_HOME", (root.path() / "config").c_str() };
    hx::test::Worker worker { "abstracts" };
    AbstractsFacade facade;
    SmartPtr<KeepNotConfirmedInquiryAbstracts> store;
};

TEST_F(UnconfirmedAbstractsTest, AWaitingAbstractMakesTheOnceStartUntilTheLastIsConfirmed)
{
    UUID first;
    UUID second;
    on([&] {
        first = store->add(new InquiryAbstractValue());
        second = store->add(new InquiryAbstractValue());
    });
    EXPECT_NE(first, second);
    on([&] {
        EXPECT_TRUE(store->hasAbtracts());
        EXPECT_EQ(store->abtracts().size(), 2u);
    });
    ASSERT_TRUE(std::filesystem::exists(onceFile())) << onceFile();
    auto const validated = hx::test::runTool({ "desktop-file-validate", onceFile().string() }, { .errorsToOut = true });
    EXPECT_EQ(validated.status, 0) << validated.out;

    // The view's confirm action, called off the store's thread, confirms on it.
    std::function<void()> confirmFirst;
    on([&] { confirmFirst = store->confirmAbstractEvent(first); });
    confirmFirst();
    on([] {});
    on([&] { EXPECT_EQ(store->abtracts(), std::deque<UUID> { second }); });
    EXPECT_TRUE(std::filesystem::exists(onceFile()));

    on([&] { store->confirmAbstract(UUID("not-kept")); });
    EXPECT_TRUE(std::filesystem::exists(onceFile()));
    on([&] { store->confirmAbstract(second); });
    on([&] { EXPECT_FALSE(store->hasAbtracts()); });
    EXPECT_FALSE(std::filesystem::exists(onceFile()));
}

TEST_F(UnconfirmedAbstractsTest, TheFirstUseOfARunFollowsWhatTheSettingsKept)
{
    on([&] { facade.settings->kept[UUID()] = new InquiryAbstractValue(); });
    on([&] { store->onCreationDone(); });
    on([] {});
    EXPECT_TRUE(std::filesystem::exists(onceFile()));
    on([&] {
        facade.settings->kept.clear();
        store->verifyAutostartConfiguration();
    });
    EXPECT_FALSE(std::filesystem::exists(onceFile()));
    on([&] {
        SmartPtr<InquiryAbstractValue> const missing = store->find(UUID("not-kept"));
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->supporterName, "");
    });
}

// Over the program's settings store: the kept abstract is an entry of the person's file under
// XDG_CONFIG_HOME that another reader of INI files finds, beside the once-start; confirming the
// last one removes both.
TEST_F(UnconfirmedAbstractsTest, OverTheSettingsStoreTheEntryAndTheOnceStartGoTogether)
{
    std::filesystem::path const config = root.path() / "config";
    std::filesystem::path const file = config / "Tavolux" / "AbstractsTestApp.ini";
    std::string const oldMachine = hx::io::Path::mCommonApplicationStorageDirectory;
    hx::io::Path::mCommonApplicationStorageDirectory = (root.path() / "machine").string() + "/";
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(config.string()));
    QCoreApplication::setOrganizationName("Tavolux");
    QCoreApplication::setApplicationName("AbstractsTestApp");
    ::service::ServiceRepository services;
    std::unique_ptr<application::service::DO_Repository> made;
    std::unique_ptr<hx::commandLineInterface> commandLine;
    on([&] {
        made.reset(application::service::DO_Repository::createIsolated_Repository(&services));
        made->localRepo()->creator().registerType<application::dm::Configuration_w_Qt>();
        commandLine = std::make_unique<hx::commandLineInterface>("", nullptr, false);
        facade.store = made->createLocalSingleton<application::dm::Configuration_w_Qt>(
            commandLine.get(), application::dm::cStorageIni, application::dm::cStorageIni);
    });
    bool opened = false;
    on([&] { opened = bool(facade.store); });
    ASSERT_TRUE(opened);

    SmartPtr<InquiryAbstractValue> const abstract(new InquiryAbstractValue());
    abstract->supporterName = "Rita";
    UUID kept;
    on([&] { kept = store->add(abstract); });
    auto const outside = hx::test::runTool({ "crudini", "--get", file.string(), "supportCaseAbstracts", kept });
    EXPECT_EQ(outside.status, 0) << file;
    EXPECT_NE(outside.out.find("Rita"), std::string::npos) << outside.out;
    EXPECT_TRUE(std::filesystem::exists(onceFile()));
    on([&] {
        EXPECT_EQ(store->abtracts(), std::deque<UUID> { kept });
        EXPECT_EQ(store->find(kept)->supporterName, "Rita");
    });

    on([&] { store->confirmAbstract(kept); });
    EXPECT_NE(hx::test::runTool({ "crudini", "--get", file.string(), "supportCaseAbstracts", kept }).status, 0);
    EXPECT_FALSE(std::filesystem::exists(onceFile()));

    on([&] {
        facade.store->onShutdownBegin();
        facade.store = nullptr;
        made.reset();
    });
    hx::io::Path::mCommonApplicationStorageDirectory = oldMachine;
}

} // namespace
