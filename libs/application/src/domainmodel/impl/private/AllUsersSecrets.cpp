#include "domainmodel/impl/private/AllUsersSecrets.h"

#include "domainmodel/impl/private/OwnerOnlyFiles.h"

#include "FullLog.h"
#include "SettingsPersister.h"

#include <QByteArray>
#include <QString>

#include <unistd.h>

namespace application::dm {

namespace {

QString secretKey(std::string const& key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

} // namespace

AllUsersSecrets::AllUsersSecrets()
    : mStore(std::make_shared<SettingsPersister>(QSettings::IniFormat, QSettings::SystemScope,
        tavolux::DefaultCompanyName.c_str(), (std::string(tavolux::cComponentPlatformName) + "-secrets").c_str()))
{
    std::string const path = fileName();
    std::string const folder = path.substr(0, path.rfind('/'));
    narrowRights(folder, 0755);
    narrowRights(path, 0600);
    removeLeftoverCopies(path);
    noteWhetherRefused();
}

void AllUsersSecrets::noteWhetherRefused()
{
    mRefused = mStore->status() == QSettings::AccessError && ::access(fileName().c_str(), R_OK) != 0;
}

AllUsersSecrets::~AllUsersSecrets() = default;

std::string AllUsersSecrets::fileName() const
{
    checkThread("AllUsersSecrets::fileName");
    QByteArray const file = mStore->fileName().toUtf8();
    return std::string(file.constData(), size_t(file.size()));
}

bool AllUsersSecrets::hasValue(std::string const& key) const
{
    checkThread("AllUsersSecrets::hasValue");
    return mStore->hasValue(key);
}

std::string AllUsersSecrets::valueAsString(std::string const& key, std::string const& defaultValue) const
{
    checkThread("AllUsersSecrets::valueAsString");
    return mStore->valueAsString(key, defaultValue);
}

bool AllUsersSecrets::setValue(std::string const& key, std::string const& text)
{
    checkThread("AllUsersSecrets::setValue");
    return writeThrough("write", key, &text);
}

bool AllUsersSecrets::remove(std::string const& key)
{
    checkThread("AllUsersSecrets::remove");
    return writeThrough("remove", key, nullptr);
}

void AllUsersSecrets::sync()
{
    checkThread("AllUsersSecrets::sync");
    // Root's file on a machine with the service: refused at every look, so asked no more.
    if (mRefused)
        return;
    mStore->sync();
    noteWhetherRefused();
}

bool AllUsersSecrets::writeThrough(std::string const& what, std::string const& key, std::string const* text)
{
    std::string const path = fileName();
    makeFolders(path.substr(0, path.rfind('/')), 0755);
    createOwnerOnly(path);
    if (text)
        mStore->setValue(secretKey(key), QString::fromUtf8(text->data(), qsizetype(text->size())));
    else
        mStore->remove(secretKey(key));
    mStore->sync();
    if (mStore->status() == QSettings::NoError)
        return true;
    HX_LOG(LogError) << "[AllUsersSecrets] could not " << what << " '" << key << "' in '" << path
                     << "': settings status " << int(mStore->status()) << std::endl;
    return false;
}

} // namespace application::dm
