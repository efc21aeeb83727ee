// The start-up model: the command line it parses, the start configuration and the template it
// picks from the registry; the registry's headless rows; the deferred delivery of step results.
#include "startup/Controller/StartupModel.h"
#include "startup/Templates/AsRemoteHostConfigurator.h"
#include "startup/Templates/AsRunAs.h"
#include "startup/Templates/AsServiceRestarter.h"
#include "startup/Templates/StartupStrategies.h"
#include "startup/Templates/StartupTemplateBase.h"

#include "command_line/commandLineOptions.h"
#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace {

using application::controller::StartupModel;

TEST(StartupModel, EmptyCommandLineReadsTheIncludeFileAndBlanksAtTheEndsGo)
{
    struct Case {
        char const* given;
        std::string expected;
    } const cases[] = {
        { nullptr, " -I CommandLine.txt" },
        { "", " -I CommandLine.txt" },
        { "    ", " -I CommandLine.txt" },
        { "  --StartMode AsClient  ", "--StartMode AsClient" },
        { "--a  b", "--a  b" },
        { "\t--a\t", "\t--a\t" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(StartupModel::getDefaultCommandLine(c.given), c.expected) << (c.given ? c.given : "null");
    EXPECT_EQ(StartupModel::cDefaultCommandLine, " -I CommandLine.txt");
}

TEST(StartupModel, ArgumentsAreJoinedSoThatTheParserSplitsThemBack)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
    } const cases[] = {
        { {}, "" },
        { { "--StartMode", "AsClient" }, "--StartMode AsClient " },
        { { "--connectTo", "12 34 56 78" }, "--connectTo \"12 34 56 78\" " },
        { { "" }, "\"\" " },
        { { "a,b", "a;b", "f(x)", "tab\there", "line\nbreak" },
            "\"a,b\" \"a;b\" \"f(x)\" \"tab\there\" \"line\nbreak\" " },
        { { "=x", "+x", "|x", "a=b" }, "\"=x\" \"+x\" \"|x\" a=b " },
        { { "a//b", "//a", "a/*b", "https://host/x", "file:///tmp" },
            "\"a//b\" \"//a\" \"a/*b\" https://host/x file:///tmp " },
        { { "\"as quoted\"", "-x", "--y" }, "\"as quoted\" -x --y " },
    };
    for (Case const& c : cases)
        EXPECT_EQ(application::controller::joinArguments(c.arguments), c.expected) << c.expected;
}

TEST(StartupModel, ArgumentWithBlanksReachesTheParserWhole)
{
    std::vector<std::string> const values = { "12 34 56 78", "a -b", "x,y;z", "", "//no comment" };
    for (std::string const& value : values) {
        std::string const line = application::controller::joinArguments(
            { "--setAccessPassword", value, "--StartMode", "AsServiceRestarter" });
        SmartPtr<StartupModel> model(new StartupModel(line.c_str(), vorna::cNoStartMode));
        model->lazyInit();
        EXPECT_EQ(hx::getFirstOptionString(*model->mCommandLine, "setAccessPassword", "unset"), value) << line;
        EXPECT_EQ(model->mStartModeConfig->mStartMode, tavolux::AsServiceRestarter) << line;
        model->mStartupTemplate = nullptr;
    }
}

TEST(StartupModel, StartModeAndPrivilegeComeFromTheCommandLine)
{
    struct Case {
        char const* commandLine;
        tavolux::VornaStartMode given;
        tavolux::VornaStartMode mode;
        tavolux::PrivilegeOfProcess privilege;
        std::type_info const* kind;
    } const cases[] = {
        { "--StartMode AsServiceRestarter", vorna::cNoStartMode, tavolux::AsServiceRestarter,
            tavolux::STARTED_BY_USER_AS_INTERACTIVE, &typeid(application::controller::AsServiceRestarter) },
        { "--StartMode AsRemoteHostConfigurator --startPrivilege STARTED_AS_SERVICE", vorna::cNoStartMode,
            tavolux::AsRemoteHostConfigurator, tavolux::STARTED_AS_SERVICE,
            &typeid(application::controller::AsRemoteHostConfigurator) },
        { "--startPrivilege UNDEFINED_PRIVILEGE_MODE --StartMode AsRunAs", vorna::cNoStartMode, tavolux::AsRunAs,
            tavolux::STARTED_BY_USER_AS_INTERACTIVE, &typeid(application::controller::AsRunAs) },
        // A start mode given to the model replaces the command line's.
        { "--StartMode AsClient", tavolux::AsServiceRestarter, tavolux::AsServiceRestarter,
            tavolux::STARTED_BY_USER_AS_INTERACTIVE, &typeid(application::controller::AsServiceRestarter) },
    };
    for (Case const& c : cases) {
        SmartPtr<StartupModel> model(new StartupModel(c.commandLine, c.given));
        EXPECT_FALSE(model->mStartModeConfig) << c.commandLine;
        EXPECT_FALSE(model->mStartupTemplate) << c.commandLine;
        model->lazyInit();
        ASSERT_TRUE(model->mStartModeConfig) << c.commandLine;
        EXPECT_EQ(model->mStartModeConfig->mStartMode, c.mode) << c.commandLine;
        EXPECT_EQ(model->mStartModeConfig->mPrivilege, c.privilege) << c.commandLine;
        ASSERT_TRUE(model->mStartupTemplate) << c.commandLine;
        auto const& picked = *model->mStartupTemplate;
        EXPECT_EQ(typeid(picked), *c.kind) << c.commandLine;

        // A second call makes nothing new.
        auto* const config = model->mStartModeConfig.get();
        auto* const steps = model->mStartupTemplate.get();
        model->lazyInit();
        EXPECT_EQ(model->mStartModeConfig.get(), config) << c.commandLine;
        EXPECT_EQ(model->mStartupTemplate.get(), steps) << c.commandLine;
    }
}

TEST(StartupStrategies, HeadlessRowsServeTheirStartModes)
{
    struct Case {
        uint32_t mode;
        std::type_info const* kind;
    } const cases[] = {
        { 0x10000, &typeid(application::controller::AsRunAs) },
        { 0x2000, &typeid(application::controller::AsRemoteHostConfigurator) },
        { 0x400000, &typeid(application::controller::AsServiceRestarter) },
        // Bits of several rows: the earliest row.
        { 0x412000, &typeid(application::controller::AsRunAs) },
        { 0x402000, &typeid(application::controller::AsRemoteHostConfigurator) },
    };
    for (Case const& c : cases) {
        SmartPtr<application::controller::IStartupTemplate> const made
            = application::controller::createStartupTemplate(tavolux::VornaStartMode(c.mode));
        ASSERT_TRUE(made) << c.mode;
        auto const& picked = *made;
        EXPECT_EQ(typeid(picked), *c.kind) << c.mode;
        // A new template every time.
        EXPECT_NE(application::controller::createStartupTemplate(tavolux::VornaStartMode(c.mode)).get(), made.get());
    }
}

TEST(StartupTemplateBase, PostResultDeliversOnALaterTurnOfTheCallingThread)
{
    hx::test::Worker worker;
    std::vector<std::string> seen;
    hx::test::runOn(worker, [&] {
        application::controller::StartupTemplateBase::postResult(
            hx::ErrorID(7), [&](hx::ErrorID error) { seen.push_back("called " + std::to_string(int(error))); });
        seen.push_back("returned");
        application::controller::StartupTemplateBase::postResult(hx::ErrorID(8), {});
    });
    // The worker has run what it queued before the next task.
    hx::test::runOn(worker, [] {});
    EXPECT_EQ(seen, (std::vector<std::string> { "returned", "called 7" }));
}

TEST(StartupTemplateBase, StepsPassTheirErrorOnAndTheFirstKeepsTheModel)
{
    hx::test::Worker worker;
    std::vector<hx::ErrorID> seen;
    SmartPtr<StartupModel> model(new StartupModel("", vorna::cNoStartMode));
    SmartPtr<application::controller::StartupTemplateBase> steps;
    application::controller::OnResult const record = [&](hx::ErrorID error) { seen.push_back(error); };
    hx::test::runOn(worker, [&] {
        steps = new application::controller::StartupTemplateBase();
        steps->onAppPreInit(hx::ErrorID(1), model, record);
        steps->onAppInit(hx::ErrorID(2), record);
        steps->onAppRun(hx::ErrorID(3), record);
        steps->onAppExit(hx::ErrorID(4), record);
        EXPECT_TRUE(seen.empty());
    });
    hx::test::runOn(worker, [&] {
        EXPECT_EQ(steps->mModel.get(), model.get());
        EXPECT_FALSE(steps->shouldShowConsole(model));
        steps = nullptr;
    });
    EXPECT_EQ(seen, (std::vector<hx::ErrorID> { hx::ErrorID(1), hx::ErrorID(2), hx::ErrorID(3), hx::ErrorID(4) }));
}

} // namespace
