#include "command_line/commandLineOptions.h"
#include "command_line/commandLineInterface.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(CommandLineOptions, AccessorsDeclareOnFirstUse)
{
    {
        hx::commandLineInterface cli("--x 5");
        EXPECT_FALSE(hx::hasOption(cli, "x")); // declared without a slot: the value is refused
        EXPECT_FALSE(hx::hasOptionString(cli, "x"));
        EXPECT_EQ(hx::getFirstOptionString(cli, "x", "fallback"), "fallback");
    }
    {
        hx::commandLineInterface cli("--x 5");
        EXPECT_TRUE(hx::hasOptionString(cli, "x"));
        EXPECT_EQ(hx::getFirstOptionString(cli, "x", "fallback"), "5");
        EXPECT_FALSE(hx::hasOptionString(cli, "absent"));
        std::stringstream help;
        cli.printHelp(help, "x");
        EXPECT_EQ(help.str(), "\n-x [<string> = \"\"\"\"]\n    x\n");
    }
}

TEST(CommandLineOptions, IntegerAccessor)
{
    struct Case {
        char const* line;
        int fallback;
        int64_t expected;
    } const cases[] = {
        { "--n", 9, -1 }, // given without a value: the slot's default, not the caller's
        { "--other 3", 9, 9 }, // not given
        { "--n 3 --n 4", 9, 4 }, // unique: the later one
        { "--n 0x10", 9, 16 }, { "--n abc", 9, 9 }, // refused
    };
    for (auto const& c : cases) {
        hx::commandLineInterface cli(c.line);
        EXPECT_EQ(hx::getOptionInt(cli, "n", c.fallback), c.expected) << c.line;
    }
    // Declared elsewhere with its own slots: that declaration counts.
    hx::commandLineInterface cli("--n 1 2");
    cli.addArgument("n", nullptr, 0, hx::cLArgInteger(), hx::cLArgInteger());
    EXPECT_EQ(hx::getOptionInt(cli, "n", 9), 1);
}

TEST(CommandLineOptions, TextAccessorsFirstAndLast)
{
    struct Case {
        char const* line;
        char const* first;
        char const* last;
    } const cases[] = {
        { "--s", "", "" },
        { R"(--s "a b")", "a b", "a b" },
        { "--s one --s two", "two", "two" }, // unique keeps the later one
        { "--t 1", "dflt", "dflt" },
    };
    for (auto const& c : cases) {
        hx::commandLineInterface first(c.line);
        EXPECT_EQ(hx::getFirstOptionString(first, "s", std::string("dflt")), c.first) << c.line;
        hx::commandLineInterface last(c.line);
        EXPECT_EQ(hx::getLastOptionString(last, "s", "dflt"), c.last) << c.line;
    }
    hx::commandLineInterface cli("--m one --m two");
    cli.addArgument("m", nullptr, hx::CL_MULTIPLE, hx::cLArgString());
    EXPECT_EQ(hx::getFirstOptionString(cli, "m", nullptr), "one");
    EXPECT_EQ(hx::getLastOptionString(cli, "m", nullptr), "two");
    EXPECT_EQ(hx::getLastOptionString(cli, "absent", nullptr), "");
    EXPECT_EQ(hx::getFirstOptionString(cli, "absent", static_cast<char const*>(nullptr)), "");
}

TEST(CommandLineOptions, IdentifierFromTheInstallFolder)
{
    struct Case {
        char const* path;
        char const* id;
    } const cases[] = {
        { "/opt/Rezevi-Zara.c.12345/tvx_client", "12345" },
        { "/opt/Name.C.77.app/tvx_client", "77" },
        { "/opt/Rezevi-Zara 15/tvx_client", "" },
        { "/opt/a.c.1.c.2/tvx_client", "2" }, // the last "c" decides
        { "/opt/a.c/tvx_client", "" }, // "c" as the last component names nothing
        { "/opt/c.c.9/tvx_client", "9" },
        { "/Top.c.5/tvx_client", "5" },
        { "/tvx_client", "" },
        { "tvx_client", "" },
        { "/opt/x.c..y/tvx_client", "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(hx::extractIDFromPath(c.path), c.id) << c.path;

    // The test binary lives in a build folder without an identifier.
    hx::commandLineInterface cli("");
    EXPECT_EQ(hx::extractIDFromPath(), "");
    EXPECT_EQ(hx::getIDFromBundleName(cli, "CompanyID", "none"), "none");
    EXPECT_TRUE(cli.hasArgument("CompanyID"));
}

// Runs in a fresh process, so the global instance starts unset.
bool globalAccessorChecks()
{
    bool ok = !hx::hasOption("x") && hx::getOptionInt("n", 4) == 4 && hx::getFirstOptionString("s", "d") == "d"
        && hx::getLastOptionString("s", std::string("e")) == "e" && !hx::hasOptionString("s");
    hx::commandLineInterface::globalInstance("--n 7 --s a --s b --x");
    ok = ok && hx::hasOption("x") && hx::getOptionInt("n", 4) == 7 && hx::hasOptionString("s")
        && hx::getFirstOptionString("s", "d") == "b" && hx::getLastOptionString("s", "d") == "b";
    return ok;
}

TEST(CommandLineOptions, GlobalFormsAnswerAbsentUntilSet)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(globalAccessorChecks() ? 0 : 1), testing::ExitedWithCode(0), "");
}

} // namespace
