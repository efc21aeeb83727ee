// application::dm::DO_Observer: waits for a condition on one domain object. After every change
// notification of the object it runs its predicate; the first time the predicate returns true it
// lets go of itself. It holds itself meanwhile, so its maker need not keep it. The predicate both
// tests the condition and does what is due once it holds.
//
// The object is not held: only the observer's connection to its change signal ties them. An object
// that never again turns the predicate true, or is destroyed first, leaves the observer waiting
// until the process ends.
//
// On the thread that owns the object, the domain model's thread (checked in debug builds); not locked.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"

#include <functional>

namespace application::dm {

class DomainObject;

class DO_Observer : public hx::smart_ptr::Obj, public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    // Connects to the object's change signal without a thread, so the predicate runs where the
    // signal is emitted, and notifies the object once: the first run comes after this returns.
    DO_Observer(DomainObject* object, std::function<bool()> const& predicate);
    ~DO_Observer() override;

    void onObjChanged();

private:
    std::function<bool()> mPredicate;
    SmartPtr<DO_Observer> mSelf;
};

} // namespace application::dm
