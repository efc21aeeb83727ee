// Reads the service layer's records from peer and settings texts: the timing log, the proxy
// settings, a login session and a system account, each in the JSON and in the XML form. The first
// byte chooses the record (bits 1-2) and the form (bit 0); the rest is the text.
// Oracle: a record read without a fault writes and reads back to the same record.
#include "hx_test/MessageForms.h"
#include "network/ProxySettings.h"
#include "os_abstraction/SystemRecords.h"
#include "profiling/TimingLog.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

namespace {

// Reads with `read` (a record from a message); answers whether it read without a fault.
template <class Read> bool readsCleanly(bool xml, std::string const& text, Read const& read)
{
    auto message = hx::test::readerOf(xml, text);
    try {
        read(*message);
    } catch (std::exception const&) {
        return false;
    }
    return message->GetReadError() == hx::NoError;
}

// A record that reads cleanly is written and read back, and must come back the same.
template <class Record, class Read, class Write, class Same>
void roundTrip(bool xml, std::string const& text, Read const& read, Write const& write, Same const& same)
{
    Record record {};
    Record back {};
    if (!readsCleanly(xml, text, [&](sl::Message& m) { read(record, m); }))
        return;
    std::string const again = hx::test::writtenText(xml, [&](sl::Message& m) { write(record, m); });
    if (!readsCleanly(xml, again, [&](sl::Message& m) { read(back, m); }) || !same(record, back))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > 16384)
        return 0;
    bool const xml = data[0] & 1;
    int const record = (data[0] >> 1) & 3;
    std::string const text(reinterpret_cast<char const*>(data) + 1, size - 1);

    if (record == 0) {
        roundTrip<service::TimingLog>(
            xml, text, [](auto& r, sl::Message& m) { r.deserialize(m); },
            [](auto const& r, sl::Message& m) { r.serialize(m); },
            [](auto const& a, auto const& b) { return a.mEntries.size() == b.mEntries.size(); });
    } else if (record == 1) {
        roundTrip<service::ProxySettings>(
            xml, text, [](auto& r, sl::Message& m) { r.deserialize(m); },
            [](auto const& r, sl::Message& m) { r.serialize(m); },
            [](auto const& a, auto const& b) { return a.mAddr == b.mAddr && a.mAutodetect == b.mAutodetect; });
    } else if (record == 2) {
        roundTrip<service::WindowsSessionInfo>(
            xml, text, [](auto& r, sl::Message& m) { r = service::WindowsSessionInfo::deserialize(m); },
            [](auto const& r, sl::Message& m) { r.serialize(m); },
            [](auto const& a, auto const& b) { return a.mSessionId == b.mSessionId && a.mUserName == b.mUserName; });
    } else {
        roundTrip<service::SystemAccount>(
            xml, text, [](auto& r, sl::Message& m) { r = service::SystemAccount::deserialize(m); },
            [](auto const& r, sl::Message& m) { r.serialize(m); },
            [](auto const& a, auto const& b) { return a.mUserName == b.mUserName && a.mDomain == b.mDomain; });
    }
    return 0;
}
