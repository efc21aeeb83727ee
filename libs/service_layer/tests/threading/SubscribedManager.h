// A replica of the window manager at "urpWndMngr", subscribed over `channel` and waited for until
// it holds the whole state.
#pragma once

#include "hx_test/Eventually.h"

#include "presentation/RPC_Server.h"

#include <gtest/gtest.h>

namespace window_relay_test {

template <class Manager> SmartPtr<Manager> subscribedManager(sl::RPC_Server& server, int channel)
{
    constexpr uint32_t cSynchronized = sl::IExternizable::ROOT | sl::IExternizable::SYNCHRONIZED;
    SmartPtr<Manager> manager(new Manager());
    manager->configure("urpWndMngr", sl::IS_CLIENT, false, 0, 0);
    EXPECT_TRUE(server.assignObject(manager.get()));
    EXPECT_EQ(manager->subscribe(channel, sl::LifeCycleCfg()), hx::NoError);
    EXPECT_TRUE(hx::test::eventually([&] { return manager->mSubscribtionState.load() == cSynchronized; }))
        << manager->mSubscribtionState.load();
    return manager;
}

} // namespace window_relay_test
