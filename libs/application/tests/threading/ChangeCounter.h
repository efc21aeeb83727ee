// Counts the change notifications of an object it is connected to, on the thread that made it.
#pragma once

#include "delegate/CallBack.h"
#include "policies/CallPolicy.h"

namespace application::test {

struct ChangeCounter : hx::delegate::CallBack, hx::SingleThreadPolicy {
    ~ChangeCounter() override { disconnect_all(); }
    void onChange() { ++changes; }
    int changes = 0;
};

} // namespace application::test
