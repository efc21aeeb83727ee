// sl::TransportProperties: the transport settings of one remote method (its priority level).
// Made by the method's record, shared by every call of that method across threads through
// SmartPtr. Every read and write of the fields after creation happens under the process-wide
// recursive lock g_lock, held for the single access.
#pragma once

#include "delegate/SmartPtr.h"
#include "presentation/Serial.h"
#include "threading/Lockable.h"

namespace sl {

class TransportProperties : public hx::smart_ptr::Obj {
public:
    explicit TransportProperties(PriorityLevel level = PRIORITY_LEVEL_0)
        : mPriorityLevel(level)
    {
    }

    PriorityLevel GetPriorityLevel() const
    {
        hx::threading::ScopedLock lock(g_lock);
        return mPriorityLevel;
    }
    void SetPriorityLevel(PriorityLevel level)
    {
        hx::threading::ScopedLock lock(g_lock);
        mPriorityLevel = level;
    }

    static hx::threading::Lockable g_lock;

    PriorityLevel mPriorityLevel;
    bool mFlag = false;
};

} // namespace sl
