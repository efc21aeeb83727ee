// Fuzz target of the owner a support request names under "cAssignedTo", a value any holder of the
// request may write. Whatever it holds, nothing crashes, the request counts as assigned exactly
// when an owner reads, and reading the same value again gives the same owner.
#include "hx_test/FuzzWorker.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"

#include <cstdint>
#include <string>

namespace {

using application::dm::Inquiry;
using application::dm::OwnerOfInquiryDescription;
using hx::test::fuzzRequire;

void assigned(std::string const& text)
{
    SmartPtr<Inquiry> inquiry(new Inquiry());
    inquiry->setIdentity("Inquiry~f");
    inquiry->combine({ { "cAssignedTo", text } }, "1.0");
    SmartPtr<OwnerOfInquiryDescription> const owner = inquiry->assignedSupporter();
    fuzzRequire(inquiry->isAssigned() == bool(owner));
    if (!owner)
        return;
    SmartPtr<OwnerOfInquiryDescription> const again = inquiry->assignedSupporter();
    fuzzRequire(again && again->userIdentity() == owner->userIdentity() && again->displayName() == owner->displayName()
        && again->isSupporter() == owner->isSupporter());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 16384)
        return 0;
    std::string const text(reinterpret_cast<char const*>(data), size);
    hx::test::runOn(hx::test::fuzzWorker("inquiry owner"), [&] { assigned(text); });
    return 0;
}
