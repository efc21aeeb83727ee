// The domain objects and their observer, whose headers keep them on the thread that makes them
// (the domain model's), end the process in debug builds, naming the entry and both threads, when
// another thread calls them. Each row makes its object on the test's thread and calls one entry
// from an intruder, in a child of its own.
#include "domainmodel/ProductRole.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "domainmodel/session/DO_Observer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

using namespace application::dm;

namespace {

#ifndef NDEBUG

// Runs `call` on a thread of its own named "intruder" and waits for it.
void domainCallFromIntruder(std::function<void()> const& call)
{
    std::thread intruder([&] {
        pthread_setname_np(pthread_self(), "intruder");
        call();
    });
    intruder.join();
}

struct DomainCase {
    char const* unit;
    std::function<void()> breakRule;
};

std::vector<DomainCase> const cDomainCases = {
    { "ProductRole::set",
        [] {
            SmartPtr<ProductRole> role(new ProductRole());
            domainCallFromIntruder([&] { role->set(vorna::remoteHost); });
        } },
    { "ProductVersion::majorVersion",
        [] {
            SmartPtr<ProductVersion> version(new ProductVersion());
            domainCallFromIntruder([&] { version->majorVersion(); });
        } },
    { "InquiryAbstractValue::setCompanyProperties",
        [] {
            SmartPtr<InquiryAbstractValue> abstract(new InquiryAbstractValue());
            domainCallFromIntruder([&] { abstract->setCompanyProperties(SmartPtr<CompanyAccount>()); });
        } },
    { "DO_Observer::onObjChanged",
        [] {
            SmartPtr<ProductRole> role(new ProductRole());
            SmartPtr<DO_Observer> observer(new DO_Observer(role.get(), [] { return false; }));
            domainCallFromIntruder([&] { observer->onObjChanged(); });
        } },
};

class DomainThreadRule : public testing::TestWithParam<DomainCase> { };

TEST_P(DomainThreadRule, CalledFromAnotherThreadEndsTheProcessNamingEntryAndThreads)
{
    // The child runs the binary again: the intruder would make a plain fork unsafe.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DomainCase const& c = GetParam();
    EXPECT_DEATH(c.breakRule(),
        std::string("Thread rule broken: ") + c.unit + " called on thread 'intruder' .* but it belongs to thread");
}

INSTANTIATE_TEST_SUITE_P(
    Entries, DomainThreadRule, testing::ValuesIn(cDomainCases), [](testing::TestParamInfo<DomainCase> const& info) {
        std::string name;
        for (char const* c = info.param.unit; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name;
    });

#endif

} // namespace
