// What the shared-property tests share: a home that applies changes at once, as the real one does,
// and notes every request that reaches it (the requests counted on the wire), answering the
// persistence requests with a chosen error and touching no file; a small value record to keep in a
// slot; and helpers over slot maps. Notes are kept under a mutex of their own and can be waited
// for, so the threading tests use the home too. Header only.
#pragma once

#include "Reflection.h"
#include "depreciated/messaging/SharedPropertyRMI.h"
#include "presentation/AddressLabel.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace shared_property_test {

using service::messaging::DataFormat;
using service::messaging::PersistenceOptions;
using service::messaging::SharedPropertyRMI;
using service::messaging::SlotContent;
using service::messaging::SlotEntry;
using service::messaging::SlotMap;

inline hx::mem::MemoryAtomList atoms(std::string const& text)
{
    return hx::mem::MemoryAtomList(text.data(), uint32_t(text.size()));
}

inline std::string textOf(hx::mem::MemoryAtomList const& list)
{
    std::string text(list.size(), '\0');
    list.copy(text.data());
    return text;
}

inline SlotEntry entry(DataFormat::DataFormatTypes format, std::string const& text, std::string const& binary = "")
{
    return SlotEntry(format, SlotContent(atoms(text), atoms(binary)));
}

// "name=format:text|binary;" per slot, in map order.
inline std::string describe(SlotMap const& slots)
{
    std::string text;
    for (auto const& [name, slot] : slots)
        text += name + "=" + std::to_string(int(slot.first)) + ":" + textOf(slot.second.first) + "|"
            + textOf(slot.second.second) + ";";
    return text;
}

inline std::string describeSlots(SharedPropertyRMI const& object)
{
    hx::threading::ScopedReadLock lock(&object);
    return describe(object.mSlots);
}

// One request that reached the home: its kind, id, the channel it came from and its arguments.
struct Request {
    std::string what;
    unsigned int id;
    int channel;
    std::string detail;
    friend void PrintTo(Request const& r, std::ostream* out)
    {
        *out << r.what << '(' << r.id << " from " << r.channel << ", " << r.detail << ')';
    }
};

class TestHome : public SharedPropertyRMI {
    SL_REMOTE_REFLECTION(TestHome, SharedPropertyRMI)

public:
    TestHome() = default;

    void setSlotBase(std::string const& name, DataFormat::DataFormatTypes format, SlotContent const& content) override
    {
        SetSlotsRequest(cNoTransaction, SlotMap { { name, SlotEntry(format, content) } });
    }
    void SetSlotsRequest(unsigned int id, SlotMap const& changes) override
    {
        note({ "set", id, sl::SerializationContext::PeekCurrentChannel(), describe(changes) });
        if (!mHoldSlots)
            SharedPropertyRMI::SetSlotsRequest(id, changes);
    }
    void saveRequest(unsigned int id, PersistenceOptions mode) override
    {
        note({ "save", id, sl::SerializationContext::PeekCurrentChannel(), std::to_string(int(mode)) });
        if (mStampOnSave)
            setSlot("saved", std::string("yes"));
        answer(id);
    }
    void loadRequest(unsigned int id, PersistenceOptions mode, bool merge) override
    {
        note({ "load", id, sl::SerializationContext::PeekCurrentChannel(),
            std::to_string(int(mode)) + (merge ? "+merge" : "") });
        answer(id);
    }
    void removeRequest(unsigned int id, PersistenceOptions mode) override
    {
        note({ "remove", id, sl::SerializationContext::PeekCurrentChannel(), std::to_string(int(mode)) });
        answer(id);
    }

    std::vector<Request> requests() const
    {
        std::lock_guard lock(mMutex);
        return mRequests;
    }
    std::vector<std::string> kinds() const
    {
        std::vector<std::string> seen;
        for (Request const& r : requests())
            seen.push_back(r.what);
        return seen;
    }
    // Waits until `count` requests have arrived; false after 60 s.
    bool waitForRequests(size_t count) const
    {
        std::unique_lock lock(mMutex);
        return mArrived.wait_for(lock, std::chrono::seconds(60), [&] { return mRequests.size() >= count; });
    }
    void forgetRequests()
    {
        std::lock_guard lock(mMutex);
        mRequests.clear();
    }

    hx::ErrorID mIoAnswer = hx::NoError;
    // True: slot requests are only noted; the test answers them.
    bool mHoldSlots = false;
    // True: a save also changes a slot of the home's own, while the request is being handled.
    bool mStampOnSave = false;

private:
    void note(Request request)
    {
        std::lock_guard lock(mMutex);
        mRequests.push_back(std::move(request));
        mArrived.notify_all();
    }
    void answer(unsigned int id) { remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::onIoResponse, id, mIoAnswer); }

    mutable std::mutex mMutex;
    mutable std::condition_variable mArrived;
    std::vector<Request> mRequests;
};

inline void TestHome::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
    // On the wire a home like any other: "SharedProperty".
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "SharedPropertyServer");
}

// The names of the remote methods an object executed, in order, as its invocation signal reports
// them, on whichever thread runs them.
class Heard : public hx::delegate::CallBack {
public:
    explicit Heard(sl::IExternizable& object) { object.mInvokedEvent.connect(this, &Heard::onInvoked); }
    ~Heard() override { disconnect_all(); }

    std::vector<std::string> methods() const
    {
        std::lock_guard lock(mMutex);
        return mMethods;
    }
    // Without the subscription protocol's own methods.
    std::vector<std::string> ours() const
    {
        std::vector<std::string> kept;
        for (std::string const& method : methods())
            if (method.find("ubscribe") == std::string::npos && method != "Copy")
                kept.push_back(method);
        return kept;
    }
    void forget()
    {
        std::lock_guard lock(mMutex);
        mMethods.clear();
    }

private:
    void onInvoked(sl::IExternizable*, std::string method)
    {
        std::lock_guard lock(mMutex);
        mMethods.push_back(method);
    }

    mutable std::mutex mMutex;
    std::vector<std::string> mMethods;
};

// A value to keep in a slot of format URP_XML.
class SlotValue : public sl::IProperty {
    SL_VALUE_REFLECTION(SlotValue, sl::IProperty)

public:
    int mNumber = 0;
    std::string mText;
};

inline void SlotValue::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::cDataBehaviour);
    SL_PROPERTY(type, SlotValue, mNumber);
    SL_PROPERTY(type, SlotValue, mText);
}

// `object` registered at `path` of `server`, held by the pointer returned.
template <class T> SmartPtr<T> placed(sl::RPC_Server* server, T* object, std::string const& path)
{
    SmartPtr<T> held(object);
    held->setUrpPath(path);
    EXPECT_TRUE(server->assignObject(held.get()));
    return held;
}

} // namespace shared_property_test
