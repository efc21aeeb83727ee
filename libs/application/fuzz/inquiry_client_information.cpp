// Fuzz target of a support request's client information and of the key parts of server objects,
// values and keys any holder of the request may write. The input's first line is the stored
// client information, the rest a key. Oracle: nothing crashes; the information reads as absent
// exactly when it does not read by itself, and what reads is written back to the same fields; a
// key's parts are trimmed and not empty, and joined again they split into the same parts.
#include "hx_test/FuzzWorker.h"

#include "domainmodel/StoredForm.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using application::dm::Inquiry;
using application::dm::ServerDO;
using hx::test::fuzzRequire;

void clientInformation(std::string const& text)
{
    SmartPtr<Inquiry> inquiry(new Inquiry());
    inquiry->setIdentity("Inquiry~f");
    inquiry->combine({ { "cClientInformation", text } }, "1.0");
    SmartPtr<Inquiry::InquiryClientInformation> const information = inquiry->clientInformation();
    fuzzRequire(bool(information) == (!text.empty() && bool(Inquiry::InquiryClientInformation::fromStoredText(text))));
    fuzzRequire(inquiry->get("cClientInformation") == text);
    if (!information)
        return;
    fuzzRequire(inquiry->descriptionClientName() == information->name());
    SmartPtr<Inquiry::InquiryClientInformation> const again
        = Inquiry::InquiryClientInformation::fromStoredText(application::dm::storedText(*information));
    fuzzRequire(again && again->companyName() == information->companyName() && again->name() == information->name()
        && again->phone() == information->phone() && again->clientId() == information->clientId());
}

void keyParts(std::string const& key)
{
    ServerDO::Keys const parts = ServerDO::splitKey(key);
    fuzzRequire(parts.size() <= size_t(std::count(key.begin(), key.end(), '~')) + 1);
    std::string joined;
    for (std::string const& part : parts) {
        fuzzRequire(!part.empty());
        fuzzRequire(part.find_first_of(" \t\r\n") != 0 && part.find_last_of(" \t\r\n") != part.size() - 1);
        joined.append(joined.empty() ? "" : "~").append(ServerDO::createKey(part));
    }
    fuzzRequire(ServerDO::splitKey(joined) == parts);
    fuzzRequire(application::dm::Inquiries::isOfType(key, "Inquiry") == (!parts.empty() && parts[0] == "Inquiry"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 16384)
        return 0;
    std::string const text(reinterpret_cast<char const*>(data), size);
    size_t const end = std::min(text.find('\n'), text.size());
    hx::test::runOn(hx::test::fuzzWorker("inquiry client information"), [&] {
        clientInformation(text.substr(0, end));
        keyParts(end < text.size() ? text.substr(end + 1) : std::string());
    });
    return 0;
}
