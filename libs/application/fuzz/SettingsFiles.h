// What the fuzz targets of the settings files share: a folder of their own for the run, a fresh
// folder below it for each input, and the settings object made over it as start-up makes it, on
// the fuzz worker, where it is used. The settings library keeps what it read of a file by the
// file's name and reads it again only when its size or time changed, so no name is used twice.
//
// Made on the main thread before the worker: the settings library's statics must come first, so
// that they are destroyed after the worker, whose thread's end still reaches into them.
#pragma once

#include "domainmodel/ProductRole.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "hx_test/FuzzWorker.h"
#include "io/Path.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QCoreApplication>
#include <QSettings>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace application::fuzz {

class SettingsFiles {
public:
    // Called on the main thread; the first call makes the folder, then the worker and the facade.
    static SettingsFiles& get(char const* worker)
    {
        static SettingsFiles* files = nullptr;
        if (!files) {
            files = new SettingsFiles(worker);
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(files->mRoot, ignored);
            });
        }
        return *files;
    }

    // A fresh folder; the machine's settings folder and the person's point into it.
    std::filesystem::path next()
    {
        std::filesystem::path const folder = mRoot / std::to_string(++mInputs);
        std::filesystem::create_directories(folder / "machine");
        hx::io::Path::mCommonApplicationStorageDirectory = (folder / "machine").string() + "/";
        setPerson(folder / "person");
        return folder;
    }
    static void setPerson(std::filesystem::path const& person)
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(person.string()));
    }
    // The system-scope INI file of this product, where the person's file is named alike.
    static std::filesystem::path machineFile(std::filesystem::path const& folder)
    {
        return folder / "machine" / cOrganisation / (std::string(cApplication) + ".ini");
    }
    static std::filesystem::path personFile(std::filesystem::path const& person)
    {
        return person / cOrganisation / (std::string(cApplication) + ".ini");
    }
    static void write(std::filesystem::path const& file, std::string const& bytes)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    // A settings object over the current folders, as start-up makes it for `role` (none: the
    // customer module without a remote host's store); the person's store when `person` is set.
    SmartPtr<dm::Configuration_w_Qt> open(bool person, std::optional<vorna::COMPONENT_ROLE> role = std::nullopt)
    {
        if (role)
            mFacade->instance<dm::ProductRole>()->set(*role);
        return mFacade->createLocalSingleton<dm::Configuration_w_Qt>(static_cast<hx::commandLineInterface*>(nullptr),
            person ? dm::cStorageIni : dm::cStorageNone, dm::cStorageIni);
    }
    static void close(SmartPtr<dm::Configuration_w_Qt> const& settings) { settings->onShutdownBegin(); }

    static constexpr char const* cOrganisation = "Tavolux";
    static constexpr char const* cApplication = "SettingsFuzz";

private:
    explicit SettingsFiles(char const* worker)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "hx_settings_fuzz.XXXXXX").string();
        hx::test::fuzzRequire(mkdtemp(pattern.data()) != nullptr);
        mRoot = pattern;
        QCoreApplication::setOrganizationName(cOrganisation);
        QCoreApplication::setApplicationName(cApplication);
        setPerson(mRoot / "person");
        QSettings(QSettings::IniFormat, QSettings::UserScope, cOrganisation, cApplication).sync();
        hx::test::runOn(hx::test::fuzzWorker(worker), [this] {
            mFacade.reset(service::DO_Repository::createIsolated_Repository(&mServices));
            auto& creator = mFacade->localRepo()->creator();
            creator.registerType<dm::Configuration_w_Qt>();
            creator.registerType<dm::ProductRole>();
        });
    }

    std::filesystem::path mRoot;
    unsigned mInputs = 0;
    ::service::ServiceRepository mServices;
    std::unique_ptr<service::DO_Repository> mFacade;
};

} // namespace application::fuzz
