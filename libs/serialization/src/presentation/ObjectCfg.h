// sl::LifeCycleCfg: the life-cycle settings handed to a class's creation function. Plain value.
// sl::ObjectCfg: the configuration record of a persistable object: what it takes to create the
// same object again on an RPC server (instance name, XML type name, work behaviour, automatic life
// cycle and its two values) and the object's persistence settings. A value object, written and
// read by value with its nine properties. leach fills it from an object; apply re-creates the
// object on a server and gives the persistence settings back to it. Derived records add their own
// data to both. No lock of its own: a record is used by one thread at a time, and leach reads the
// object's members without taking the object's lock.
#pragma once

#include "ErrorID.h"
#include "Naming.h"
#include "delegate/SmartPtr.h"
#include "presentation/IProperty.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sl {

class IPersistable;
class RPC_Server;

struct LifeCycleCfg {
    uint32_t mShutDownDelayAfterClientDisconnectMs = 0;
    uint32_t mReTryConnectDelay = 0;
};

class ObjectCfg : public IProperty {
    SL_VALUE_REFLECTION(ObjectCfg, IProperty)

public:
    ObjectCfg();
    ~ObjectCfg() override;

    // Overwrites every property from the object.
    virtual void leach(IPersistable const& object);
    // Creates the configured object on `server` (kept alive by `hold`) and hands it its persistence
    // settings. sl_UnknownObject without an instance name; otherwise the creation's error, and the
    // object also for sl_WrongBehaviour and sl_WrongType, as the server's creation gives it.
    virtual IPersistable* apply(RPC_Server* server, hx::smart_ptr::HoldAlive& hold, hx::ErrorID& error);

    std::string mUrpName;
    std::string mTypeName;
    bool mIsUsingAutoLifeCycle = false;
    BehaviourTraitsConstants mBehaviour = IS_UNINITIALIZED;
    bool mPersistence = false;
    std::string mAutoPublishLocationUrpName;
    std::vector<std::string> mAutoPublishLocationKey;
    LifeCycleCfg mLifeCycle;
};

} // namespace sl
