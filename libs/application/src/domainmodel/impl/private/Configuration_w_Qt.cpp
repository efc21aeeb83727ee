#include "domainmodel/impl/private/Configuration_w_Qt.h"

#include "domainmodel/ProductRole.h"
#include "domainmodel/impl/private/GatewayHostKey.h"
#include "domainmodel/impl/private/GatewayServers.h"
#include "domainmodel/impl/private/OwnerOnlyFiles.h"
#include "domainmodel/impl/private/SharedProxyLogin.h"
#include "domainmodel/impl/private/SharedSettingsCalls.h"
#include "domainmodel/impl/private/StoredUrlTexts.h"

#include "FullLog.h"
#include "SettingsPersister.h"
#include "command_line/commandLineOptions.h"
#include "delegate/Task.h"
#include "domainmodel/DO_Shortcuts.h"
#include "encrypt.h"
#include "io/Path.h"
#include "network/NetworkConnectionServiceImpl.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"
#include "process/IPC_ClientService.h"
#include "service/ServiceRepository.h"
#include "str_utils.h"
#include "threading/Post.h"
#include "transport/private/unix/SSH_ClientKey.h"

#include <QByteArray>
#include <QString>

#include <unistd.h>

namespace application::dm {

namespace {

constexpr char const* cEnableLogKey = "enableLog";
// The start option's arguments: destination 2 (a file), level 32 (verbose).
constexpr char const* cEnableLogValue = " 2 32";
constexpr char const* cServerAddressKey = "ServerAddress";
constexpr char const* cUpdateAddressKey = "UpdateAdress";
constexpr char const* cUserProxyKey = "network";
constexpr char const* cAnonymousProxyKey = "anonymous_network";
constexpr char const* cSharedProxyLoginKey = "shared_login";
constexpr char const* cConnectToKey = "connectTo";

QString settingsText(std::string const& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string folderOf(QString const& file)
{
    QByteArray const path = file.toUtf8();
    std::string const text(path.constData(), size_t(path.size()));
    return text.substr(0, text.rfind('/'));
}

std::string fileOf(QString const& file)
{
    QByteArray const path = file.toUtf8();
    return std::string(path.constData(), size_t(path.size()));
}

std::string proxyXml(::service::ProxySettings const& settings)
{
    sl::XmlMessage message;
    settings.serialize(message);
    std::string text;
    message.GetBinaryPackage()->mXmlPart.peek(text);
    return text;
}

// Synchronises and logs a refusal of the system once, naming the file.
void syncAndCheck(SettingsPersister& store, std::string const& what)
{
    store.sync();
    if (store.status() != QSettings::NoError)
        HX_LOG(LogError) << "[Configuration] could not " << what << " in '" << fileOf(store.fileName())
                         << "': settings status " << int(store.status()) << std::endl;
}

// The keys of a write through the service, as its lines name them: "'a', 'b'".
std::string keysOf(SharedSettings::Values const& values)
{
    std::string keys;
    for (auto const& [key, text] : values)
        keys += (keys.empty() ? "'" : ", '") + key + "'";
    return keys;
}

void logNotWritten(std::string const& keys, hx::ErrorID error)
{
    // A file the system refused may have let the keys of the call's other file through.
    char const* const outcome = error == hx::hx_CouldNotWriteFile
        ? ", a file of the machine's refused it, in part or whole: "
        : ", the old value stays: ";
    HX_LOG(LogError) << "[Configuration] the service did not write " << keys << outcome << error << std::endl;
}

std::string configRemoteHostKey(char const* name)
{
    return std::string("remotehost/") + name;
}

} // namespace

Configuration_w_Qt::Configuration_w_Qt()
{
    // A process that made its settings before learning its folders would keep the machine's
    // settings in a folder below the file system's root.
    if (hx::io::Path::mCommonApplicationStorageDirectory.empty())
        hx::io::Path::Init();
    QSettings::setPath(
        QSettings::IniFormat, QSettings::SystemScope, settingsText(hx::io::Path::mCommonApplicationStorageDirectory));
}

Configuration_w_Qt::~Configuration_w_Qt()
{
    disconnect_all();
}

void Configuration_w_Qt::set(hx::commandLineInterface* commandLine, StorageMode userStorage, StorageMode globalStorage)
{
    checkThread("Configuration_w_Qt::set");
    mCommandLine = commandLine;
    mUserStorage = userStorage;
    mGlobalStorage = globalStorage;
    mSessionIdOption.reset();
    if (!mCommandLine)
        return;
    if (hx::hasOptionString(*mCommandLine, "SessionId"))
        mSessionIdOption = hx::getFirstOptionString(*mCommandLine, "SessionId", "");
    declareCustomSessionComments(*mCommandLine);
    if (hx::hasOptionString(*mCommandLine, tavolux::UDPATE_INFO_URL))
        mUpdateAddressOverride = sl::Url(hx::getFirstOptionString(*mCommandLine, tavolux::UDPATE_INFO_URL, ""));
}

void Configuration_w_Qt::onCreationDone()
{
    checkThread("Configuration_w_Qt::onCreationDone");
    Configuration::onCreationDone();
    openUserStore();
    mSharedStore = SettingsPersister::createWithinTavoluxShared();
    openRemoteHostStore();
    openAllUsersStore();
    mSessionComments = sessionCommentsFrom(mCommandLine);
    presetDefaultConnectId();
}

void Configuration_w_Qt::onShutdownBegin()
{
    checkThread("Configuration_w_Qt::onShutdownBegin");
    mServiceWait.stop();
    // Held for a service not reached yet: they never go out now.
    for (SharedSettings::Values const& values : mHeldWrites)
        logNotWritten(keysOf(values), hx::sl_ObjectIsFinishing);
    mHeldWrites.clear();
    Configuration::onShutdownBegin();
}

void Configuration_w_Qt::openUserStore()
{
    if (mUserStorage == cStorageNone)
        return;
    mUserStore = mUserStorage == cStorageIni
        ? SettingsPersister::createUserSettingsInRegistry()
        : SettingsPersister::createUserSettingsBesideApp(
            mCommandLine ? hx::getFirstOptionString(*mCommandLine, "sharedPropertyDir", "") : std::string());
    // An older run may have opened it to others; a process that writes nothing (the configurator)
    // makes none.
    narrowRights(fileOf(mUserStore->fileName()), 0600);
}

void Configuration_w_Qt::prepareUserFile()
{
    // The person's passwords and proxy login live here: the file is theirs alone from its start.
    std::string const file = fileOf(mUserStore->fileName());
    makeFolders(folderOf(mUserStore->fileName()), 0700);
    createOwnerOnly(file);
    narrowRights(file, 0600);
}

void Configuration_w_Qt::openAllUsersStore()
{
    mAllUsersStore = SettingsPersister::createAllUserSettings();
    mSecrets = std::make_unique<AllUsersSecrets>();
    // Every user reads this file, only its owner writes it; an older run may have opened it to all.
    narrowRights(folderOf(mAllUsersStore->fileName()), 0755);
    narrowRights(fileOf(mAllUsersStore->fileName()), 0644);
    if (!writesThroughService())
        return;
    // Root's service and other processes replace the file; this process only reads it.
    mAllUsersCopy = std::make_unique<SettingsFileCopy>(fileOf(mAllUsersStore->fileName()));
    mAllUsersStore = mAllUsersCopy->store();
    // Connected early, so that the person's first change finds the service reached; from another
    // thread than the services' own the first write connects.
    if (services()->isOnBoundThread())
        serviceClient();
}

void Configuration_w_Qt::openRemoteHostStore()
{
    SmartPtr<ProductRole> const role = repository() ? repository()->findLocal<ProductRole>() : nullptr;
    if (!role)
        return;
    switch (role->role()) {
    case vorna::guest:
    case vorna::remoteHost:
        if (services())
            mRemoteHost = RemoteHostSettings::createWithIPC_Support(*services());
        break;
    case vorna::remoteHostSetup:
        mRemoteHost = RemoteHostSettings::createWithoutIPC_Support();
        break;
    default:
        return;
    }
    if (mRemoteHost)
        mRemoteHost->onChangesNotify(this, &Configuration_w_Qt::onRemoteHostChanged);
}

void Configuration_w_Qt::onRemoteHostChanged()
{
    notifyChange();
}

void Configuration_w_Qt::presetDefaultConnectId()
{
    std::string id = mSharedStore->valueAsString(cConnectToKey, "");
    if (mCommandLine) {
        id = hx::getFirstOptionString(*mCommandLine, cConnectToKey, id);
        id = mSessionIdOption.value_or(id);
        id = hx::getIDFromBundleName(*mCommandLine, "connectToIdFromBundleName", id);
    }
    setDefaultConnectId(id);
}

void Configuration_w_Qt::clearUserSettings()
{
    checkThread("Configuration_w_Qt::clearUserSettings");
    if (!mUserStore || mUserStore->allKeys().isEmpty())
        return;
    mUserStore->clear();
    syncAndCheck(*mUserStore, "clear the user settings");
}

void Configuration_w_Qt::clearGlobalSettings()
{
    checkThread("Configuration_w_Qt::clearGlobalSettings");
    if (mRemoteHost)
        mRemoteHost->clear();
    for (char const* key : { cServerPassphraseKey, cAnonymousProxyKey, cSharedProxyLoginKey })
        if (mSecrets->hasValue(key))
            mSecrets->remove(key);
    mAllUsersStore->clear();
    syncAndCheck(*mAllUsersStore, "clear the all-users settings");
}

void Configuration_w_Qt::sync()
{
    checkThread("Configuration_w_Qt::sync");
    syncStores();
}

void Configuration_w_Qt::syncStores() const
{
    for (auto const& store : { mUserStore, mAllUsersStore, mSharedStore }) {
        if (!store || (store == mAllUsersStore && mWritesUnderWay > 0))
            continue;
        if (store == mAllUsersStore && mAllUsersCopy)
            mAllUsersCopy->look();
        else
            store->sync();
        // Synchronised again and again, a store the system refuses is logged once until it recovers.
        bool const refused = store->status() != QSettings::NoError;
        bool const known = mRefusedStores.count(store.get()) != 0;
        if (refused && !known)
            HX_LOG(LogError) << "[Configuration] could not synchronise in '" << fileOf(store->fileName())
                             << "': settings status " << int(store->status()) << std::endl;
        if (refused)
            mRefusedStores.insert(store.get());
        else
            mRefusedStores.erase(store.get());
    }
    mSecrets->sync();
}

bool Configuration_w_Qt::isUsbMode() const
{
    SmartPtr<ProductRole> const role = repository() ? repository()->findLocal<ProductRole>() : nullptr;
    return role && role->isUSBMode();
}

bool Configuration_w_Qt::isWebMode() const
{
    SmartPtr<ProductRole> const role = repository() ? repository()->findLocal<ProductRole>() : nullptr;
    return role && role->isWebMode();
}

std::string Configuration_w_Qt::allUsersText(char const* key, std::string const& defaultValue) const
{
    return mAllUsersStore->valueAsString(key, defaultValue);
}

void Configuration_w_Qt::writeUser(char const* key, QVariant const& value)
{
    if (!mUserStore)
        return;
    prepareUserFile();
    mUserStore->setValue(key, value);
    syncAndCheck(*mUserStore, std::string("write '") + key + "'");
}

void Configuration_w_Qt::removeUser(char const* key)
{
    if (!mUserStore || !mUserStore->contains(key))
        return;
    mUserStore->remove(key);
    syncAndCheck(*mUserStore, std::string("remove '") + key + "'");
}

bool Configuration_w_Qt::writesThroughService() const
{
    // A user's process that reads the machine's folder may not write it: root's service does.
    return ::geteuid() != 0 && services() != nullptr
        && hx::io::Path::mCommonApplicationStorageDirectory != hx::io::Path::mApplicationStorageDirectory;
}

void Configuration_w_Qt::writeThroughService(SharedSettings::Values const& values)
{
    SmartPtr<::service::IPC_ClientService> const client = serviceClient();
    bool const onItsWay
        = client->hasEndpoint(tavolux::STARTED_AS_SERVICE) && !client->isConnected(tavolux::STARTED_AS_SERVICE);
    if (mHeldWrites.empty() && !onItsWay) {
        sendThroughService(values);
        return;
    }
    mHeldWrites.push_back(values);
    if (mHeldWrites.size() > 1)
        return;
    mServiceWaitLeftMs = cServiceWaitMs;
    sendHeldWrites();
}

void Configuration_w_Qt::sendHeldWrites()
{
    SmartPtr<::service::IPC_ClientService> const client = serviceClient();
    if (!client->isConnected(tavolux::STARTED_AS_SERVICE) && mServiceWaitLeftMs > 0) {
        mServiceWaitLeftMs -= cServiceCheckMs;
        SmartPtr<Configuration_w_Qt> self(this);
        mServiceWait.start(
            cServiceCheckMs, [self] { self->sendHeldWrites(); }, "Configuration_w_Qt::sendHeldWrites");
        return;
    }
    std::vector<SharedSettings::Values> held;
    held.swap(mHeldWrites);
    for (SharedSettings::Values const& values : held)
        sendThroughService(values);
}

void Configuration_w_Qt::sendThroughService(SharedSettings::Values const& values)
{
    SmartPtr<Configuration_w_Qt> self(this);
    std::string const keys = keysOf(values);
    ++mWritesUnderWay;
    SharedSettings::setValues(
        *serviceClient(), values, mGivenSettingsPassword,
        [self] {
            --self->mWritesUnderWay;
            self->syncStores();
            self->notifyChange();
        },
        [self, keys](hx::ErrorID error) {
            --self->mWritesUnderWay;
            logNotWritten(keys, error);
            // A write answered before it left the machine's file unread; a refused one may have
            // landed in part.
            if (self->mWritesUnderWay == 0 && !self->isShutdownBegun()) {
                self->syncStores();
                self->notifyChange();
            }
        });
}

SmartPtr<::service::IPC_ClientService> Configuration_w_Qt::serviceClient() const
{
    SmartPtr<::service::IPC_ClientService> const client = services()->instance<::service::IPC_ClientService>();
    if (!client->hasEndpoint(tavolux::STARTED_AS_SERVICE))
        client->connect(tavolux::STARTED_AS_SERVICE);
    return client;
}

void Configuration_w_Qt::writeSecret(char const* key, std::string const& text)
{
    if (writesThroughService()) {
        writeThroughService({ { key, text } });
        return;
    }
    if (!text.empty())
        mSecrets->setValue(key, text);
    else if (mSecrets->hasValue(key))
        mSecrets->remove(key);
}

void Configuration_w_Qt::writeAllUsers(char const* key, std::optional<std::string> const& text)
{
    if (writesThroughService()) {
        writeThroughService({ { key, text.value_or(std::string()) } });
        return;
    }
    std::string const file = fileOf(mAllUsersStore->fileName());
    makeFolders(folderOf(mAllUsersStore->fileName()), 0755);
    createWithRights(file, 0644);
    if (text)
        mAllUsersStore->setValue(key, settingsText(*text));
    else
        mAllUsersStore->remove(key);
    syncAndCheck(*mAllUsersStore, std::string(text ? "write '" : "remove '") + key + "'");
}

// The machine's values.

ComputerIdentity Configuration_w_Qt::getComputerIdentity()
{
    checkThread("Configuration_w_Qt::getComputerIdentity");
    return ComputerIdentity(allUsersText("computer", ""));
}

void Configuration_w_Qt::setComputerIdentity(ComputerIdentity const& identity)
{
    checkThread("Configuration_w_Qt::setComputerIdentity");
    if (getComputerIdentity() == identity)
        return;
    writeAllUsers("computer", identity.name());
    notifyChange();
}

Url_w_SSH_Auth Configuration_w_Qt::getServerAddress()
{
    checkThread("Configuration_w_Qt::getServerAddress");
    std::string passphrase = mSecrets->valueAsString(cServerPassphraseKey, "");
    Url_w_SSH_Auth address;
    static_cast<Url&>(address) = serverAddressFromText(allUsersText(cServerAddressKey, ""), passphrase);
    std::str_wipe(passphrase);
    // The key file must be the running user's own: the user's settings may name the user's copy
    // where the machine's name root's.
    std::string keyFile = userText(::service::NetworkConnectionServiceImpl::cClientKeyFileKey, "");
    if (keyFile.empty())
        keyFile = allUsersText(::service::NetworkConnectionServiceImpl::cClientKeyFileKey, "");
    std::string key;
    if (!keyFile.empty() && sl::readClientKeyFile(keyFile, &key) == hx::NoError)
        address.setClientPrivateKey(key);
    std::str_wipe(key);
    std::string const hostKeyFile = allUsersText(cGatewayHostKeyFileKey, "");
    std::string hostKey;
    if (!hostKeyFile.empty() && readGatewayHostKeyFile(hostKeyFile, &hostKey) == hx::NoError)
        address.setServerHostKey(hostKey);
    return address;
}

void Configuration_w_Qt::setServerAddress(Url_w_SSH_Auth const& url)
{
    checkThread("Configuration_w_Qt::setServerAddress");
    if (getServerAddress().get().equals(url.get()))
        return;
    if (writesThroughService())
        // The address and its passphrase in one call: the service writes both or neither.
        writeThroughService(
            { { cServerAddressKey, serverAddressText(url) }, { cServerPassphraseKey, url.passphrase() } });
    else {
        writeAllUsers(cServerAddressKey, serverAddressText(url));
        writeSecret(cServerPassphraseKey, url.passphrase());
    }
    notifyChange();
}

void Configuration_w_Qt::setServerToDefaultAddress()
{
    checkThread("Configuration_w_Qt::setServerToDefaultAddress");
    Url_w_SSH_Auth address;
    static_cast<Url&>(address) = defaultServerAddress();
    setServerAddress(address);
}

void Configuration_w_Qt::selectWorkingServer(Url_w_SSH_Auth const& url)
{
    checkThread("Configuration_w_Qt::selectWorkingServer");
    // Through the service the write lands later: what is read back now is still the old address.
    if (isUsableServerAddress(url))
        setServerAddress(url);
    else if (!isUsableServerAddress(getServerAddress()))
        setServerToDefaultAddress();
}

bool Configuration_w_Qt::wouldSwitchToQuillasparkServer(Url_w_SSH_Auth const& url) const
{
    checkThread("Configuration_w_Qt::wouldSwitchToQuillasparkServer");
    return wouldSwitchToQuillaspark(serverAddressFromText(allUsersText(cServerAddressKey, ""), ""), url);
}

bool Configuration_w_Qt::wouldSwitchFromQuillasparkServer(Url_w_SSH_Auth const& url) const
{
    checkThread("Configuration_w_Qt::wouldSwitchFromQuillasparkServer");
    return wouldSwitchFromQuillaspark(serverAddressFromText(allUsersText(cServerAddressKey, ""), ""), url);
}

::service::ProxySettings Configuration_w_Qt::proxyRecord(std::string const& xml) const
{
    ::service::ProxySettings record;
    if (xml.empty())
        return record;
    sl::XmlMessage message;
    message.Initialize(xml.c_str(), hx::mem::MemoryAtomList());
    ::service::ProxySettings read;
    read.deserialize(message);
    // A record that does not read whole is no record: half of one could pair a host with no login.
    if (message.GetReadError() == hx::NoError)
        record = read;
    return record;
}

::service::ProxySettings Configuration_w_Qt::networkSettings() const
{
    checkThread("Configuration_w_Qt::networkSettings");
    ::service::ProxySettings own;
    if (mUserStore)
        own = proxyRecord(userText(cUserProxyKey, ""));
    else
        own = proxyRecord(mSecrets->valueAsString(cAnonymousProxyKey, ""));
    return withSharedProxyLogin(own, proxyRecord(mSecrets->valueAsString(cSharedProxyLoginKey, "")));
}

void Configuration_w_Qt::userNetworkSettings(::service::ProxySettings const& settings)
{
    checkThread("Configuration_w_Qt::userNetworkSettings");
    std::string const xml = proxyXml(settings);
    writeUser(cUserProxyKey, settingsText(xml));
    writeSecret(cAnonymousProxyKey, xml);
    sync();
    notifyChange();
}

void Configuration_w_Qt::sharedProxyLogin(::service::ProxySettings const& settings)
{
    checkThread("Configuration_w_Qt::sharedProxyLogin");
    writeSecret(cSharedProxyLoginKey, proxyXml(settings));
    sync();
    notifyChange();
}

Url Configuration_w_Qt::getGlobalUpdateAddress() const
{
    checkThread("Configuration_w_Qt::getGlobalUpdateAddress");
    if (!mUpdateAddressOverride.server().empty() || !mUpdateAddressOverride.path().empty())
        return mUpdateAddressOverride;
    return updateAddressFromText(allUsersText(cUpdateAddressKey, cDefaultUpdateAddress));
}

void Configuration_w_Qt::setGlobalUpdateAdress(Url const& url)
{
    checkThread("Configuration_w_Qt::setGlobalUpdateAdress");
    if (getGlobalUpdateAddress().equals(url))
        return;
    mUpdateAddressOverride = url;
    writeAllUsers(cUpdateAddressKey, updateAddressText(url));
    notifyChange();
}

unsigned Configuration_w_Qt::getUpdateCheckPeriod() const
{
    checkThread("Configuration_w_Qt::getUpdateCheckPeriod");
    return mAllUsersStore->value("searchForUpdatePeriodSeconds", 86400u).toUInt();
}

void Configuration_w_Qt::setUpdateCheckPeriod(unsigned seconds)
{
    checkThread("Configuration_w_Qt::setUpdateCheckPeriod");
    if (getUpdateCheckPeriod() == seconds)
        return;
    writeAllUsers("searchForUpdatePeriodSeconds", std::to_string(seconds));
    notifyChange();
}

void Configuration_w_Qt::setPreferedCompanyAccount(std::string const& account)
{
    checkThread("Configuration_w_Qt::setPreferedCompanyAccount");
    if (getPreferedCompanyAccount() == account)
        return;
    writeAllUsers("remotehost/preferedCompanyAccount", account);
    notifyChange();
}

std::string Configuration_w_Qt::getPreferedCompanyAccount() const
{
    checkThread("Configuration_w_Qt::getPreferedCompanyAccount");
    return allUsersText("remotehost/preferedCompanyAccount", "");
}

bool Configuration_w_Qt::isLoggingToFileEnabled() const
{
    checkThread("Configuration_w_Qt::isLoggingToFileEnabled");
    return mAllUsersStore->hasValue(cEnableLogKey);
}

void Configuration_w_Qt::setEnableLoggingOutputInFile(bool enable)
{
    checkThread("Configuration_w_Qt::setEnableLoggingOutputInFile");
    if (enable == isLoggingToFileEnabled())
        return;
    if (enable) {
        writeAllUsers(cEnableLogKey, std::string(cEnableLogValue));
        createLoggingFolderIfNotExists();
    } else {
        writeAllUsers(cEnableLogKey, std::nullopt);
    }
    notifyChange();
}

void Configuration_w_Qt::createLoggingFolderIfNotExists() const
{
    checkThread("Configuration_w_Qt::createLoggingFolderIfNotExists");
    hx::FullLog::prepareLogDirectory(getLoggingFileOutputPath());
}

std::string Configuration_w_Qt::getLoggingFileOutputPath() const
{
    checkThread("Configuration_w_Qt::getLoggingFileOutputPath");
    return hx::FullLog::mergeDefaultDirectory(hx::FullLog::gLogDirectory);
}

// The remote host's values.

void Configuration_w_Qt::syncWithRemoteHost() const
{
    syncStores();
    if (mRemoteHost)
        mRemoteHost->sync();
}

bool Configuration_w_Qt::remoteHostBool(char const* name, bool defaultValue) const
{
    return mRemoteHost ? mRemoteHost->valueAsBool(configRemoteHostKey(name), defaultValue) : defaultValue;
}

void Configuration_w_Qt::writeRemoteHost(char const* name, QVariant const& value)
{
    // The store notifies its observers, this object among them.
    if (mRemoteHost)
        mRemoteHost->setValue(configRemoteHostKey(name), value, mGivenSettingsPassword);
    else
        notifyChange();
}

void Configuration_w_Qt::setComputerAccessPassword(std::string const& password)
{
    checkThread("Configuration_w_Qt::setComputerAccessPassword");
    if (getComputerAccessPassword() == password)
        return;
    writeRemoteHost("computerAccessPassword", settingsText(hx::encrypt(password, cComputerAccessPasswordSeed)));
}

std::string Configuration_w_Qt::getComputerAccessPassword() const
{
    checkThread("Configuration_w_Qt::getComputerAccessPassword");
    // An elevated run may have set a new one since: the root service answers with the file's.
    syncWithRemoteHost();
    return mRemoteHost ? hx::decrypt(mRemoteHost->valueAsString(configRemoteHostKey("computerAccessPassword"), ""))
                       : "";
}

void Configuration_w_Qt::setEnablePasswordForSettingsDialog(bool enable)
{
    checkThread("Configuration_w_Qt::setEnablePasswordForSettingsDialog");
    if (passwordForSettingsDialogRequested() == enable)
        return;
    writeRemoteHost("settingsPasswordRequested", enable);
}

bool Configuration_w_Qt::passwordForSettingsDialogRequested()
{
    checkThread("Configuration_w_Qt::passwordForSettingsDialogRequested");
    syncWithRemoteHost();
    return remoteHostBool("settingsPasswordRequested", false);
}

void Configuration_w_Qt::setSettingsAccessPassword(std::string const& password)
{
    checkThread("Configuration_w_Qt::setSettingsAccessPassword");
    std::string const key = configRemoteHostKey("settingsAccessPassword");
    bool const unchanged = mRemoteHost
        && (password.empty() ? mRemoteHost->valueAsString(key, "").empty()
                             : mRemoteHost->settingsPasswordMatches(password));
    if (unchanged)
        return;
    // The store keeps a salted hash of it, never the text.
    writeRemoteHost("settingsAccessPassword", settingsText(password));
    // The service takes the writes in order: the next ones need the new password.
    if (!password.empty())
        mGivenSettingsPassword = password;
}

std::string Configuration_w_Qt::getSettingsAccessPassword() const
{
    checkThread("Configuration_w_Qt::getSettingsAccessPassword");
    return {};
}

void Configuration_w_Qt::useSettingsPassword(std::string const& password)
{
    checkThread("Configuration_w_Qt::useSettingsPassword");
    mGivenSettingsPassword = password;
}

void Configuration_w_Qt::checkSettingsPassword(std::string const& password, std::function<void(bool)> const& answer)
{
    checkThread("Configuration_w_Qt::checkSettingsPassword");
    if (!mRemoteHost) {
        std::function<void()> const task = [answer] { answer(false); };
        hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(task)));
        return;
    }
    SmartPtr<Configuration_w_Qt> self(this);
    mRemoteHost->checkSettingsPassword(
        password,
        [self, password, answer](bool matches) {
            if (matches)
                self->useSettingsPassword(password);
            answer(matches);
        },
        [answer](hx::ErrorID) { answer(false); });
}

void Configuration_w_Qt::setAllowRemoteAccess(bool allow)
{
    checkThread("Configuration_w_Qt::setAllowRemoteAccess");
    if (getAllowRemoteAccess() == allow)
        return;
    writeRemoteHost("allowRemoteAccess", allow);
}

bool Configuration_w_Qt::getAllowRemoteAccess() const
{
    checkThread("Configuration_w_Qt::getAllowRemoteAccess");
    syncWithRemoteHost();
    return remoteHostBool("allowRemoteAccess", true);
}

void Configuration_w_Qt::setPrintKeyForSupportRequest(bool use)
{
    checkThread("Configuration_w_Qt::setPrintKeyForSupportRequest");
    if (getPrintKeyForSupportRequest() == use)
        return;
    writeRemoteHost("usePrintKeyForSupportRequest", use);
}

bool Configuration_w_Qt::getPrintKeyForSupportRequest() const
{
    checkThread("Configuration_w_Qt::getPrintKeyForSupportRequest");
    syncWithRemoteHost();
    return remoteHostBool("usePrintKeyForSupportRequest", false);
}

// Values kept only for the run.

CurrentOnlineState Configuration_w_Qt::getDesiredOnlineState()
{
    checkThread("Configuration_w_Qt::getDesiredOnlineState");
    return mDesiredOnlineState;
}

void Configuration_w_Qt::setDesiredOnlineState(CurrentOnlineState const& state)
{
    checkThread("Configuration_w_Qt::setDesiredOnlineState");
    CurrentOnlineState const previous = mDesiredOnlineState;
    mDesiredOnlineState = state;
    if (previous != state)
        notifyChange();
}

void Configuration_w_Qt::setSessionComments(SessionComments const& comments)
{
    checkThread("Configuration_w_Qt::setSessionComments");
    bool const changed = comments != mSessionComments;
    mSessionComments = comments;
    if (changed)
        notifyChange();
}

SessionComments Configuration_w_Qt::getSessionComments() const
{
    checkThread("Configuration_w_Qt::getSessionComments");
    return mSessionComments;
}

// The shared store.

void Configuration_w_Qt::setDefaultConnectId(std::string const& id)
{
    checkThread("Configuration_w_Qt::setDefaultConnectId");
    mDefaultConnectId = id;
    // Every start presets it: the same value again is no write, and no file where none was.
    if (mSharedStore->contains(cConnectToKey) ? mSharedStore->valueAsString(cConnectToKey, "") == id : id.empty())
        return;
    mSharedStore->setValue(cConnectToKey, settingsText(id));
    syncAndCheck(*mSharedStore, "write 'connectTo'");
}

std::string Configuration_w_Qt::getDefaultConnectId()
{
    checkThread("Configuration_w_Qt::getDefaultConnectId");
    return mDefaultConnectId;
}

bool Configuration_w_Qt::useAutoConnectFor(std::string const& id) const
{
    checkThread("Configuration_w_Qt::useAutoConnectFor");
    return !id.empty() && id == mSessionIdOption.value_or("");
}

} // namespace application::dm
