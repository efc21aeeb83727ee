// service::messaging::SharedPropertyRMI, wire type "SharedProperty": a small store of named slots,
// each a format and a content of two parts (text, binary). The home (SharedPropertyServer) owns the
// map and applies every change; replicas (SharedPropertyClientProxy) follow it over a channel and
// send their changes up as requests. A replica with the proxy role relays between its home and its
// own subscribers, so home - proxy - client works like a single hop.
//
// Requests travel up under a fresh transaction id recorded with the requester's channel and id;
// the answer goes back there under the requester's id. A replica's own change shows in mSlots
// only when the home has answered it. The home answers the persistence requests itself.
//
// Lifetime: with mStayAliveAfterDisconnect false, the subscriber that switched it off owns the
// object; when that channel disconnects, a home or proxy ends every subscription and raises
// gSusbcribtionChanged.
//
// Any thread. The object's write lock guards mSlots, mRequests and the lifetime fields; remote
// methods run on the object's working thread (the delivering thread when it has none). Slot
// contents are shared buffers: storing, reading and relaying never copy the bytes.
#pragma once

#include "ErrorID.h"
#include "delegate/Signal.h"
#include "mem/MemoryAtomList.h"
#include "presentation/IPersistable.h"
#include "presentation/ObjectCfg.h"
#include "presentation/UrpXml.h"
#include "recording/sources/RecordingStreamSourceLCI.h"

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

namespace sl {
class ISerializable;
class RPC_Server;
} // namespace sl

namespace service::messaging {

struct DataFormat {
    enum DataFormatTypes : int32_t {
        // A change of this format removes the slot.
        EMPTY = 0,
        // Written by the replication XML writer: text part the XML, binary part its appendix.
        URP_XML = 1,
        USER_DEFINED = 2,
        // The text's bytes and one zero byte.
        STRING = 3,
        DTD_XML = 4,
    };
};

enum PersistenceOptions : int32_t { USER = 0, GLOBAL = 1, SHARED = 2 };

// Text part, binary part.
using SlotContent = std::pair<hx::mem::MemoryAtomList, hx::mem::MemoryAtomList>;
using SlotEntry = std::pair<DataFormat::DataFormatTypes, SlotContent>;
// Byte-wise ordered by name; entries travel in this order.
using SlotMap = std::map<std::string, SlotEntry>;

class SharedPropertyRMI : public recording::RecordingStreamSourceBase<sl::IPersistable> {
    SL_REMOTE_REFLECTION(SharedPropertyRMI, sl::IPersistable)

public:
    static constexpr unsigned int cDefaultSyncPeriodMs = 200;
    static constexpr bool cDefaultStayingAliveAfterDisconnect = true;
    // The id a home answers its own changes with; never handed out as a transaction id.
    static constexpr unsigned int cNoTransaction = 0xFFFFFFFF;

    // One request sent on towards the home, awaiting its answer.
    struct RequestInfo : public hx::smart_ptr::Obj {
        // The requester's channel is the one of the message handled on the calling thread (-2: local).
        explicit RequestInfo(unsigned int requesterTransactionId);
        RequestInfo(unsigned int requesterTransactionId, SlotMap const& slots);

        int32_t mChannel;
        unsigned int mTransactionId;
        // The requested changes of a slot request; empty for the persistence requests.
        SlotMap mSlots;
    };

    // The restorable record of an object: its configuration, its slots and its flag. apply makes
    // the object again; a home takes the slots, a replica fills in those its home lacks once it is
    // subscribed. Used by one thread at a time; the subscription-state slot runs on the thread
    // that raises it.
    class PersistedSharedProperty : public sl::ObjectCfg, public hx::delegate::CallBack {
        SL_VALUE_REFLECTION(PersistedSharedProperty, sl::ObjectCfg)

    public:
        PersistedSharedProperty();
        explicit PersistedSharedProperty(sl::IPersistable const& object);
        ~PersistedSharedProperty() override;

        void leach(sl::IPersistable const& object) override;
        sl::IPersistable* apply(sl::RPC_Server* server, hx::smart_ptr::HoldAlive& hold, hx::ErrorID& error) override;
        void onSharedPropertyConnected(sl::IExternizable* object);

        SlotMap mContent;
        bool mIsStayingAliveAfterDisconnect = cDefaultStayingAliveAfterDisconnect;

    private:
        // Slots of mContent the object lacks go to its home at once.
        void fillInMissingSlots(SharedPropertyRMI& object) const;
    };

    // Raised when an object ends its subscriptions because its lifetime owner disconnected, with
    // the object's server, the object, the owner's channel and the disconnect reason.
    static hx::delegate::signal4<sl::RPC_Server const*, SharedPropertyRMI*, int, hx::ErrorID> gSusbcribtionChanged;

    SharedPropertyRMI();
    SharedPropertyRMI(std::string const& name, bool stayAliveAfterDisconnect);
    ~SharedPropertyRMI() override;

    // ---- remote methods (registered in this order)
    // Up to the home; every side passes a change on and takes the value.
    virtual void configureLifeTimeRequest(bool stayAlive);
    void onConfigureLifeTimeEvent(bool stayAlive);
    // Replica: recorded and sent to the home. Home: applied, announced to all but the requester,
    // answered 0.
    virtual void SetSlotsRequest(unsigned int transactionId, SlotMap const& changes);
    void OnSetSlotsEvent(SlotMap const& changes);
    // Applies the recorded changes whatever the error; a proxy passes the answer to its requester.
    void OnSetSlotResponse(unsigned int transactionId, hx::ErrorID error);
    virtual void ClearRequest();
    void OnClearEvent();
    // Replica: recorded and sent to the home. The home overrides them with its file operations.
    virtual void saveRequest(unsigned int transactionId, PersistenceOptions mode);
    virtual void loadRequest(unsigned int transactionId, PersistenceOptions mode, bool merge);
    virtual void removeRequest(unsigned int transactionId, PersistenceOptions mode);
    virtual void onIoResponse(unsigned int transactionId, hx::ErrorID error);

    // ---- local reads
    bool hasSlot(std::string const& name) const;
    // EMPTY when there is no such slot.
    DataFormat::DataFormatTypes getSlotContentType(std::string const& name) const;
    // Adds the slot's parts to `text` and `binary` as shared buffers; EMPTY and untouched without it.
    DataFormat::DataFormatTypes getSlot(
        std::string const& name, hx::mem::MemoryAtomList& text, hx::mem::MemoryAtomList& binary) const;
    // The text part without trailing zero bytes, whatever the format; "" without the slot.
    std::string getSlotAsString(std::string const& name) const;
    // URP_XML only: `target` reads itself from the slot; whether that gave an object.
    virtual bool getSlot(std::string const& name, sl::ISerializable* target);
    // URP_XML only: a new object of the type the content names, read from it; the caller owns it.
    // Only types this server lets peers create (NameResolution::allowCreationBySubscription) are
    // made: a replica may have written the slot. Null otherwise, logged.
    sl::ISerializable* getSlotAsURP(std::string const& name) const;
    // The same with the caller's type, behaviour and flag.
    sl::ISerializable* getSlotAsURP(
        std::string const& name, std::string const& typeName, sl::BehaviourTraitsConstants behaviour, bool flag) const;

    // ---- local writes; how a change is made is the side's (setSlotBase)
    void setSlot(std::string const& name, sl::ISerializable const* value);
    void setSlot(std::string const& name, DataFormat::DataFormatTypes format, sl::ISerializable const* value);
    // A value record, written alone in the replication XML form (sl::asUrpXml); null writes an empty
    // message as the form above does.
    template <class T>
    requires(!std::is_convertible_v<T const*, sl::ISerializable const*>) void setSlot(
        std::string const& name, DataFormat::DataFormatTypes format, T const* value)
    {
        if (!value) {
            setSlot(name, format, static_cast<sl::ISerializable const*>(nullptr));
            return;
        }
        SmartPtr<sl::SerialScatterGather> package = sl::asUrpXml(*value);
        setSlotBase(name, format, SlotContent(package->mXmlPart, *package));
    }
    void setSlot(std::string const& name, std::string const& text);
    void removeSlot(std::string const& name);
    virtual void setSlotBase(std::string const& name, DataFormat::DataFormatTypes format, SlotContent const& content)
        = 0;
    // Applies changes to mSlots (EMPTY erases), sharing the buffers; sends nothing.
    void insertSlots(SlotMap const& changes);
    // Working as home: applies and announces to every subscriber; otherwise nothing.
    virtual void setSlotsLocal(SlotMap const& changes);
    // Empties mSlots, sends nothing; the number of slots there were.
    unsigned int clearSlots();
    void stayAliveAfterDisconnect(bool stayAlive);
    bool isStayingAliveAfterDisconnect() const;
    int32_t lifeTimeOwnerChannel() const;

    // The base's subscription, then a client whose flag is off tells its home so. Every other
    // overload ends here.
    using sl::IExternizable::subscribe;
    hx::ErrorID subscribe(int channel, sl::LifeCycleCfg const& settings) override;

    void onSubscriberDisconnected(int channel, hx::ErrorID reason) override;
    SmartPtr<sl::ObjectCfg> getConfiguration() const override;
    // sl_WrongState outside the interactive desktop or before the root server is known,
    // sl_ServerNotFound without a server; publishes nothing itself.
    hx::ErrorID publishWeakReference() override;

    // Reflected: the state a subscriber, and a recorder, receives with the object.
    SlotMap mSlots;

    bool mStayAliveAfterDisconnect = cDefaultStayingAliveAfterDisconnect;
    int32_t mLifeTimeOwnerChannel = -2;
    std::map<unsigned int, SmartPtr<RequestInfo>> mRequests;

protected:
    bool hasRole(sl::BehaviourTraitsConstants role) const { return (getWorkBehaviour() & role) != 0; }

private:
    // A value written by the replication XML writer: (text, appendix).
    static SlotContent serialized(sl::ISerializable const* value);
    // Reads an object from a URP_XML slot; `typeName` empty: the content's own type, checked
    // against the allow-list.
    sl::ISerializable* readObject(
        std::string const& name, std::string const& typeName, sl::BehaviourTraitsConstants behaviour, bool flag) const;
    // Sends the flag up and down unless it came from there; then takes it.
    void passLifeTime(bool stayAlive);
    void announceLifeTimeToHome();
    // The request recorded under `transactionId`, taken out; null when there is none.
    SmartPtr<RequestInfo> takeRequest(unsigned int transactionId);
};

} // namespace service::messaging
