// The domain objects and their observer, whose headers keep them on the thread that makes them
// (the domain model's), end the process in debug builds, naming the entry and both threads, when
// another thread calls them. Each row makes its object on the test's thread and calls one entry
// from an intruder, in a child of its own.
#include "domainmodel/ProductRole.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "domainmodel/session/DO_Observer.h"

#include "hx_test/ThreadRuleCases.h"

#include <gtest/gtest.h>

#include <vector>

using namespace application::dm;

namespace {

#ifndef NDEBUG

std::vector<hx::test::ThreadRuleCase> const cDomainCases = {
    { "ProductRole::set",
        [] {
            SmartPtr<ProductRole> role(new ProductRole());
            hx::test::callFromIntruder([&] { role->set(vorna::remoteHost); });
        } },
    { "ProductVersion::majorVersion",
        [] {
            SmartPtr<ProductVersion> version(new ProductVersion());
            hx::test::callFromIntruder([&] { version->majorVersion(); });
        } },
    { "InquiryAbstractValue::setCompanyProperties",
        [] {
            SmartPtr<InquiryAbstractValue> abstract(new InquiryAbstractValue());
            hx::test::callFromIntruder([&] { abstract->setCompanyProperties(SmartPtr<CompanyAccount>()); });
        } },
    { "DO_Observer::onObjChanged",
        [] {
            SmartPtr<ProductRole> role(new ProductRole());
            SmartPtr<DO_Observer> observer(new DO_Observer(role.get(), [] { return false; }));
            hx::test::callFromIntruder([&] { observer->onObjChanged(); });
        } },
};

HX_THREAD_RULE_TESTS(DomainThreadRule, CalledFromAnotherThreadEndsTheProcessNamingEntryAndThreads, cDomainCases,
    hx::test::calledFromIntruder);

#endif

} // namespace
