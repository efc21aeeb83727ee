// The after-run checks of one flow (hx_test/RunAudit.h), turned into test failures: the world
// makes it before anything else and it ends after everything else, so it samples every process
// the world starts and its last checks (processes left running, files made outside the test's
// folders, secrets sampled on command lines and in environments) come when all has ended. The
// checks of files run while the world's folders still exist (checkFiles, checkPasswordStores).
// Files made outside the test's folders fail the run only in CI (CI set), where it has the machine
// to itself; elsewhere another test's files would count too, and they are only listed.
// The test's thread only, but for the audit's own sampling thread.
#pragma once

#include "hx_test/RunAudit.h"

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

class E2eAudit {
public:
    E2eAudit() = default;
    ~E2eAudit();
    E2eAudit(E2eAudit const&) = delete;
    E2eAudit& operator=(E2eAudit const&) = delete;

    hx::test::RunAudit& run() { return mAudit; }
    // No secret in the files below `folders` but in the `exempt` files.
    void checkFiles(
        std::vector<std::filesystem::path> const& folders, std::vector<std::filesystem::path> const& exempt = {});
    // The access password only scrambled in root's 0600 remote-host file, the settings password
    // there only as its salted hash.
    void checkPasswordStores(std::filesystem::path const& remoteHostFile, std::string const& accessPassword,
        std::string const& settingsPassword);

private:
    void report(std::string const& check, std::vector<std::string> const& faults);

    hx::test::RunAudit mAudit;
};

} // namespace e2e
