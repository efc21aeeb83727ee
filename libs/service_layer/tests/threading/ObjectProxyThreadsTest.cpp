// Slaves of one master, each on a working thread of its own, read blocks at once while the home
// answers and one slave leaves: every read of a slave that stays gets exactly one answer, under
// its own id.
#include "../ProxyTestClasses.h"

#include "hx_test/Eventually.h"
#include "hx_test/Workers.h"

#include "presentation/RPC_Server.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using proxy_test::placed;
using proxy_test::TestStreamClient;
using proxy_test::TestStreamServer;

TEST(ProxyThreads, ReadsFromManyThreadsMeetAnswersAndALeavingSlave)
{
    constexpr int cSlaves = 3;
    constexpr int cReads = 60;
    hx::test::Worker homeWork("threads home");
    hx::test::Worker masterWork("threads master");
    std::vector<std::unique_ptr<hx::test::Worker>> slaveWork;
    for (int i = 0; i <= cSlaves; ++i)
        slaveWork.push_back(std::make_unique<hx::test::Worker>("threads slave " + std::to_string(i)));
    sl::RPC_Server::Holder homeServer("threads home", false, false);
    sl::RPC_Server::Holder callerServer("threads caller", false, false);
    SmartPtr<TestStreamServer> home = placed(homeServer.get(), new TestStreamServer("", &homeWork), "stream");
    sl::SourceSinkConnector::connect(*homeServer.get(), *callerServer.get());
    SmartPtr<TestStreamClient> master = placed(callerServer.get(), new TestStreamClient("f", &masterWork), "stream");
    hx::ErrorID result = hx::sl_GeneralException;
    hx::test::runOn(masterWork, [&] { result = master->subscribe(homeServer->connectorId(), sl::LifeCycleCfg()); });
    ASSERT_EQ(result, hx::NoError);
    ASSERT_TRUE(hx::test::eventually(
        [&] { return master->mSubscribtionState.load() & sl::IExternizable::SYNCHRONIZED; }, 10000));
    // The last slave leaves while the others read.
    std::vector<SmartPtr<TestStreamClient>> slaves;
    for (int i = 0; i <= cSlaves; ++i) {
        slaves.push_back(placed(callerServer.get(), new TestStreamClient("f", slaveWork[size_t(i)].get()),
            std::string(1, 's').append(std::to_string(i))));
        hx::test::runOn(*slaveWork[size_t(i)],
            [&] { result = slaves.back()->subscribe(homeServer->connectorId(), sl::LifeCycleCfg()); });
        ASSERT_EQ(result, hx::NoError);
        ASSERT_TRUE(slaves.back()->isSlave());
    }
    for (int i = 0; i <= cSlaves; ++i) {
        TestStreamClient* slave = slaves[size_t(i)].get();
        for (int read = 0; read < cReads; ++read)
            slaveWork[size_t(i)]->post(
                hx::test::task([slave, i, read] { slave->read(i * 1000 + read, unsigned(read % 5)); }));
    }
    slaveWork[cSlaves]->post(hx::test::task([&] { slaves[cSlaves]->unsubscribe(hx::sl_RemovedLastClient); }));
    for (int i = 0; i < cSlaves; ++i) {
        TestStreamClient* slave = slaves[size_t(i)].get();
        ASSERT_TRUE(hx::test::eventually([&] { return slave->notes("read").size() >= size_t(cReads); }, 30000)) << i;
    }
    hx::test::runOn(masterWork, [] {});
    for (int i = 0; i < cSlaves; ++i) {
        std::set<int> ids;
        for (auto const& note : slaves[size_t(i)]->notes("read"))
            EXPECT_TRUE(ids.insert(note.id).second) << "twice: " << note.id;
        EXPECT_EQ(ids.size(), size_t(cReads)) << i;
        EXPECT_EQ(*ids.begin(), i * 1000);
        EXPECT_EQ(*ids.rbegin(), i * 1000 + cReads - 1);
    }
    hx::test::runOn(*slaveWork[cSlaves], [] {});
    EXPECT_FALSE(slaves[cSlaves]->isSlave());
    EXPECT_EQ(master->hasSlaves(), unsigned(cSlaves));
    EXPECT_TRUE(master->notes("read").empty());
}
