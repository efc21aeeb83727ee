// SettingsPersister: the library's handle on a persistent key-value settings store, a thin
// QSettings whose factories fix, per kind of store, the format, the scope and the organisation
// and application names that decide where the store lives. A store is its one file: it reads no
// other file as a fallback (a user's store would otherwise read the machine's file of its name).
// Keys and values are UTF-8 byte strings.
// Each store belongs to the thread that opened it; the factories may run on any thread. Where
// the system-scope INI stores lie is set by whoever opens one (QSettings::setPath), not here.
#pragma once

#include "StartVocabulary.h"

#include <QSettings>

#include <memory>
#include <string>

namespace tavolux {
// Application name of the store shared by all the product's programs.
inline constexpr char const* cVornaSharedConfiguration = "SharedConfig";
// Organisation name of the folder the product's programs share; the maker's is DefaultCompanyName.
inline constexpr char const* cSharedSettingsFolder = "Tavolux Shared";
// Application name of the all-users store.
inline constexpr char const* cComponentPlatformName = "vorna";
} // namespace tavolux

class SettingsPersister : public QSettings {
public:
    // The store's keys below `name` while the object lives; the group ends also on an exception.
    class Group {
    public:
        Group(SettingsPersister* store, char const* name);
        Group(Group const&) = delete;
        Group& operator=(Group const&) = delete;
        ~Group();

    private:
        SettingsPersister* mStore;
    };

    SettingsPersister(
        QSettings::Format format, QSettings::Scope scope, char const* organisation, char const* application);
    // Organisation and application from the Qt application object.
    SettingsPersister(QSettings::Format format, QSettings::Scope scope);
    // Native format, user scope.
    SettingsPersister(char const* organisation, char const* application);
    explicit SettingsPersister(char const* organisation);
    // The store of the UTF-8 path `file` in `format`.
    SettingsPersister(std::string const& file, QSettings::Format format);
    ~SettingsPersister() override;

    static std::shared_ptr<SettingsPersister> createWithinAutoStart();
    static std::shared_ptr<SettingsPersister> createWithinTavoluxShared();
    // The text is ignored here: the store is the one of createUserSettingsInRegistry.
    static std::shared_ptr<SettingsPersister> createUserSettingsBesideApp(std::string const& besideWhat);
    static std::shared_ptr<SettingsPersister> createUserSettingsInRegistry();
    static std::shared_ptr<SettingsPersister> createAllUserSettings();
    static std::shared_ptr<SettingsPersister> createSystemSettings();
    // The INI store of the UTF-8 path `file`, with no scope or names.
    static std::shared_ptr<SettingsPersister> createOverFile(std::string const& file);

    bool hasValue(std::string const& key) const;
    // The stored value as text, or defaultValue when the key is absent.
    std::string valueAsString(std::string const& key, std::string const& defaultValue) const;
};
