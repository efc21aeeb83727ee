// Small domain-object classes the tests of this library make through the repositories: each records
// its hooks and configuration calls in the test's event list.
#pragma once

#include "domainmodel/DomainObject.h"

#include <string>
#include <vector>

namespace application::test {

using dm::DomainObjectBehaviour;

// The events of the running test, in order; null outside a test that records.
inline std::vector<std::string>* gEvents = nullptr;

inline void record(std::string const& event)
{
    if (gEvents)
        gEvents->push_back(event);
}

struct RecordingEvents {
    RecordingEvents() { gEvents = &events; }
    ~RecordingEvents() { gEvents = nullptr; }
    std::vector<std::string> events;
};

template <char const* Name, DomainObjectBehaviour Behaviour = DomainObjectBehaviour::LocalObject>
class Recorded : public dm::DomainObjectTraits<Behaviour> {
    using Traits = dm::DomainObjectTraits<Behaviour>;

public:
    static std::string type() { return Name; }
    std::string getType() const override { return Name; }
    void onCreationDone() override
    {
        record("created " + this->getIdentity());
        Traits::onCreationDone();
    }
    void onShutdownBegin() override
    {
        record("shutdown " + this->getIdentity());
        Traits::onShutdownBegin();
    }
};

inline constexpr char cTaskList[] = "TaskList";
inline constexpr char cConfiguration[] = "Configuration";
inline constexpr char cResource[] = "CurrentResource";
using TaskList = Recorded<cTaskList>;
using Configuration = Recorded<cConfiguration>;

// Counts its live objects, so a test sees when the last reference went.
class Resource : public Recorded<cResource, DomainObjectBehaviour::CurrentResource> {
public:
    Resource() { ++alive; }
    ~Resource() override { --alive; }
    static inline int alive = 0;
};

// Configured one value at a time, like the product role.
inline constexpr char cRole[] = "ProductRole";
class Role : public Recorded<cRole> {
public:
    void set(int role) { record("role " + std::to_string(role) + " as " + getIdentity()); }
    void set(std::string const& privilege) { record("privilege " + privilege); }
};

// Configured by one setter that takes every value.
inline constexpr char cPair[] = "Pair";
class Pair : public Recorded<cPair> {
public:
    void set(int first, std::string const& second)
    {
        record("pair " + std::to_string(first) + " " + second + " as " + getIdentity());
    }
};

// A type with a version of its own.
inline constexpr char cUser[] = "LoggedOnUser";
class User : public Recorded<cUser, DomainObjectBehaviour::DistributedObject> {
public:
    using Recorded::getVersion;
    std::string getVersion() const override { return "1.5"; }
};

} // namespace application::test
