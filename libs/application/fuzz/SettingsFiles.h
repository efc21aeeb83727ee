// What the fuzz targets of the settings files share: a folder of their own for the run, on a
// tmpfs where the machine has one, a folder below it for each input, and the settings object made
// over it as start-up makes it, on the fuzz worker, where it is used. The program syncs every
// settings write to disk, as it must; on a disk that costs each input many milliseconds, on a tmpfs
// nothing.
//
// The settings library keeps what it read of a file by the file's name, beyond the last settings
// object on it, and reads it again only when its size or time changed. An input ends by removing
// its folder and letting the library read each of its files once more: a file it finds gone it
// reads as empty, and an empty one it keeps no longer. So each input gives back what it took, as
// libFuzzer counts it (an input that keeps blocks is run again under the leak checker, which scans
// the whole heap), and the next input, under the same names, is read anew.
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
#include <QGuiApplication>
#include <QSettings>

#include <linux/magic.h>
#include <signal.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

    // The input's folder; the machine's settings folder and the person's point into it.
    std::filesystem::path next()
    {
        std::filesystem::path const folder = mRoot / "input";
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
    // Ends the input once no settings object of the program is left: removes its folder, and the
    // library forgets each of its files.
    static void forget(std::filesystem::path const& folder)
    {
        std::vector<std::filesystem::path> files;
        std::error_code ignored;
        for (std::filesystem::recursive_directory_iterator each(folder, ignored), end; each != end;
             each.increment(ignored))
            if (each->is_regular_file(ignored))
                files.push_back(each->path());
        std::filesystem::remove_all(folder, ignored);
        for (std::filesystem::path const& file : files)
            QSettings(QString::fromStdString(file.string()), QSettings::IniFormat).sync();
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
        std::filesystem::path const scratch = scratchFolder();
        removeLeftovers(scratch);
        std::string pattern = (scratch / (cRootPrefix + std::to_string(::getpid()) + ".XXXXXX")).string();
        hx::test::fuzzRequire(mkdtemp(pattern.data()) != nullptr);
        mRoot = pattern;
        guiApplication();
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

    // Every role of the program reads its settings under a QApplication (offscreen without a
    // display), where a value of a picture type reads as a picture; without one, Qt aborts on it.
    // Made once and kept for the run: the worker still reads settings while the statics go.
    static void guiApplication()
    {
        static int argc = 1;
        static char name[] = "settings_fuzz";
        static char* argv[] = { name, nullptr };
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static QGuiApplication* const application = new QGuiApplication(argc, argv);
        (void)application;
    }

    // /dev/shm where it is a tmpfs, else the temporary folder.
    static std::filesystem::path scratchFolder()
    {
        struct statfs shared { };
        if (::statfs("/dev/shm", &shared) == 0 && shared.f_type == TMPFS_MAGIC && ::access("/dev/shm", W_OK) == 0)
            return "/dev/shm";
        return std::filesystem::temp_directory_path();
    }

    // The folders of runs that ended without their exit handlers (a crash, an interrupt): on a
    // tmpfs they would hold memory until the next boot. Named after their process.
    static void removeLeftovers(std::filesystem::path const& scratch)
    {
        std::error_code ignored;
        for (std::filesystem::directory_iterator each(scratch, ignored), end; each != end; each.increment(ignored)) {
            std::string const name = each->path().filename().string();
            if (name.rfind(cRootPrefix, 0) != 0)
                continue;
            pid_t const owner = pid_t(std::atoi(name.c_str() + cRootPrefix.size()));
            if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH)
                std::filesystem::remove_all(each->path(), ignored);
        }
    }

    static inline std::string const cRootPrefix = "hx_settings_fuzz.";
    std::filesystem::path mRoot;
    ::service::ServiceRepository mServices;
    std::unique_ptr<service::DO_Repository> mFacade;
};

} // namespace application::fuzz
