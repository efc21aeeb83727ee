#include "E2eAudit.h"

#include "encrypt.h"
#include "security/SettingsPassword.h"

#include "hx_test/MustRun.h"

#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <iostream>

namespace e2e {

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

void E2eAudit::checkPasswordStores(
    std::filesystem::path const& remoteHostFile, std::string const& accessPassword, std::string const& settingsPassword)
{
    // Read as the program reads it: the file's own escapes are QSettings' business.
    auto const holdsAccessPassword = [&](std::string const&) {
        QSettings const file(QString::fromStdString(remoteHostFile.string()), QSettings::IniFormat);
        std::string const stored = file.value("remotehost/computerAccessPassword").toString().toStdString();
        return hx::isDecrypted(stored) && hx::decrypt(stored) == accessPassword;
    };
    std::string const stored = hx::test::RunAudit::privateFileProblem(remoteHostFile, holdsAccessPassword);
    std::string const hashed = hx::test::RunAudit::hashedOnlyProblem(
        remoteHostFile, "remotehost/settingsAccessPassword", settingsPassword, ::service::SettingsPassword::matches);
    std::vector<std::string> faults;
    for (std::string const& problem : { stored, hashed }) {
        if (!problem.empty())
            faults.push_back(problem);
    }
    report("the passwords are not stored as they must be", faults);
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

} // namespace e2e
