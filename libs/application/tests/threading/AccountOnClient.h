// The company account as one process has it at the local stand-in: a connected facade that knows
// the account and the supporter, the account made or found there and this process's supporter,
// all made, used and dropped on the endpoint's thread.
#pragma once

#include "hx_test/Peers.h"
#include "hx_test/RpcTestPeers.h"
#include "hx_test/ServiceTestPeers.h"

#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"
#include "service/ServerDO_Repository.h"

#include <memory>
#include <string>
#include <vector>

namespace application::test {

struct AccountOnClient {
    AccountOnClient(hx::test::Client& endpoint, hx::test::ServicesOnClient& services)
        : mEndpoint(endpoint)
    {
        mEndpoint.run([&] {
            facade.reset(service::DO_Repository::createConnected_Repository(services.repository.get()));
            facade->serverDO_Repo()->creator().registerType<dm::CompanyAccount>();
            facade->distributedDO_Repo()->creator().registerType<dm::Supporter>();
        });
    }
    ~AccountOnClient()
    {
        mEndpoint.run([&] {
            account = nullptr;
            supporter = nullptr;
            facade.reset();
        });
    }
    AccountOnClient(AccountOnClient const&) = delete;
    AccountOnClient& operator=(AccountOnClient const&) = delete;

    // The account `identity` made on the server (or found there), kept; the outcome's line.
    void reachAccount(
        bool create, hx::test::Outcomes& outcomes, dm::Identity const& identity = dm::Identity("CompanyAccount~A1"))
    {
        mEndpoint.run([&] {
            auto const found = [this, &outcomes](SmartPtr<dm::DomainObject> const& object) {
                account = hx::smart_ptr::static_pointer_cast<dm::CompanyAccount>(object);
                outcomes.add("account " + object->getIdentity());
            };
            auto const failed = [&outcomes](hx::ErrorID error) { outcomes.add("error " + std::to_string(int(error))); };
            if (create)
                facade->createOnServer(identity, found, failed);
            else
                facade->findOnServer(identity, found, failed);
        });
    }
    // Publishes this process's supporter and announces it in the account.
    void announce(std::string const& display, std::string const& accountName)
    {
        mEndpoint.run([&] {
            supporter
                = facade->createDistributed<dm::Supporter>(display, accountName, "", "", int32_t(::service::supporter));
            account->addAvailableSupporter(supporter);
        });
    }
    std::vector<std::string> availableSupporters()
    {
        std::vector<std::string> identities;
        mEndpoint.run([&] {
            for (dm::Identity const& identity : account->availableSupporterIdentities())
                identities.push_back(identity);
        });
        return identities;
    }
    // The e-mail addresses `knownSupporters` reports, each followed by a blank, once it answers.
    void knownSupporters(hx::test::Outcomes& outcomes)
    {
        mEndpoint.run([&] {
            account->knownSupporters([&outcomes](dm::CompanyAccount::SupporterList const& list) {
                std::string line;
                for (auto const& entry : list)
                    line += entry->mEmail + " ";
                outcomes.add(line);
            });
        });
    }

    std::unique_ptr<service::DO_Repository> facade;
    SmartPtr<dm::CompanyAccount> account;
    SmartPtr<dm::Supporter> supporter;

private:
    hx::test::Client& mEndpoint;
};

} // namespace application::test
