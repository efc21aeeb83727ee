#include "E2eAudit.h"

#include "encrypt.h"
#include "network/ProxySettings.h"
#include "presentation/XmlMessage.h"
#include "security/SettingsPassword.h"

#include "hx_test/MustRun.h"

#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <regex>
#include <utility>

namespace e2e {

namespace {

// A value as the settings library reads it back: the file's own escapes are QSettings' business.
std::string auditedIniValue(std::filesystem::path const& file, std::string const& key)
{
    QSettings const settings(QString::fromStdString(file.string()), QSettings::IniFormat);
    QByteArray const value = settings.value(QString::fromStdString(key)).toString().toUtf8();
    return std::string(value.constData(), size_t(value.size()));
}

// The scrambled texts in `text` that read back as `plain`.
std::vector<std::string> scrambledFormsOf(std::string const& text, std::string const& plain)
{
    std::vector<std::string> forms;
    std::regex const scrambled(std::string(hx::cEncryptMarker) + "[A-Za-z0-9+/=]+");
    for (auto match = std::sregex_iterator(text.begin(), text.end(), scrambled); match != std::sregex_iterator();
         ++match) {
        if (hx::decrypt(match->str()) == plain)
            forms.push_back(match->str());
    }
    return forms;
}

} // namespace

E2eAudit::~E2eAudit()
{
    report("processes the test started still run", mAudit.leftoverProcesses());
    report("a secret stood on a command line or in an environment", mAudit.exposedSecrets());
    // A file in a shared place is nobody's in particular: only CI gives the run the machine to itself.
    std::vector<std::string> const strays = mAudit.strayFiles();
    if (hx::test::casesMustRun()) {
        report("files were made outside the test's folders", strays);
    } else {
        for (std::string const& stray : strays)
            std::cout << "after the run, maybe another run's (a failure in CI): " << stray << "\n";
    }
}

void E2eAudit::checkFiles(
    std::vector<std::filesystem::path> const& folders, std::vector<std::filesystem::path> const& exempt)
{
    for (std::filesystem::path const& folder : folders)
        report("a secret stands in a file", mAudit.secretsInFiles(folder, exempt));
}

void E2eAudit::searchAtTheEnd(std::filesystem::path const& folder)
{
    mSearched.push_back(folder);
}

void E2eAudit::checkAtTheEnd(std::function<void()> check)
{
    mStoreChecks.push_back(std::move(check));
}

void E2eAudit::finish(std::vector<std::filesystem::path> const& folders)
{
    for (std::function<void()> const& check : mStoreChecks)
        check();
    mStoreChecks.clear();
    std::vector<std::filesystem::path> all = folders;
    all.insert(all.end(), mSearched.begin(), mSearched.end());
    checkFiles(all);
}

void E2eAudit::checkPasswordStores(
    std::filesystem::path const& remoteHostFile, std::string const& accessPassword, std::string const& settingsPassword)
{
    std::string const stored = auditedIniValue(remoteHostFile, "remotehost/computerAccessPassword");
    auto const holdsAccessPassword
        = [&](std::string const&) { return hx::isDecrypted(stored) && hx::decrypt(stored) == accessPassword; };
    std::string const kept = hx::test::RunAudit::privateFileProblem(remoteHostFile, holdsAccessPassword);
    std::string const hashed = hx::test::RunAudit::hashedOnlyProblem(
        remoteHostFile, "remotehost/settingsAccessPassword", settingsPassword, ::service::SettingsPassword::matches);
    std::vector<std::string> faults;
    for (std::string const& problem : { kept, hashed }) {
        if (!problem.empty())
            faults.push_back(problem);
    }
    report("the remote host's passwords are not stored as they must be", faults);
    if (holdsAccessPassword(stored))
        keptScrambled(stored, { remoteHostFile });
}

void E2eAudit::checkProxyStores(std::vector<ProxyStore> const& stores, std::string const& password)
{
    std::vector<std::string> faults;
    std::vector<std::string> forms;
    std::vector<std::filesystem::path> files;
    for (ProxyStore const& store : stores) {
        std::string const record = auditedIniValue(store.file, store.key);
        ::service::ProxySettings read;
        if (!record.empty()) {
            sl::XmlMessage message;
            message.Initialize(record.c_str(), hx::mem::MemoryAtomList());
            read.deserialize(message);
        }
        std::vector<std::string> const found = scrambledFormsOf(record, password);
        std::string const kept = hx::test::RunAudit::privateFileProblem(
            store.file, [&](std::string const&) { return read.mLogin.mPassword == password && !found.empty(); },
            store.owner);
        if (!kept.empty())
            faults.push_back(kept + " (the proxy record under \"" + store.key + "\")");
        forms.insert(forms.end(), found.begin(), found.end());
        files.push_back(store.file);
    }
    report("the proxy login is not stored as it must be", faults);
    for (std::string const& form : forms)
        keptScrambled(form, files);
}

void E2eAudit::keptScrambled(std::string const& form, std::vector<std::filesystem::path> const& stores)
{
    if (std::find(mScrambled.begin(), mScrambled.end(), form) != mScrambled.end())
        return;
    mScrambled.push_back(form);
    mAudit.addSecret(form, stores);
}

void E2eAudit::report(std::string const& check, std::vector<std::string> const& faults)
{
    if (faults.empty())
        return;
    std::string listed;
    for (std::string const& fault : faults)
        listed += "\n  " + fault;
    ADD_FAILURE() << "after the run: " << check << ":" << listed;
}

SearchedWhenGone::SearchedWhenGone(E2eAudit& audit, std::filesystem::path folder)
    : mAudit(audit)
    , mFolder(std::move(folder))
{
}

SearchedWhenGone::~SearchedWhenGone()
{
    mAudit.checkFiles({ mFolder });
}

} // namespace e2e
