#include "domainmodel/session/DO_Observer.h"

#include "domainmodel/DomainObject.h"

namespace application::dm {

DO_Observer::DO_Observer(DomainObject* object, std::function<bool()> const& predicate)
    : mPredicate(predicate)
    , mSelf(this)
{
    object->changeSignal().connect(this, &DO_Observer::onObjChanged);
    object->notifyChange();
}

DO_Observer::~DO_Observer()
{
    disconnect_all();
}

void DO_Observer::onObjChanged()
{
    checkThread("DO_Observer::onObjChanged");
    if (!mSelf || !mPredicate())
        return;
    // May delete this observer; nothing of it is touched afterwards.
    SmartPtr<DO_Observer> const last = std::move(mSelf);
}

} // namespace application::dm
