// Fuzz target of the client descriptions a support request keeps, values any holder of the
// request may write. The input's lines are the descriptions of up to eight clients; every other
// client is present. Oracle: nothing crashes, reading again gives the same customer, and without
// any presence key there is no customer.
#include "hx_test/FuzzWorker.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/user/User.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using application::dm::Inquiry;
using hx::test::fuzzRequire;

SmartPtr<Inquiry> holding(std::string const& text, bool present)
{
    Inquiry::Values values;
    size_t start = 0;
    for (int client = 0; client < 8 && start <= text.size(); ++client) {
        size_t const end = std::min(text.find('\n', start), text.size());
        std::string const uuid = std::string(1, 'c').append(std::to_string(client));
        values["ClientInInquiryDescription~" + uuid] = text.substr(start, end - start);
        if (present && client % 2 == 0)
            values["UserIdentity~" + uuid] = uuid;
        start = end + 1;
    }
    SmartPtr<Inquiry> inquiry(new Inquiry());
    inquiry->setIdentity("Inquiry~f");
    inquiry->combine(values, "1.0");
    return inquiry;
}

void customer(std::string const& text)
{
    SmartPtr<Inquiry> const inquiry = holding(text, true);
    std::string const first = inquiry->assignedClient();
    fuzzRequire(inquiry->assignedClient() == first);
    fuzzRequire(holding(text, false)->assignedClient().empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 16384)
        return 0;
    std::string const text(reinterpret_cast<char const*>(data), size);
    hx::test::runOn(hx::test::fuzzWorker("inquiry clients"), [&] { customer(text); });
    return 0;
}
