// A connector leaving the server makes its repository forget the channel on every object while
// other threads let go of their objects: an object whose last owner left during that pass dies on
// the pass's hold and takes itself out of the same table.
#include "../RpcTestSupport.h"

#include "Reflection.h"
#include "presentation/ObjectRepository.h"
#include "presentation/RPC_Server.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace forget_request_channel_test {

class Kept : public sl::IExternizable {
    SL_REMOTE_REFLECTION(Kept, sl::IExternizable)
};

void Kept::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
}

} // namespace forget_request_channel_test

namespace {

using forget_request_channel_test::Kept;

// 0 when both threads went through their rounds.
int raceForgettingAgainstLastOwners()
{
    // A deadlock ends the child on the alarm instead of hanging the run.
    alarm(180);
    sl::RPC_Server::Holder server("forgetting", false, false);
    std::shared_ptr<sl::ObjectRepository> const repository = server->getObjectRepository();
    std::atomic<bool> done { false };
    std::thread forgetting([&] {
        while (!done.load())
            repository->forgetRequestChannel(70);
    });
    // Rounds for a few seconds, however slow the machine.
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int round = 0; round < 20000 && std::chrono::steady_clock::now() < end; ++round)
        rpc_test::placed(server.get(), new Kept(), "kept" + std::to_string(round % 8));
    done = true;
    forgetting.join();
    hx::smart_ptr::HoldAlive hold;
    return repository->getIExternizableInstance(hold, "kept0") == nullptr ? 0 : 2;
}

TEST(ForgetRequestChannel, ObjectsDyingOnItsHoldsLeaveTheTableWhileItRuns)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(raceForgettingAgainstLastOwners()), ::testing::ExitedWithCode(0), "");
}

} // namespace
