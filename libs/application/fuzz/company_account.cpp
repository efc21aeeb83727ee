// Reads the company account's keys from values as any writer of the account may store them. The
// first byte chooses the key; the rest is the stored text, or, for the last choice, the bytes that
// the terms key carries deflated (so the inner JSON is reached). Oracle: every reader answers
// without a fault, the terms stay within their bound, and what a reader gives writes and reads
// back the same.
#include "hx_test/FuzzWorker.h"

#include "domainmodel/authentication/CompanyAccount.h"
#include "mem/MemoryAtomList.h"
#include "presentation/JsonBytes.h"
#include "presentation/JsonMessage.h"

#include <cstdint>
#include <string>

namespace {

using application::dm::CompanyAccount;

char const* const cKeys[] = {
    "CompanyAGBs~CompressedAGB_Content",
    "CompanyAGBs~isActive",
    "RegisteredSupporters",
    "GuestEndSplashScreen",
    "GuestEndSplashScreenActivation",
    "RemoteHostDefault~TurnOffMonitor",
    "RemoteHostDefault~TurnOffLocalInput",
    "RemoteHostDefault~TurnOffWallpaper",
    "RemoteHostDefault~AccessPolicy",
    "PostSessionPolicy",
    "DocumentationSettingsLocked",
};
size_t const cKeyCount = sizeof(cKeys) / sizeof(cKeys[0]);

SmartPtr<CompanyAccount> holding(std::string const& key, std::string const& value)
{
    SmartPtr<CompanyAccount> account(new CompanyAccount());
    account->setIdentity("CompanyAccount~fuzz");
    account->combine({ { key, value } }, "1.0");
    return account;
}

void check(CompanyAccount& account)
{
    std::string const terms = account.companyAGBs();
    hx::test::fuzzRequire(terms.size() <= CompanyAccount::cMaxTermsBytes);
    SmartPtr<CompanyAccount> const other = holding("", "");
    other->companyAGBs(terms);
    hx::test::fuzzRequire(other->companyAGBs() == terms);

    other->AGBsAreActive(account.AGBsAreActive());
    hx::test::fuzzRequire(other->AGBsAreActive() == account.AGBsAreActive());
    other->showCustomAdScreenAtClient(account.showCustomAdScreenAtClient());
    hx::test::fuzzRequire(other->showCustomAdScreenAtClient() == account.showCustomAdScreenAtClient());
    other->guestFinishSplashScreen(account.guestFinishSplashScreen());
    hx::test::fuzzRequire(other->guestFinishSplashScreen().equals(account.guestFinishSplashScreen()));
    uint32_t const policy = account.ioDevicePolicy();
    hx::test::fuzzRequire(policy == 1 || policy == 3 || policy == 5 || policy == 17 || policy == 19 || policy == 21);
    unsigned const sessionEnd = account.sessionEndPolicy();
    hx::test::fuzzRequire(account.isRemoteHostUserIsLockedAtSessionEnd() == (sessionEnd == 1));
    // A supporter without a role follows the team's lock.
    hx::test::fuzzRequire(
        account.documentationSettingsLockedForSupporter({}) == account.documentationSettingsAreSetToLocked());
    account.accessRHByPasswordDefault();
    hx::test::fuzzRequire(account.isRHAccessByPasswordDefault());

    SmartPtr<service::CompanyProperties> properties(new service::CompanyProperties());
    properties->mSupporters = account.registeredSupporters();
    other->set(properties);
    CompanyAccount::SupporterList const back = other->registeredSupporters();
    hx::test::fuzzRequire(back.size() == properties->mSupporters.size());
    for (size_t i = 0; i < back.size(); ++i) {
        auto const& a = properties->mSupporters[i];
        auto const& b = back[i];
        hx::test::fuzzRequire(bool(a) == bool(b));
        if (a)
            hx::test::fuzzRequire(
                a->mEmail == b->mEmail && a->mName == b->mName && a->mPhone == b->mPhone && a->mRoles == b->mRoles);
    }
    other->onShutdownBegin();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > 65536)
        return 0;
    std::string const rest(reinterpret_cast<char const*>(data) + 1, size - 1);
    size_t const choice = data[0] % (cKeyCount + 1);
    std::string key;
    std::string value = rest;
    if (choice == cKeyCount) {
        key = cKeys[0];
        hx::mem::MemoryAtomList const bytes(rest.data(), static_cast<uint32_t>(rest.size()));
        sl::JsonMessage message;
        message.WriteBinary(bytes);
        value = message.asCompactString();
    } else {
        key = cKeys[choice];
    }
    hx::test::runOn(hx::test::fuzzWorker("company account"), [&] {
        SmartPtr<CompanyAccount> const account = holding(key, value);
        check(*account);
        account->onShutdownBegin();
    });
    return 0;
}
