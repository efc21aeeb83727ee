// Reads the service layer's records from peer and settings texts: the timing log, the proxy
// settings, a login session and a system account, each in the JSON and in the XML form. The first
// byte chooses the record (bits 1-2) and the form (bit 0); the rest is the text.
// Oracle: a record read without a fault writes and reads back to the same record.
#include "network/ProxySettings.h"
#include "os_abstraction/SystemRecords.h"
#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"
#include "profiling/TimingLog.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

namespace {

// A fresh message holding `text` in the form chosen, ready for reading.
std::unique_ptr<sl::Message> reader(bool xml, std::string const& text)
{
    if (xml) {
        auto message = std::make_unique<sl::XmlMessage>();
        message->Initialize(text.c_str(), hx::mem::MemoryAtomList());
        return message;
    }
    auto message = std::make_unique<sl::JsonMessage>();
    message->reset(text);
    return message;
}

std::string written(bool xml, auto const& write)
{
    if (xml) {
        sl::XmlMessage message;
        write(message);
        std::string text;
        message.GetBinaryPackage()->mXmlPart.peek(text);
        return text;
    }
    sl::JsonMessage message;
    write(message);
    return message.asCompactString();
}

// Reads with `read` (a record from a message); answers whether it read without a fault.
template <class Read> bool readsCleanly(bool xml, std::string const& text, Read const& read)
{
    auto message = reader(xml, text);
    try {
        read(*message);
    } catch (std::exception const&) {
        return false;
    }
    return message->GetReadError() == hx::NoError;
}

void check(bool same)
{
    if (!same)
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
        service::TimingLog log, back;
        if (!readsCleanly(xml, text, [&](sl::Message& m) { log.deserialize(m); }))
            return 0;
        std::string const again = written(xml, [&](sl::Message& m) { log.serialize(m); });
        check(readsCleanly(xml, again, [&](sl::Message& m) { back.deserialize(m); }));
        check(back.mEntries.size() == log.mEntries.size());
    } else if (record == 1) {
        service::ProxySettings settings, back;
        if (!readsCleanly(xml, text, [&](sl::Message& m) { settings.deserialize(m); }))
            return 0;
        std::string const again = written(xml, [&](sl::Message& m) { settings.serialize(m); });
        check(readsCleanly(xml, again, [&](sl::Message& m) { back.deserialize(m); }));
        check(back.mAddr == settings.mAddr && back.mAutodetect == settings.mAutodetect);
    } else if (record == 2) {
        service::WindowsSessionInfo info, back;
        if (!readsCleanly(xml, text, [&](sl::Message& m) { info = service::WindowsSessionInfo::deserialize(m); }))
            return 0;
        std::string const again = written(xml, [&](sl::Message& m) { info.serialize(m); });
        check(readsCleanly(xml, again, [&](sl::Message& m) { back = service::WindowsSessionInfo::deserialize(m); }));
        check(back.mSessionId == info.mSessionId && back.mUserName == info.mUserName);
    } else {
        service::SystemAccount account, back;
        if (!readsCleanly(xml, text, [&](sl::Message& m) { account = service::SystemAccount::deserialize(m); }))
            return 0;
        std::string const again = written(xml, [&](sl::Message& m) { account.serialize(m); });
        check(readsCleanly(xml, again, [&](sl::Message& m) { back = service::SystemAccount::deserialize(m); }));
        check(back.mUserName == account.mUserName && back.mDomain == account.mDomain);
    }
    return 0;
}
