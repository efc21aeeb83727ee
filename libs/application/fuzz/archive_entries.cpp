// Reads entries of the company's archive as any program of the company may write them. The first
// byte chooses the layer: 0 the stored value as it is, otherwise the rest are the snapshot's JSON
// bytes, deflated and put in base64 here so the inner reader is reached. Oracle: no fault; what
// reads names a request, carries no session password and writes and reads back the same; the
// archive's listings hold only readable entries.
#include "hx_test/FuzzWorker.h"

#include "domainmodel/inquiry/Inquiries.h"
#include "mem/MemoryAtomList.h"
#include "presentation/JsonMessage.h"

#include <cstdint>
#include <string>

namespace {

using application::dm::InquiriesArchive;
using application::dm::InquiryArchived;
using hx::test::fuzzRequire;

void readEntry(std::string const& value)
{
    SmartPtr<InquiryArchived> const read = InquiriesArchive::fromEntryText(value);
    if (read) {
        fuzzRequire(read->identity().type() == "Inquiry");
        fuzzRequire(read->content().persistantValues.count("cPswd") == 0);
        std::string const once = InquiriesArchive::entryText(*read);
        SmartPtr<InquiryArchived> const again = InquiriesArchive::fromEntryText(once);
        fuzzRequire(again && InquiriesArchive::entryText(*again) == once);
    }
    SmartPtr<InquiriesArchive> const archive(new InquiriesArchive());
    archive->setIdentity("InquiriesArchive~fuzz");
    archive->combine({ { "Inquiry{TILDE}fuzz", value } }, "1.0");
    fuzzRequire(archive->inquiryIdentities().size() == 1);
    fuzzRequire(archive->inquiryArchives().size() == archive->archivedInquiryIdentities().size());
    fuzzRequire(archive->inquiryArchives().size() <= 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    std::string value(reinterpret_cast<char const*>(data) + 1, size - 1);
    hx::test::runOn(hx::test::fuzzWorker("archive entries"), [&] {
        if (data[0] != 0) {
            sl::JsonMessage message;
            message.WriteBinary(hx::mem::MemoryAtomList(value.data(), static_cast<uint32_t>(value.size())));
            value = message.asCompactString();
        }
        readEntry(value);
    });
    return 0;
}
