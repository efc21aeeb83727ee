// The facade as a support request sees it: each request the request makes is recorded and
// answered by the test. Beside it a customer at a known computer, a copy with a fixed address,
// and a worker thread the request lives on.
#pragma once

#include "hx_test/Workers.h"

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"

#include <string>
#include <vector>

namespace application::test {

// Session calls and most look-ups are only recorded and stay open until a test calls a stored
// callback. The other overrides return null or drop their callbacks, except findDistributed, which
// answers at once. Nothing is ever taken out of the record here; tests clear it themselves.
class InquiryFacade : public dm::DO_Shortcuts {
public:
    // The methods fill this by position, with {} for what a call does not have, so a new or moved
    // field means touching each push_back.
    struct Request {
        std::string what; // "computer list <identity>", "new session", "destroy <identity>"
        OnFound onFound;
        OnError onError;
        // Filled by the two destroy calls, which report completion without an object; their
        // onFound stays empty, so a test has to answer them through this one or onError.
        OnDone onDone;
        // Only createSessionOf fills this and supporter, so that a test can check that the very
        // objects it passed in arrived.
        SmartPtr<dm::RemoteAccessConfigurationValue> configuration;
        SmartPtr<dm::Inquiry> inquiry;
        SmartPtr<dm::Supporter> supporter;
    };

    SmartPtr<dm::DomainObject> localInstance(std::string const&) override { return nullptr; }
    SmartPtr<dm::DomainObject> findLocalObject(std::string const&) const override { return nullptr; }
    SmartPtr<dm::DomainObject> createDistributedObject(std::string const&) override { return nullptr; }
    // The only answer given inside the call: the list is empty, so a caller must cope with its
    // callback running before this returns.
    void findDistributed(std::deque<dm::Identity> const&, OnList const& onDone) override { onDone({}); }
    // Neither callback is called here or in the other empty overrides, so a caller waiting for one
    // of them gets no answer in these tests.
    void createInquiryRdModelProjection(dm::InquiryIdentity const&, OnFound const&, OnError const&) override { }
    void createInquiryRdModelProjection(SmartPtr<dm::Inquiry> const&, OnFound const&, OnError const&) override { }
    void createInquiryRdModelProjection(SmartPtr<dm::InquiryArchived> const&, OnFound const&, OnError const&) override
    {
    }
    void recreateInquiryFromArchive(
        SmartPtr<dm::InquiryArchived> const&, SmartPtr<dm::Inquiries> const&, OnFound const&, OnError const&) override
    {
    }
    SmartPtr<dm::PeriodicUpdater> instanceOfPeriodicUpdaterWithCurrentProperties() override { return nullptr; }
    void findOnServer(dm::Identity const& identity, OnFound const& onFound, OnError const& onError) override
    {
        requests.push_back({ "find " + identity, onFound, onError, {}, {}, {}, {} });
    }
    void createOrFindCompanyAccountForLocalAdmin(
        dm::CompanyAccountIdentity const&, OnFound const&, OnError const&) override
    {
    }
    void createOrFindCompanyAccountForTeamAdmin(SmartPtr<::service::CompanyProperties> const&,
        dm::CompanyAccountIdentity const&, OnFound const&, OnError const&) override
    {
    }
    SmartPtr<dm::SupporterConfig> createSupporterConfig(
        SmartPtr<::service::SupporterDescriptionValue> const&, dm::Supporter const&) override
    {
        return nullptr;
    }
    // The identity goes into the text, so a test can check which computer was asked for: a
    // customer at "pc9" gives "computer list Computer~pc9".
    void findComputerInquiriesOf(dm::Identity const& computer, OnFound const& onFound, OnError const& onError) override
    {
        requests.push_back({ "computer list " + computer, onFound, onError, {}, {}, {}, {} });
    }
    void createOrFindComputer(OnFound const& onFound, OnError const& onError) override
    {
        requests.push_back({ "this computer", onFound, onError, {}, {}, {}, {} });
    }
    // The one call that keeps configuration, request and supporter together. The stored pointers
    // keep all three alive until the record is cleared or the facade goes.
    void createSessionOf(SmartPtr<dm::RemoteAccessConfigurationValue> const& configuration,
        SmartPtr<dm::Inquiry> const& inquiry, SmartPtr<dm::Supporter> const& supporter, OnFound const& onCreated,
        OnError const& onError) override
    {
        requests.push_back({ "new session", onCreated, onError, {}, configuration, inquiry, supporter });
    }
    void findSessionOf(SmartPtr<dm::Inquiry> const& inquiry, OnFound const& onFound, OnError const& onError) override
    {
        requests.push_back({ "session", onFound, onError, {}, {}, inquiry, {} });
    }
    void destroySessionAt(dm::SessionIdentity const& session, OnDone const& onDone, OnError const& onError) override
    {
        requests.push_back({ "destroy " + session, {}, onError, onDone, {}, {}, {} });
    }
    void findChat(dm::Identity const& identity, OnFound const& onFound, OnError const& onError) override
    {
        requests.push_back({ "chat " + identity, onFound, onError, {}, {}, {}, {} });
    }
    void destroyInquiry(SmartPtr<dm::Inquiry> const& inquiry, OnDone const& onDone, OnError const& onError) override
    {
        // The identity is read at the time of the call, so the text stays the same whatever later
        // happens to the request.
        requests.push_back({ "destroy request " + inquiry->getIdentity(), {}, onError, onDone, {}, inquiry, {} });
    }

    // The texts come in the order of the calls, answered ones included, so a single comparison
    // checks what was asked, how often and in which order.
    std::vector<std::string> asked() const
    {
        std::vector<std::string> names;
        for (Request const& request : requests)
            names.push_back(request.what);
        return names;
    }

    // Open to the tests, which call the callbacks and clear the vector. A callback may lead to
    // another push_back, so copy an element before answering it instead of holding a reference.
    std::vector<Request> requests;
};

// A customer's user object as a copy at a fixed address, on a fixed computer.
class CustomerCopy : public dm::LoggedOnUser {
public:
    CustomerCopy(std::string const& address, std::string const& computer, std::string const& logon)
        : mComputer(computer)
        , mLogon(logon)
    {
        setForeignCopy(true);
        setAddr(address);
    }
    // The computer comes from the constructor, not from the machine the test runs on, so the
    // look-up text is known beforehand.
    dm::ComputerIdentity computerIdentity() const override { return dm::ComputerIdentity(mComputer); }
    std::string logonName() const override { return mLogon; }

private:
    std::string mComputer;
    std::string mLogon;
};

// A supporter of company account "A1" as a copy at a fixed address.
inline SmartPtr<dm::Supporter> supporterCopy(
    std::string const& address, std::string const& displayName, std::string const& accountName)
{
    SmartPtr<dm::Supporter> supporter(new dm::Supporter());
    supporter->setForeignCopy(true);
    supporter->setAddr(address);
    // The two names serve different checks: owners are printed by display name ("Rita"), while a
    // reservation can be matched by account name ("rita").
    supporter->set(displayName, accountName, "", "", 2, dm::CompanyAccountIdentity("A1"));
    return supporter;
}

// A support request "Inquiry~1" made on the worker, reaching `facade`.
inline SmartPtr<dm::Inquiry> inquiryOn(InquiryFacade* facade)
{
    SmartPtr<dm::Inquiry> inquiry(new dm::Inquiry());
    // The identity is the same at each call, and the tests expect exactly this text as key and
    // value in the computer's list.
    inquiry->setIdentity("Inquiry~1");
    // Null is allowed and makes a request without a facade, enough for tests of the record alone.
    // Otherwise the facade must outlive the request, since only a plain pointer is handed over.
    inquiry->setRepository(facade);
    return inquiry;
}

} // namespace application::test
