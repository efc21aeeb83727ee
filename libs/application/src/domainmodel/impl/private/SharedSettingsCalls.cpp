/*
 * Carries a map of all-users values from a user's process to the root service and writes it there.
 * setValues() encodes the map and the password; the handler that serve() registers tests the
 * caller, then the keys, then whether a password is needed, and only after that reaches
 * writeValues(), directly or from the gate's verdict. writeValues() splits the map between the
 * secrets and the plain settings file, and its result becomes the caller's answer.
 */
#include "domainmodel/impl/private/SharedSettingsCalls.h"

#include "domainmodel/impl/private/AllUsersSecrets.h"
#include "domainmodel/impl/private/OwnerOnlyFiles.h"
#include "domainmodel/impl/private/SettingsPasswordGate.h"

#include "FullLog.h"
#include "SettingsPersister.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "process/IPC_ClientService.h"
#include "process/IPC_ServiceServer.h"
#include "rpc/ArgCoding.h"

#include <QByteArray>
#include <QString>

#include <set>

namespace application::dm::SharedSettings {
namespace {

constexpr char const* cSharedPasswordRequestedKey = "remotehost/settingsPasswordRequested";

std::string sharedSettingsFile(SettingsPersister const& store)
{
    QByteArray const file = store.fileName().toUtf8();
    return std::string(file.constData(), size_t(file.size()));
}

// The first key of `values` the call does not take, or none.
std::string const* refusedSharedKey(Values const& values)
{
    for (auto const& [key, text] : values)
        if (!isSharedKey(key))
            return &key;
    return nullptr;
}

// The caller learns whether its change landed: a write the system refused is no success.
void answerWritten(Values const& values, ::service::middleware::OnResult const& onResult,
    ::service::middleware::OnFailure const& onFailure)
{
    hx::ErrorID const written = writeValues(values);
    if (written != hx::NoError) {
        onFailure(written);
        return;
    }
    onResult(::service::middleware::encodeArgs());
}

} // namespace

// Keys match byte for byte, so the spellings here must stay those the callers send. A key added
// here whose text is secret must also be added to isSecretKey(), or writeValues() puts it in the
// plain file.
bool isSharedKey(std::string const& key)
{
    static std::set<std::string> const keys = {
        "ServerAddress",
        "ServerAddressPassphrase",
        "anonymous_network",
        "shared_login",
        "enableLog",
        "UpdateAdress",
        "remotehost/preferedCompanyAccount",
    };
    return keys.count(key) != 0;
}

bool isSecretKey(std::string const& key)
{
    return key == "ServerAddressPassphrase" || key == "anonymous_network" || key == "shared_login";
}

// Not all or nothing: secrets and plain values are written separately and nothing is rolled back,
// so after an error some of the values may already be in place.
hx::ErrorID writeValues(Values const& values)
{
    std::shared_ptr<SettingsPersister> const store = SettingsPersister::createAllUserSettings();
    AllUsersSecrets secrets;
    bool plainChanged = false;
    bool secretsWritten = true;
    for (auto const& [key, text] : values) {
        if (isSecretKey(key)) {
            // The write stands left of && so that it runs even after an earlier secret failed; the
            // other way round, one failure would skip all later secrets.
            secretsWritten = (text.empty() ? secrets.remove(key) : secrets.setValue(key, text)) && secretsWritten;
            continue;
        }
        QString const name = QString::fromUtf8(key.data(), qsizetype(key.size()));
        if (text.empty())
            store->remove(name);
        else
            store->setValue(name, QString::fromUtf8(text.data(), qsizetype(text.size())));
        plainChanged = true;
    }
    // With secrets alone the all-users file is neither created nor synced.
    if (!plainChanged)
        return secretsWritten ? hx::NoError : hx::hx_CouldNotWriteFile;
    std::string const file = sharedSettingsFile(*store);
    // Folder and file are put in place with their rights before sync() writes the values. For a
    // file /a/b/c.conf the folder passed is /a/b.
    makeFolders(file.substr(0, file.rfind('/')), 0755);
    createWithRights(file, 0644);
    store->sync();
    if (store->status() != QSettings::NoError) {
        HX_LOG(LogError) << "[SharedSettings] could not write '" << file << "': settings status "
                         << int(store->status()) << std::endl;
        return hx::hx_CouldNotWriteFile;
    }
    return secretsWritten ? hx::NoError : hx::hx_CouldNotWriteFile;
}

void serve(::service::IPC_ServiceServer& server, SmartPtr<RemoteHostSettings> const& remoteHost,
    std::shared_ptr<SettingsPasswordGate> const& gate)
{
    server.registerCall<Values, std::string>(
        cSetValues,
        [remoteHost, gate](uint32_t uid, Values const& values, std::string const& password,
            ::service::middleware::OnResult const& onResult, ::service::middleware::OnFailure const& onFailure) {
            if (uid != 0 && !::service::isConsoleUser(uid)) {
                HX_LOG(LogError) << "[SharedSettings] refused user " << uid << ": not the console's user" << std::endl;
                onFailure(hx::hx_AccessDenied);
                return;
            }
            // One key outside the list refuses the whole call, before any of the other values is
            // written.
            if (std::string const* key = refusedSharedKey(values)) {
                HX_LOG(LogError) << "[SharedSettings] refused user " << uid << " the key '" << *key << "'" << std::endl;
                onFailure(hx::hx_AccessDenied);
                return;
            }
            remoteHost->sync();
            // A missing flag counts as false, so the given password is then not looked at. Root
            // skips the gate and therefore never waits.
            if (uid == 0 || !remoteHost->valueAsBool(cSharedPasswordRequestedKey, false)) {
                answerWritten(values, onResult, onFailure);
                return;
            }
            // The verdict comes after this handler has returned, so it holds its own copies of the
            // values and of both answer functions.
            gate->check(
                uid, password,
                [uid, values, onResult, onFailure](bool matches) {
                    if (!matches) {
                        HX_LOG(LogError) << "[SharedSettings] refused user " << uid
                                         << " a change: not the settings password" << std::endl;
                        onFailure(hx::hx_AccessDenied);
                        return;
                    }
                    answerWritten(values, onResult, onFailure);
                },
                [onFailure] { onFailure(hx::hx_AccessDenied); });
        },
        true);
}

// Returns before the service has answered. The argument order must match the types serve()
// registers under cSetValues: the values first, then the password.
void setValues(::service::IPC_ClientService& client, Values const& values, std::string const& settingsPassword,
    std::function<void()> const& done, std::function<void(hx::ErrorID)> const& failed)
{
    client.rpc2Service(
        ::service::middleware::Addr(cSetValues), ::service::middleware::encodeArgs(values, settingsPassword),
        [done](std::string const&) {
            // Either callback may be left empty; calling an empty std::function would throw.
            if (done)
                done();
        },
        [failed](hx::ErrorID error) {
            if (failed)
                failed(error);
        });
}

} // namespace application::dm::SharedSettings
