#include "SettingsPersister.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Our byte strings are UTF-8 throughout; the files then hold the text as it was written.
QString fromBytes(char const* text)
{
    return QString::fromUtf8(text ? text : "");
}
QString fromBytes(std::string const& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The file of the store (format, scope, organisation, application). A store opened by those names
// also reads its fallbacks, and again at every sync: a user's store read the machine's file of the
// same name, which holds the remote host's secrets, and failed to at every sync. A store of the same
// folder whose name no program uses tells the folder, reading nobody's file.
QString storeFile(
    QSettings::Format format, QSettings::Scope scope, QString const& organisation, QString const& application)
{
    QFileInfo const probe(QSettings(format, scope, organisation, QStringLiteral("hx folder probe")).fileName());
    QString const suffix = QLatin1Char('.') + probe.suffix();
    return application.isEmpty() ? probe.path() + suffix : probe.dir().filePath(application + suffix);
}

} // namespace

SettingsPersister::SettingsPersister(
    QSettings::Format format, QSettings::Scope scope, char const* organisation, char const* application)
    : QSettings(storeFile(format, scope, fromBytes(organisation), fromBytes(application)), format)
{
}

SettingsPersister::SettingsPersister(QSettings::Format format, QSettings::Scope scope)
    : QSettings(
        storeFile(format, scope, QCoreApplication::organizationName(), QCoreApplication::applicationName()), format)
{
}

SettingsPersister::SettingsPersister(char const* organisation, char const* application)
    : QSettings(
        storeFile(QSettings::NativeFormat, QSettings::UserScope, fromBytes(organisation), fromBytes(application)),
        QSettings::NativeFormat)
{
}

SettingsPersister::SettingsPersister(char const* organisation)
    : QSettings(storeFile(QSettings::NativeFormat, QSettings::UserScope, fromBytes(organisation), QString()),
        QSettings::NativeFormat)
{
}

SettingsPersister::SettingsPersister(std::string const& file, QSettings::Format format)
    : QSettings(fromBytes(file), format)
{
}

SettingsPersister::~SettingsPersister() = default;

std::shared_ptr<SettingsPersister> SettingsPersister::createWithinAutoStart()
{
    return std::make_shared<SettingsPersister>(QSettings::NativeFormat, QSettings::UserScope,
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", nullptr);
}

std::shared_ptr<SettingsPersister> SettingsPersister::createWithinTavoluxShared()
{
    return std::make_shared<SettingsPersister>(QSettings::NativeFormat, QSettings::UserScope,
        tavolux::cSharedSettingsFolder, tavolux::cVornaSharedConfiguration);
}

std::shared_ptr<SettingsPersister> SettingsPersister::createUserSettingsBesideApp(std::string const&)
{
    return createUserSettingsInRegistry();
}

std::shared_ptr<SettingsPersister> SettingsPersister::createUserSettingsInRegistry()
{
    return std::make_shared<SettingsPersister>(QSettings::IniFormat, QSettings::UserScope);
}

std::shared_ptr<SettingsPersister> SettingsPersister::createAllUserSettings()
{
    return std::make_shared<SettingsPersister>(QSettings::IniFormat, QSettings::SystemScope,
        tavolux::DefaultCompanyName.c_str(), tavolux::cComponentPlatformName);
}

std::shared_ptr<SettingsPersister> SettingsPersister::createSystemSettings()
{
    return std::make_shared<SettingsPersister>(QSettings::IniFormat, QSettings::SystemScope);
}

std::shared_ptr<SettingsPersister> SettingsPersister::createOverFile(std::string const& file)
{
    return std::make_shared<SettingsPersister>(file, QSettings::IniFormat);
}

SettingsPersister::Group::Group(SettingsPersister* store, char const* name)
    : mStore(store)
{
    mStore->beginGroup(fromBytes(name));
}

SettingsPersister::Group::~Group()
{
    mStore->endGroup();
}

bool SettingsPersister::hasValue(std::string const& key) const
{
    return contains(fromBytes(key));
}

std::string SettingsPersister::valueAsString(std::string const& key, std::string const& defaultValue) const
{
    if (!hasValue(key))
        return defaultValue;
    QByteArray const bytes = value(fromBytes(key), QVariant()).toString().toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}
