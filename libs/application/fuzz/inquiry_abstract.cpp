// Fuzz target of a support request's abstract as the person's settings keep it: a JSON text that
// anybody with the person's rights may have edited. Whatever it holds, nothing crashes, an
// abstract always comes back, and what it writes reads back to the same text.
#include "hx_test/FuzzWorker.h"

#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "presentation/JsonMessage.h"

#include <cstdint>
#include <string>

namespace {

using application::dm::InquiryAbstractValue;
using hx::test::fuzzRequire;

std::string written(InquiryAbstractValue const& abstract)
{
    sl::JsonMessage message;
    abstract.serialize(message);
    return message.asCompactString();
}

void readStored(std::string const& text)
{
    SmartPtr<InquiryAbstractValue> const read = InquiryAbstractValue::createFromJson(text);
    fuzzRequire(bool(read));
    std::string const once = written(*read);
    SmartPtr<InquiryAbstractValue> const again = InquiryAbstractValue::createFromJson(once);
    fuzzRequire(again && written(*again) == once);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 65536)
        return 0;
    std::string const text(reinterpret_cast<char const*>(data), size);
    hx::test::runOn(hx::test::fuzzWorker("inquiry abstract"), [&] { readStored(text); });
    return 0;
}
