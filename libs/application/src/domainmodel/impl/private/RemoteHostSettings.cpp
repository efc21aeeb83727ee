/*
 * Offers one set of key and text settings over two back ends, chosen at creation: with `mService`
 * set, reads come from a map in memory and writes go out as calls; without it, both go to the
 * settings file. The map starts empty and is replaced as a whole by each differing answer of the
 * service, so until the first one arrives reads give the caller's default. Direct writes share one
 * path that prepares the file, changes it, syncs it and checks the status.
 */
#include "domainmodel/impl/private/RemoteHostSettings.h"

#include "domainmodel/impl/private/OwnerOnlyFiles.h"
#include "domainmodel/impl/private/RemoteHostSettingsCalls.h"

#include "FullLog.h"
#include "SettingsPersister.h"
#include "delegate/Task.h"
#include "process/IPC_ClientService.h"
#include "rpc/ArgCoding.h"
#include "security/SettingsPassword.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"

#include <QByteArray>
#include <QString>

#include <unistd.h>

namespace application::dm {

namespace {

// The JSON message form of no values: what a successful write answers.
constexpr char const* cRemoteHostWriteDone = "[]";

QString remoteHostKey(std::string const& key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

} // namespace

RemoteHostSettings::RemoteHostSettings() = default;

RemoteHostSettings::~RemoteHostSettings()
{
    disconnect_all();
}

SmartPtr<RemoteHostSettings> RemoteHostSettings::createWithoutIPC_Support()
{
    SmartPtr<RemoteHostSettings> settings(new RemoteHostSettings);
    settings->setUp();
    return settings;
}

SmartPtr<RemoteHostSettings> RemoteHostSettings::createWithIPC_Support(::service::ServiceRepository& services)
{
    if (::geteuid() == 0)
        return createWithoutIPC_Support();
    SmartPtr<RemoteHostSettings> settings(new RemoteHostSettings);
    settings->mService = services.instance<::service::IPC_ClientService>();
    // Subscribed before connecting, so that the change to connected is not missed. The refresh
    // below covers a service that is connected already.
    settings->mService->onChangesNotify(settings.get(), &RemoteHostSettings::refreshFromService);
    settings->mService->connect(tavolux::STARTED_AS_SERVICE);
    settings->refreshFromService();
    return settings;
}

void RemoteHostSettings::refreshFromService()
{
    // Without a connection the last values stay in use; the next connection change comes back
    // here.
    if (!mService->isConnected(tavolux::STARTED_AS_SERVICE))
        return;
    // Captured by the answer's handler, this keeps the object alive until the answer has come.
    SmartPtr<RemoteHostSettings> self(this);
    mService->rpc2Service(::service::middleware::Addr(RemoteHostSettingsCalls::cValues), "[]",
        ::service::middleware::decodeResult<std::map<std::string, std::string>>(
            [self](std::map<std::string, std::string> const& values) { self->onValuesFromService(values); },
            [](hx::ErrorID error) {
                HX_LOG(LogError) << "[RemoteHostSettings] the service gave no values: " << error << std::endl;
            }),
        nullptr);
}

void RemoteHostSettings::onValuesFromService(std::map<std::string, std::string> const& values)
{
    // An answer that brings nothing new is dropped, so a refresh that finds the same values does
    // not wake the observers.
    if (values == mServiceValues)
        return;
    mServiceValues = values;
    notifyChange();
}

// The order matters: the folder must exist before its rights can be narrowed, and a folder that
// was there already may be wider than 0755, for example 0777, which becomes 0755. A settings file
// that does not exist yet is passed over here and gets its rights at the first write.
void RemoteHostSettings::setUp()
{
    mStore = SettingsPersister::createSystemSettings();
    QByteArray const file = mStore->fileName().toUtf8();
    std::string const path(file.constData(), size_t(file.size()));
    std::string const folder = path.substr(0, path.rfind('/'));
    makeFolders(folder, 0755);
    narrowRights(folder, 0755);
    narrowRights(path, 0600);
    removeLeftoverCopies(path);
}

bool RemoteHostSettings::writeThrough(std::string const& what, std::function<void()> const& change)
{
    std::string const path = fileName();
    // Repeated at each write because the file may be missing by then; an existing file is left as
    // it is.
    createOwnerOnly(path);
    change();
    // The change may so far be in memory only; the sync brings it to disk, and only then does the
    // status tell whether the write worked.
    mStore->sync();
    if (mStore->status() == QSettings::NoError)
        return true;
    HX_LOG(LogError) << "[RemoteHostSettings] could not " << what << " in '" << path << "': settings status "
                     << int(mStore->status()) << std::endl;
    return false;
}

void RemoteHostSettings::setValue(std::string const& key, QVariant const& value, std::string const& settingsPassword)
{
    checkThread("RemoteHostSettings::setValue");
    QByteArray const text = value.toString().toUtf8();
    setStringValue(key, std::string(text.constData(), size_t(text.size())), {}, {}, settingsPassword);
    // With the service, the map may still hold the old text when observers run. A second
    // notification follows from onValuesFromService once the renewed values differ.
    notifyChange();
}

void RemoteHostSettings::setStringValue(std::string const& key, std::string const& text,
    std::function<void(std::string const&)> const& done, std::function<void(hx::ErrorID)> const& failed,
    std::string const& settingsPassword)
{
    checkThread("RemoteHostSettings::setStringValue");
    // Hashing is left to the root process, which runs this same method on its own store; hashing
    // here as well would store the hash of a hash.
    if (mService) {
        SmartPtr<RemoteHostSettings> self(this);
        mService->rpc2Service(
            ::service::middleware::Addr(RemoteHostSettingsCalls::cSetStringValue),
            ::service::middleware::encodeArgs(key, text, settingsPassword),
            [self, done](std::string const&) {
                // This only asks for the values, so `done` may run before the map shows the new
                // text.
                self->refreshFromService();
                if (done)
                    done(cRemoteHostWriteDone);
            },
            [key, failed](hx::ErrorID error) {
                HX_LOG(LogError) << "[RemoteHostSettings] the service did not write '" << key << "': " << error
                                 << std::endl;
                if (failed)
                    failed(error);
            });
        return;
    }
    // The settings password is never kept as given; no password stays empty.
    std::string const stored
        = key == cSettingsPasswordKey && !text.empty() ? ::service::SettingsPassword::hash(text) : text;
    // Capturing by reference is fine here, since writeThrough runs the change before it returns.
    bool const written = writeThrough("write '" + key + "'",
        [&] { mStore->setValue(remoteHostKey(key), QString::fromUtf8(stored.data(), qsizetype(stored.size()))); });
    if (!written) {
        if (failed)
            failed(hx::hx_AccessDenied);
        return;
    }
    if (done)
        done(cRemoteHostWriteDone);
}

std::string RemoteHostSettings::valueAsString(std::string const& key, std::string const& defaultValue) const
{
    checkThread("RemoteHostSettings::valueAsString");
    if (mService) {
        auto found = mServiceValues.find(key);
        return found == mServiceValues.end() ? defaultValue : found->second;
    }
    return mStore->valueAsString(key, defaultValue);
}

// The default serves only a missing key. For a stored text Qt's rule decides: an empty text, "0"
// and "false" in whatever letter case are false, everything else is true, even "no".
bool RemoteHostSettings::valueAsBool(std::string const& key, bool defaultValue) const
{
    checkThread("RemoteHostSettings::valueAsBool");
    if (!hasValue(key))
        return defaultValue;
    // Read from its text, the form every user's process gets it in, so that a value of another
    // type reads the same on both sides (a QChar of 0 is false, its text of one character true).
    std::string const text = valueAsString(key, "");
    return QVariant(QString::fromUtf8(text.data(), qsizetype(text.size()))).toBool();
}

bool RemoteHostSettings::hasValue(std::string const& key) const
{
    checkThread("RemoteHostSettings::hasValue");
    if (mService)
        return mServiceValues.count(key) != 0;
    return mStore->hasValue(key);
}

// Works in a user's process too: there `mStore` is null, and a temporary store is made just to
// learn the name.
std::string RemoteHostSettings::fileName() const
{
    checkThread("RemoteHostSettings::fileName");
    QByteArray const file
        = (mStore ? mStore->fileName() : SettingsPersister::createSystemSettings()->fileName()).toUtf8();
    return std::string(file.constData(), size_t(file.size()));
}

void RemoteHostSettings::sync()
{
    checkThread("RemoteHostSettings::sync");
    if (mService)
        refreshFromService();
    else
        mStore->sync();
}

// Sends no change notification, unlike setValue; a caller whose observers must know has to notify
// them itself.
void RemoteHostSettings::clear()
{
    checkThread("RemoteHostSettings::clear");
    if (mService) {
        HX_LOG(LogError) << "[RemoteHostSettings] clearing the remote host's settings needs root" << std::endl;
        return;
    }
    writeThrough("clear the settings", [this] { mStore->clear(); });
}

// In a user's process `mStore` is null and the result is false even for the right password;
// checkSettingsPassword is the one to use there.
bool RemoteHostSettings::settingsPasswordMatches(std::string const& password) const
{
    checkThread("RemoteHostSettings::settingsPasswordMatches");
    return mStore && ::service::SettingsPassword::matches(mStore->valueAsString(cSettingsPasswordKey, ""), password);
}

void RemoteHostSettings::checkSettingsPassword(std::string const& password, std::function<void(bool)> const& answer,
    std::function<void(hx::ErrorID)> const& failed)
{
    checkThread("RemoteHostSettings::checkSettingsPassword");
    if (!mService) {
        bool const matches = settingsPasswordMatches(password);
        std::function<void()> const task = [answer, matches] { answer(matches); };
        // Posted rather than called, so that `answer` does not run inside this call, just as when
        // the service answers. `answer` is called untested and must not be empty.
        hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(task)));
        return;
    }
    SmartPtr<RemoteHostSettings> self(this);
    // The error handler is given twice, to the decoding of the answer and to the call itself, so
    // that a failure in either reaches `failed`.
    mService->rpc2Service(::service::middleware::Addr(RemoteHostSettingsCalls::cCheckSettingsPassword),
        ::service::middleware::encodeArgs(password),
        ::service::middleware::decodeResult<bool>([self, answer](bool matches) { answer(matches); },
            [failed](hx::ErrorID error) {
                HX_LOG(LogError) << "[RemoteHostSettings] the service did not check the settings password: " << error
                                 << std::endl;
                if (failed)
                    failed(error);
            }),
        [failed](hx::ErrorID error) {
            HX_LOG(LogError) << "[RemoteHostSettings] the service did not check the settings password: " << error
                             << std::endl;
            if (failed)
                failed(error);
        });
}

// On the direct store the result includes the hash of the settings password, so whoever hands the
// values on must take it out first.
std::map<std::string, std::string> RemoteHostSettings::values() const
{
    checkThread("RemoteHostSettings::values");
    if (mService)
        return mServiceValues;
    std::map<std::string, std::string> all;
    for (QString const& key : mStore->allKeys()) {
        QByteArray const name = key.toUtf8();
        std::string const text(name.constData(), size_t(name.size()));
        all[text] = mStore->valueAsString(text, "");
    }
    return all;
}

} // namespace application::dm
