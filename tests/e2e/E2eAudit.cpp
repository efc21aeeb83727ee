/*
 * Each check asks the run audit for a list of faults and hands it to report, which turns a
 * non-empty list into one test failure. Store checks read passwords back from INI files and pass
 * the scrambled texts they find to keptScrambled, which adds them to the audit's secrets. finish
 * therefore runs the queued store checks before it searches folders. The destructor comes last,
 * with the checks on processes, command lines and stray files.
 */
#include "E2eAudit.h"

#include "encrypt.h"
#include "network/ProxySettings.h"
#include "presentation/XmlMessage.h"
#include "security/SettingsPassword.h"

#include "hx_test/MustRun.h"

#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <pwd.h>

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
    // A missing file or key comes back as an empty string, not as an error, so callers must treat
    // empty as "nothing stored".
    QByteArray const value = settings.value(QString::fromStdString(key)).toString().toUtf8();
    return std::string(value.constData(), size_t(value.size()));
}

// The scrambled texts in `text` that read back as `plain`.
std::vector<std::string> scrambledFormsOf(std::string const& text, std::string const& plain)
{
    std::vector<std::string> forms;
    // The match is greedy and ends at the first character outside the set, such as a quote or an
    // angle bracket in an XML record.
    std::regex const scrambled(std::string(hx::cEncryptMarker) + "[A-Za-z0-9+/=]+");
    for (auto match = std::sregex_iterator(text.begin(), text.end(), scrambled); match != std::sregex_iterator();
         ++match) {
        // Other scrambled values may stand in the same text; decrypting each match leaves those
        // out. Repeats stay in the result.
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
    // What is new in a place of the test's own is the test's. In a shared place a file is anybody's,
    // unless CI gives the run the machine to itself or the test user made it.
    std::vector<std::filesystem::path> const own = hx::test::RunAudit::privatePlaces();
    bool const machineToItself = hx::test::casesMustRun();
    // getpwnam gives null when there is no such account. uid_t(-1) is no valid user id, so no
    // file's owner equals it then.
    passwd const* testUser = getpwnam("nobody");
    hx::test::RunAudit::StrayCounts const counts
        = hx::test::RunAudit::surelyTheRuns(own, machineToItself, testUser ? testUser->pw_uid : uid_t(-1));
    report("files were made outside the test's folders", mAudit.strayFiles(counts));
    // The negated rule picks the strays the report above left out; they are printed and fail
    // nothing.
    std::vector<std::string> const others = mAudit.strayFiles(
        [&](std::filesystem::path const& place, std::filesystem::path const& entry) { return !counts(place, entry); });
    if (own.empty() && !machineToItself)
        std::cout << "the run had no places of its own (the test launcher gives them as root): only the test "
                     "user's new files in /tmp, /var/tmp, /dev/shm and the home folders count\n";
    for (std::string const& stray : others)
        std::cout << "after the run, in a shared place, maybe another run's: " << stray << "\n";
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
    // The check runs later, in finish, so whatever it captures by reference must live until then.
    mStoreChecks.push_back(std::move(check));
}

void E2eAudit::finish(std::vector<std::filesystem::path> const& folders)
{
    // A check must not queue another one here, as that would change the vector during the loop.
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
    // The argument is ignored: the verdict rests on the value read through QSettings above.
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
    // A value that does not read back to the password is not registered as its scrambled form.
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
        // An empty record is not parsed. It holds no scrambled text either, so `found` stays empty
        // and the condition below is false.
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
    // Registration waits until every store is read, because keptScrambled ignores a form it
    // already knows. If stores A and B both hold F, forms is {F, F} and files is {A, B}: the first
    // call allows F in both, the second does nothing. Registering inside the loop would allow F in
    // A alone.
    for (std::string const& form : forms)
        keptScrambled(form, files);
}

void E2eAudit::keptScrambled(std::string const& form, std::vector<std::filesystem::path> const& stores)
{
    // The first call for a form settles its stores; a later call with other stores does not widen
    // them.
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
    // ADD_FAILURE is non-fatal, so the remaining checks still run, and it may be used in a
    // destructor, where gtest's fatal assertions may not. Faults "a" and "b" each get an indented
    // line of their own.
    ADD_FAILURE() << "after the run: " << check << ":" << listed;
}

// The audit is held by reference and must outlive this object.
SearchedWhenGone::SearchedWhenGone(E2eAudit& audit, std::filesystem::path folder)
    : mAudit(audit)
    , mFolder(std::move(folder))
{
}

SearchedWhenGone::~SearchedWhenGone()
{
    // Checks queued with checkAtTheEnd have not run yet if finish comes later, so scrambled forms
    // they would register are not looked for here.
    mAudit.checkFiles({ mFolder });
}

} // namespace e2e
