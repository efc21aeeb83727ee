// Fuzz target of the remote host's settings file as root reads it at start (the service, an
// elevated setup run): the bytes are the INI file, read through root's store over the settings
// library and the settings object in the setup role, as start-up opens them. A user's process never
// opens the file: it gets the texts root's store hands out and reads its switches from them.
// Oracle: every reader answers without a fault; each switch a user's process reads from the texts
// root hands out is the switch root reads; what the keys a user's process may write held,
// written into a fresh file, reads back the same.
#include "SettingsFiles.h"

#include "domainmodel/impl/private/RemoteHostSettings.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <map>
#include <string>

namespace {

using application::dm::Configuration_w_Qt;
using application::dm::RemoteHostSettings;
using application::fuzz::SettingsFiles;
using hx::test::fuzzRequire;

// The switches a user's process reads, with their defaults.
struct RemoteHostSwitch {
    char const* key;
    bool defaultValue;
};
RemoteHostSwitch const cRemoteHostSwitches[] = {
    { "remotehost/allowRemoteAccess", true },
    { "remotehost/settingsPasswordRequested", false },
    { "remotehost/usePrintKeyForSupportRequest", false },
};

// A switch as a user's process reads it from the texts root handed out.
bool handedOutSwitch(std::map<std::string, std::string> const& texts, RemoteHostSwitch const& each)
{
    auto const found = texts.find(each.key);
    if (found == texts.end())
        return each.defaultValue;
    return QVariant(QString::fromUtf8(found->second.data(), qsizetype(found->second.size()))).toBool();
}

void readAsRoot(SettingsFiles& files, std::filesystem::path const& folder, std::string const& bytes)
{
    SettingsFiles::write(SettingsFiles::machineFile(folder), bytes);
    SmartPtr<Configuration_w_Qt> const settings = files.open(false, vorna::remoteHostSetup);
    settings->getComputerAccessPassword();
    bool const requested = settings->passwordForSettingsDialogRequested();
    bool const allowed = settings->getAllowRemoteAccess();
    bool const printKey = settings->getPrintKeyForSupportRequest();
    SettingsFiles::close(settings);

    SmartPtr<RemoteHostSettings> const store = RemoteHostSettings::createWithoutIPC_Support();
    std::map<std::string, std::string> const texts = store->values();
    for (RemoteHostSwitch const& each : cRemoteHostSwitches)
        fuzzRequire(handedOutSwitch(texts, each) == store->valueAsBool(each.key, each.defaultValue));
    fuzzRequire(handedOutSwitch(texts, cRemoteHostSwitches[0]) == allowed);
    fuzzRequire(handedOutSwitch(texts, cRemoteHostSwitches[1]) == requested);
    fuzzRequire(handedOutSwitch(texts, cRemoteHostSwitches[2]) == printKey);

    // The keys a user's process may write through root's service, into a fresh file: what they
    // held reads back the same. The settings password's hash is left out: a write hashes anew.
    std::filesystem::create_directories(folder / "fresh");
    QSettings::setPath(
        QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString((folder / "fresh").string()));
    std::map<std::string, std::string> expected;
    for (char const* key : { "remotehost/allowRemoteAccess", "remotehost/settingsPasswordRequested",
             "remotehost/usePrintKeyForSupportRequest", "remotehost/computerAccessPassword" })
        if (texts.count(key))
            expected[key] = texts.at(key);
    {
        SmartPtr<RemoteHostSettings> const fresh = RemoteHostSettings::createWithoutIPC_Support();
        for (auto const& [key, text] : expected)
            fresh->setStringValue(key, text);
    }
    fuzzRequire(RemoteHostSettings::createWithoutIPC_Support()->values() == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 65536)
        return 0;
    std::string const bytes(reinterpret_cast<char const*>(data), size);
    SettingsFiles& files = SettingsFiles::get("remote host settings");
    hx::test::runInput(hx::test::fuzzWorker("remote host settings"), [&] {
        std::filesystem::path const folder = files.next();
        readAsRoot(files, folder, bytes);
        SettingsFiles::forget(folder);
    });
    return 0;
}
