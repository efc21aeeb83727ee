// The after-run checks of one flow (hx_test/RunAudit.h), turned into test failures: the world
// makes it before anything else and it ends after everything else, so it samples every process
// the world starts and its last checks (processes left running, files made outside the test's
// folders, secrets sampled on command lines and in environments) come when all has ended. The
// checks of files run at the world's end while its folders still exist (finish): first the stores
// that keep a password (each store's own check), then every file below the world's folders and
// those a flow named for the secrets.
//
// A password kept scrambled (hx::encrypt) is only hidden from a glance: anyone reverses it. So
// "kept only in its store" means here: the password in clear in no file at all; its store the
// owner's own regular file of mode 0600 that reads back to it; and its scrambled form too in no
// other file and on no command line or environment. The settings password is kept as its salted
// hash, which no file but its store needs to hold and which is no secret itself.
//
// Files made outside the test's folders fail the run where they are surely the run's: in the places
// the test launcher gave the test of its own (as root), anywhere in CI (CI set), where the run has
// the machine to itself, and elsewhere when the test user made them; the others are only listed.
// The test's thread only, but for the audit's own sampling thread.
#pragma once

#include "hx_test/RunAudit.h"

#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

class E2eAudit {
public:
    E2eAudit() = default;
    ~E2eAudit();
    E2eAudit(E2eAudit const&) = delete;
    E2eAudit& operator=(E2eAudit const&) = delete;

    hx::test::RunAudit& run() { return mAudit; }
    // No secret in the files below `folders` but in the `exempt` files and a secret's own stores.
    void checkFiles(
        std::vector<std::filesystem::path> const& folders, std::vector<std::filesystem::path> const& exempt = {});
    // A folder of the flow's searched at the world's end too; it must still be there then.
    void searchAtTheEnd(std::filesystem::path const& folder);
    // A store's check made at the world's end, before the files are searched.
    void checkAtTheEnd(std::function<void()> check);
    // The world's end: the stores' checks, then the search below `folders` and the flow's folders.
    void finish(std::vector<std::filesystem::path> const& folders);

    // The access password only scrambled in root's 0600 remote-host file, the settings password
    // there only as its salted hash. The scrambled form is a secret of that file from then on.
    void checkPasswordStores(std::filesystem::path const& remoteHostFile, std::string const& accessPassword,
        std::string const& settingsPassword);
    // Where a proxy login is kept: the record under `key` ("network", "shared_login") of the INI
    // file `file`, `owner`'s 0600 file.
    struct ProxyStore {
        std::filesystem::path file;
        std::string key;
        uid_t owner;
    };
    // The proxy login with `password` kept scrambled in each of `stores`. Its scrambled forms are
    // secrets of those files from then on (within an hour the scrambler gives every store the same).
    void checkProxyStores(std::vector<ProxyStore> const& stores, std::string const& password);
    // A password's scrambled form: a secret that only `stores` may hold, from now on (once).
    void keptScrambled(std::string const& form, std::vector<std::filesystem::path> const& stores);

private:
    void report(std::string const& check, std::vector<std::string> const& faults);

    hx::test::RunAudit mAudit;
    std::vector<std::filesystem::path> mSearched;
    std::vector<std::function<void()>> mStoreChecks;
    std::vector<std::string> mScrambled;
};

// A folder that goes before the world does (a flow's own), searched for the secrets when this
// goes: made right after the folder, it goes right before it, also when the flow failed.
class SearchedWhenGone {
public:
    SearchedWhenGone(E2eAudit& audit, std::filesystem::path folder);
    ~SearchedWhenGone();
    SearchedWhenGone(SearchedWhenGone const&) = delete;
    SearchedWhenGone& operator=(SearchedWhenGone const&) = delete;

private:
    E2eAudit& mAudit;
    std::filesystem::path mFolder;
};

} // namespace e2e
