// Distributed objects that the tests of this library publish, copy and call.
#pragma once

#include "domainmodel/DistributedDO.h"
#include "domainmodel/session/Session.h"
#include "presentation/Message.h"
#include "vorna/VersionInfo.h"

#include "ErrorID.h"

#include <string>
#include <vector>

namespace application::test {

// An error as the tests' answer lists write it.
inline std::string errorText(hx::ErrorID id)
{
    return "error " + std::to_string(int(id));
}

// A counter with a name; "add" adds to it and answers the new count, and refuses negative amounts.
class Meter : public dm::DistributedDO {
public:
    static std::string type() { return "Meter"; }
    std::string getType() const override { return type(); }
    void onCreationDone() override
    {
        dm::DistributedDO::onCreationDone();
        registerFunction("add", &Meter::add);
    }
    void serialize(sl::Message& message) const override
    {
        sl::Message::WriteComplexType record(message, "Meter");
        message.WriteString(name);
        message.WriteSignedInt(count);
    }
    dm::DistributedDO_Base* deserialize(sl::Message& message) override
    {
        sl::Message::ReadComplexType record(message);
        std::string readName;
        int readCount = 0;
        message.ReadString(readName);
        message.ReadSignedInt(readCount);
        name = readName;
        count = readCount;
        return this;
    }
    dm::DistributedDO_Base* deserialize(sl::Message& message, vorna::VersionInfo const& version) override
    {
        versionsRead.push_back(version.asString());
        return dm::DistributedDO::deserialize(message, version);
    }
    void onDisconnected(hx::ErrorID error) override { disconnects.push_back(std::to_string(int(error))); }

    void add(std::string const& caller, int amount, OnResult const& onResult, OnFailure const& onFailure)
    {
        callers.push_back(caller);
        if (amount < 0) {
            onFailure(hx::hx_WrongParameter);
            return;
        }
        count += amount;
        notifyChange();
        onResult(::service::middleware::encodeArgs(count));
    }

    std::string name;
    int count = 0;
    std::vector<std::string> callers;
    std::vector<std::string> versionsRead;
    std::vector<std::string> disconnects;
};

// Another distributed type, for entries that name a type other than their key's.
class Gauge : public Meter {
public:
    static std::string type() { return "Gauge"; }
    std::string getType() const override { return type(); }
};

// A published session, as far as its copy carries anything: its session-name identity.
class Visit : public dm::Session {
public:
    dm::DateTime creationTime() const override { return {}; }
    std::string sessionNameIdentity() const override { return sessionName; }
    int64_t durationSec() const override { return 0; }
    void close(std::string const&, OnResult const&, OnFailure const&) override { }
    void set(std::string const& name) { sessionName = name; }
    void serialize(sl::Message& message) const override
    {
        sl::Message::WriteComplexType record(message, "Session");
        message.WriteString(sessionName);
    }
    dm::DistributedDO_Base* deserialize(sl::Message& message) override
    {
        sl::Message::ReadComplexType record(message);
        message.ReadString(sessionName);
        return this;
    }

    std::string sessionName;
};

} // namespace application::test
