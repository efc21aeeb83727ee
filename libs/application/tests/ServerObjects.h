// Server-object classes and a state reader for the tests of the server objects, their observer
// and repository.
#pragma once

#include "domainmodel/ServerDO.h"

#include <sstream>
#include <string>

namespace application::test {

// A server object that shows its pending sets and transaction numbers.
class Note : public dm::ServerDO {
public:
    static std::string type() { return "Note"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "2.1"; }

    // "t=<transaction> sent=<sent> changed=a,b erased= life= values=a:1 lifecycles=a:0"
    std::string state() const
    {
        std::ostringstream text;
        text << "t=" << mTransaction << " sent=" << mSentTransaction << " changed=" << join(mChangedKeys)
             << " erased=" << join(mErasedKeys) << " life=" << join(mLifecycleChangedKeys) << " values=";
        char const* comma = "";
        for (auto const& [key, value] : mValues) {
            text << comma << key << ":" << value;
            comma = ",";
        }
        text << " lifecycles=";
        comma = "";
        for (auto const& [key, property] : mLifecycles) {
            text << comma << key << ":" << property;
            comma = ",";
        }
        return text.str();
    }
    // As the observer does after a push.
    void markSent() { mSentTransaction = currentTransaction(); }

private:
    template <class Set> static std::string join(Set const& keys)
    {
        std::string text;
        for (std::string const& key : keys)
            text += (text.empty() ? "" : ",") + key;
        return text;
    }
};

// Another registered type, for entries that name a type their key does not.
class Memo : public dm::ServerDO {
public:
    static std::string type() { return "Memo"; }
    std::string getType() const override { return type(); }
};

// Reads the entry once per subscription: its observer unsubscribes after each delivery.
class Snapshot : public dm::NotSubscribingServerDO {
public:
    static std::string type() { return "Snapshot"; }
    std::string getType() const override { return type(); }
};

// A server object with set-up values: each `set` writes its key and notes its turn.
class Ticket : public dm::ServerDO {
public:
    static std::string type() { return "Ticket"; }
    std::string getType() const override { return type(); }
    void set(int number)
    {
        setKey("number", std::to_string(number));
        setUps += "number ";
    }
    void set(std::string const& title)
    {
        setKey("title", title);
        setUps += "title ";
    }
    std::string setUps;
};

} // namespace application::test
