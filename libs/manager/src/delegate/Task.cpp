#include "delegate/Task.h"

#include "threading/CountableEvent.h"
#include "threading/Thread.h"

namespace hx::delegate {

Foo_w_ArgsBase::~Foo_w_ArgsBase() = default;

void Foo_w_ArgsBase::tryIncrementConfirmation()
{
    if (mConfirmation) {
        mConfirmation->incrementTicks();
    }
}

int32_t Foo_w_ArgsBase::tryDecrementConfirmation()
{
    return mConfirmation ? mConfirmation->DecrementTicks() : 0;
}

} // namespace hx::delegate
