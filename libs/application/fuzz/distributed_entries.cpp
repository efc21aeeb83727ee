// Feeds entries of the key-value store, as a peer may write them, to the observer that keeps this
// process's copy of another process's distributed object. Input: the first byte picks the key; the
// rest is entries separated by byte 1, each a run of fields "name" byte 0 "value" byte 0; an entry
// "!" stands for the loss of the subscription (the next byte picks the error).
// Oracle: only an entry naming the key's type makes or changes the copy; a refused entry leaves the
// copy's text and bits as they were; the bits stay within 7; a copy's text reads back to itself.
#include "hx_test/FuzzWorker.h"

#include "domainmodel/DistributedDO.h"
#include "network/KeyValueService.h"
#include "presentation/Message.h"
#include "service/DomainObjectCreator.h"
#include "service/ObserveForeign.h"
#include "service/ServiceRepository.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using application::dm::DistributedDO_Base;
using Map = application::service::ObserveForeign::Map;

class Sample : public application::dm::DistributedDO {
public:
    static std::string type() { return "Sample"; }
    std::string getType() const override { return type(); }
    void serialize(sl::Message& message) const override
    {
        sl::Message::WriteComplexType record(message, "Sample");
        message.WriteString(mName);
        message.WriteSignedInt(mCount);
    }
    DistributedDO_Base* deserialize(sl::Message& message) override
    {
        sl::Message::ReadComplexType record(message);
        std::string name;
        int count = 0;
        message.ReadString(name);
        message.ReadSignedInt(count);
        mName = name;
        mCount = count;
        return this;
    }

private:
    std::string mName;
    int mCount = 0;
};

class Other : public Sample {
public:
    static std::string type() { return "Other"; }
    std::string getType() const override { return type(); }
};

char const* const cKeys[] = { "homeA/Sample~1", "homeA/Other~2", "homeA/Unknown~3", "homeA/Sample", "Sample~4" };
hx::ErrorID const cLosses[] = { hx::dl_KeyRemoved, hx::sl_ConnectionClosed, hx::dl_WrongLockCode };

std::vector<std::string> split(std::string const& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

void feed(std::string const& key, std::string const& entries)
{
    service::ServiceRepository services;
    services.registerType<service::KeyValueService>();
    application::service::DomainObjectCreator creator;
    creator.registerType<Sample>();
    creator.registerType<Other>();
    SmartPtr<application::service::ObserveForeign> const observer(new application::service::ObserveForeign(
        nullptr, &services, &creator, services.instance<service::KeyValueService>(), key));
    std::string const keyType = key.substr(key.find('/') + 1, key.find('~') - key.find('/') - 1);
    for (std::string const& entry : split(entries, '\x01')) {
        SmartPtr<DistributedDO_Base> const before = observer->copy();
        std::string const textBefore = before ? before->asJsonString() : std::string();
        uint32_t const bitsBefore = before ? before->syncState() : 0;
        if (entry.size() <= 2 && !entry.empty() && entry[0] == '!') {
            uint8_t const pick = entry.size() > 1 ? uint8_t(entry[1]) : 0;
            observer->onObjectNotFoundOrDisconnected(cLosses[pick % 3]);
            continue;
        }
        Map fields;
        std::vector<std::string> const parts = split(entry, '\0');
        for (size_t i = 0; i + 1 < parts.size(); i += 2)
            fields[parts[i]] = parts[i + 1];
        observer->onObjectFoundOrChanged(fields);
        SmartPtr<DistributedDO_Base> const copy = observer->copy();
        bool const ownType = application::service::ObserveForeign::get(fields, "$type") == keyType;
        hx::test::fuzzRequire(!copy || copy->getType() == keyType);
        hx::test::fuzzRequire(!copy || (copy->syncState() & ~uint32_t(DistributedDO_Base::cInSync)) == 0);
        hx::test::fuzzRequire(before.isNull() || copy == before);
        if (!ownType) {
            hx::test::fuzzRequire(copy == before);
            hx::test::fuzzRequire(!copy || (copy->asJsonString() == textBefore && copy->syncState() == bitsBefore));
        }
        if (copy) {
            std::string const text = copy->asJsonString();
            hx::test::fuzzRequire(copy->fromJsonString(text, "1.0") && copy->asJsonString() == text);
        }
    }
    observer->shutdown();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > 16384)
        return 0;
    std::string const key = cKeys[data[0] % 5];
    std::string const entries(reinterpret_cast<char const*>(data) + 1, size - 1);
    hx::test::runOn(hx::test::fuzzWorker("distributed entries"), [&] { feed(key, entries); });
    return 0;
}
