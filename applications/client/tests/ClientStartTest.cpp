// What the program adds to the start chain: the client template's registry row, which also serves
// every start mode no other row serves, and the exit rule with its failure message.
#include "AppResult.h"
#include "AsClient.h"

#include "startup/Controller/StartupModel.h"
#include "startup/Templates/AsRemoteHostConfigurator.h"
#include "startup/Templates/AsRunAs.h"
#include "startup/Templates/AsServiceRestarter.h"
#include "startup/Templates/StartupStrategies.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

// Named one by one: a using-directive here would reach every later file of its unity batch.
using application::controller::AsClient;
using application::controller::AsRemoteHostConfigurator;
using application::controller::AsRunAs;
using application::controller::AsServiceRestarter;
using application::controller::createStartupTemplate;
using application::controller::gStartupStrategies;
using application::controller::IStartupTemplate;
using application::controller::StartupModel;

TEST(ClientRegistry, FirstMatchingRowElseTheClient)
{
    struct Case {
        uint32_t mode;
        std::type_info const* kind;
    } const cases[] = {
        { 0x10008, &typeid(AsClient) },
        { 0x8, &typeid(AsClient) },
        { 0x10000, &typeid(AsRunAs) },
        { 0x2000, &typeid(AsRemoteHostConfigurator) },
        { 0x400000, &typeid(AsServiceRestarter) },
        { 0x1, &typeid(AsClient) },
        { 0x800000, &typeid(AsClient) },
        { 0x100000, &typeid(AsClient) },
    };
    for (Case const& c : cases) {
        SmartPtr<IStartupTemplate> const made = createStartupTemplate(tavolux::VornaStartMode(c.mode));
        ASSERT_TRUE(made) << c.mode;
        auto const& picked = *made;
        EXPECT_EQ(typeid(picked), *c.kind) << std::hex << c.mode;
    }
    EXPECT_EQ(gStartupStrategies().front().implements(), tavolux::AsClient);
}

TEST(ClientRegistry, StartWithoutStartModeRunsTheClient)
{
    SmartPtr<StartupModel> model(new StartupModel("--displayName x", vorna::cNoStartMode));
    model->lazyInit();
    EXPECT_EQ(model->mStartModeConfig->mStartMode, tavolux::AsApplication);
    EXPECT_EQ(model->mStartModeConfig->mPrivilege, tavolux::STARTED_BY_USER_AS_INTERACTIVE);
    ASSERT_TRUE(model->mStartupTemplate);
    auto const& picked = *model->mStartupTemplate;
    EXPECT_EQ(typeid(picked), typeid(AsClient));
}

TEST(ProgramResult, ExpectedEndsAndTheFailureMessage)
{
    struct Case {
        hx::ErrorID result;
        bool unexpected;
        char const* message;
    } const cases[] = {
        { hx::NoError, false, "Unexpected error in client.exe (NoError)" },
        { hx::hx_UserCanceldAction, false, "Unexpected error in client.exe (hx_UserCanceldAction)" },
        { hx::hx_Quit, false, "Unexpected error in client.exe (hx_Quit)" },
        { hx::hx_AccountRestriction, false, "Unexpected error in client.exe (hx_AccountRestriction)" },
        { hx::hx_ApplicationAlreadyRunning, false, "Unexpected error in client.exe (hx_ApplicationAlreadyRunning)" },
        { hx::hx_CouldNotStartService, true, "Unexpected error in client.exe (hx_CouldNotStartService)" },
        { hx::hx_Quit_w_Restart, true, "Unexpected error in client.exe (hx_Quit_w_Restart)" },
        { hx::vorna_NotImplemented, true, "Unexpected error in client.exe (vorna_NotImplemented)" },
        { hx::ErrorID(100507), true, "Unexpected error in client.exe (unknown ErrorID id (100507))" },
    };
    for (Case const& c : cases) {
        bool unexpected = !c.unexpected;
        EXPECT_EQ(translateResultIntoMessage(c.result, &unexpected), c.message);
        EXPECT_EQ(unexpected, c.unexpected) << c.message;
        EXPECT_EQ(translateResultIntoMessage(c.result, nullptr), c.message);
    }
}

} // namespace
