#include "threading/ProcessOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace hx::threading;
using Words = std::vector<std::string>;

namespace {

ProcessOptions makeOptions(
    std::string const& executable, std::string const& commandLine, std::string const& workingDir = std::string())
{
    return ProcessOptions(executable, commandLine, CreationFlagsDefault, CurrentSessionId, "WinSta0\\Default",
        workingDir, "", "", "", ElevationTypeDefault, 0, 0, 0);
}

TEST(ProcessOptions, QuotationMarks)
{
    struct Case {
        std::string text, removed, added;
    } const cases[] = {
        { "", "", "" },
        { "'a b'", "a b", "\"a b\"" },
        { "\"a b'", "a b", "\"a b\"" },
        { "'", "", "\"\"" },
        { "\"", "", "\"\"" },
        { "plain", "plain", "\"plain\"" },
        { "it's", "it's", "\"it's\"" },
    };
    for (Case const& c : cases) {
        EXPECT_EQ(removeQuotationMarks(c.text), c.removed) << c.text;
        EXPECT_EQ(addQuotationMarks(c.text), c.added) << c.text;
    }
    EXPECT_TRUE(isQuotation('\''));
    EXPECT_TRUE(isQuotation('"'));
    EXPECT_FALSE(isQuotation('`'));
    EXPECT_FALSE(isQuotation(' '));
}

TEST(ProcessOptions, ExecutableLeadsTheCommandLineAndIsNotPassedTwice)
{
    ProcessOptions options = makeOptions("/opt/tools/X", "");
    EXPECT_EQ(options.mExecutable, "/opt/tools/X");
    EXPECT_EQ(options.mCommandLine, "X ");
    EXPECT_EQ(options.processName(), "/opt/tools/X");
    EXPECT_EQ(options.arguments(), Words({ "/opt/tools/X" }));

    ProcessOptions withArguments = makeOptions("'/opt/my tools/X'", "-a 'b c' -d");
    EXPECT_EQ(withArguments.mExecutable, "/opt/my tools/X");
    EXPECT_EQ(withArguments.processName(), "/opt/my tools/X");
    EXPECT_EQ(withArguments.arguments(), Words({ "/opt/my tools/X", "-a", "b c", "-d" }));
}

TEST(ProcessOptions, BlanksInTheProgramsNameNeverMakeArguments)
{
    struct Case {
        std::string executable, commandLine, written, path;
        Words arguments;
    } const cases[] = {
        { "/opt/my dir/my tool", "-a 'b c'", "my tool -a 'b c'", "/opt/my dir/my tool", { "-a", "b c" } },
        { "\"/opt/my dir/my tool\"", "-a", "my tool\" -a", "/opt/my dir/my tool", { "-a" } },
        { "'/opt/my dir/my tool'", "", "my tool' ", "/opt/my dir/my tool", {} },
        { "/opt/a  b/two  blanks", "x", "two  blanks x", "/opt/a  b/two  blanks", { "x" } },
        { "my tool", "-x", "my tool -x", "my tool", { "-x" } },
        { "'my tool'", "-x y", "'my tool' -x y", "my tool", { "-x", "y" } },
        { "/opt/X", "X -a", "X X -a", "/opt/X", { "X", "-a" } },
    };
    for (Case const& c : cases) {
        ProcessOptions options = makeOptions(c.executable, c.commandLine);
        Words expected { c.path };
        expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
        // The written form is what stored options and peers read: the name as given, then the rest.
        EXPECT_EQ(options.mCommandLine, c.written) << c.executable;
        EXPECT_EQ(options.processName(), c.path) << c.executable;
        EXPECT_EQ(options.arguments(), expected) << c.executable;
        // A copy rebuilds its launch description from the fields alone.
        EXPECT_EQ(ProcessOptions(options).arguments(), expected) << c.executable;
    }
}

TEST(ProcessOptions, WithoutExecutableTheFirstWordIsRun)
{
    ProcessOptions options = makeOptions("", "tool -a");
    EXPECT_EQ(options.mCommandLine, "tool -a");
    EXPECT_EQ(options.processName(), "");
    EXPECT_EQ(options.arguments(), Words({ "tool", "-a" }));
}

TEST(ProcessOptions, WorkingFolderOnlyWhenGiven)
{
    EXPECT_EQ(makeOptions("/bin/x", "", "/srv/").workingDirectory(), "/srv/");
    EXPECT_EQ(makeOptions("/bin/x", "").workingDirectory(), "");
}

TEST(ProcessOptions, CommandLineTextIsSplitAtBlanksOutsideQuotes)
{
    struct Case {
        std::string text;
        Words words;
    } const cases[] = {
        { "", {} },
        { "   ", {} },
        { "a  b ", { "a", "b" } },
        { "a 'b c' \"d e\"", { "a", "b c", "d e" } },
        { "x\"y z\"w", { "xy zw" } },
        { "\"it's\" ''", { "it's", "" } },
    };
    for (Case const& c : cases) {
        LaunchDescription launch;
        launch.setCommandLine(c.text);
        EXPECT_EQ(launch.arguments(), c.words) << c.text;
    }
}

TEST(ProcessOptions, CopiesAndAssignmentsRebuildTheirOwnLaunchDescription)
{
    ProcessOptions source = makeOptions("/bin/prog", "-v 'two words'", "/tmp/");
    ProcessOptions copy(source);
    EXPECT_EQ(copy.arguments(), source.arguments());
    EXPECT_EQ(copy.processName(), source.processName());
    EXPECT_EQ(copy.workingDirectory(), "/tmp/");

    ProcessOptions assigned = makeOptions("", "other");
    assigned = source;
    assigned = source;
    EXPECT_EQ(assigned.arguments(), Words({ "/bin/prog", "-v", "two words" }));
    EXPECT_EQ(assigned.processName(), "/bin/prog");
    EXPECT_EQ(assigned.mCommandLine, "prog -v 'two words'");

    // A field changed afterwards reaches the launch description only through fillSuperOptions.
    assigned.mWorkingDir = "/var/";
    EXPECT_EQ(assigned.workingDirectory(), "/tmp/");
    assigned.fillSuperOptions();
    EXPECT_EQ(assigned.workingDirectory(), "/var/");
}

TEST(ProcessOptions, OptionsOfAnotherProcessAreNeutral)
{
    ProcessOptions options(1L);
    EXPECT_EQ(options.mConsoleSession, SessionId0);
    EXPECT_EQ(options.mElevationType, ElevationTypeDefault);
    EXPECT_EQ(options.mApplicationFlags, CreationFlagsDefault);
    EXPECT_TRUE(options.mExecutable.empty());
    EXPECT_TRUE(options.arguments().empty());
}

TEST(ProcessOptions, EqualsComparesOnlyCriteriaSetOnBothSides)
{
    std::string me, domain;
    ASSERT_EQ(getUserAndDomainFromSession(CurrentSessionId, me, domain), hx::NoError);
    // Strings, not one-letter literals, assigned: GCC 12 at -O3 takes the copy of such a literal into
    // a string for an overlap (-Wrestrict).
    using namespace std::string_literals;

    struct Case {
        char const* what;
        std::function<void(ProcessOptions&, ProcessOptions&)> set;
        hx::ErrorID expected;
    } const cases[] = {
        { "defaults: the current session on both sides", [](auto&, auto&) {}, hx::NoError },
        { "nothing comparable", [](auto& a, auto&) { a.mConsoleSession = InvalidSessionId; }, hx::hx_WrongParameter },
        { "users differ",
            [](auto& a, auto& b) {
                a.mUser = "alice";
                b.mUser = "bob";
            },
            hx::hx_DoesNotMatch },
        { "the logged-on user word stands for the login name",
            [&me](auto& a, auto& b) {
                a.mUser = cLOGON_USER;
                b.mUser = me;
                a.mConsoleSession = InvalidSessionId;
            },
            hx::NoError },
        { "domains differ",
            [](auto& a, auto& b) {
                a.mDomain = "one";
                b.mDomain = "two";
            },
            hx::hx_DoesNotMatch },
        { "passwords differ",
            [](auto& a, auto& b) {
                a.mPassword = "x"s;
                b.mPassword = "y"s;
            },
            hx::sl_WrongProxyCredentials },
        { "users decide before passwords",
            [](auto& a, auto& b) {
                a.mUser = "alice";
                b.mUser = "bob";
                a.mPassword = "x"s;
                b.mPassword = "y"s;
            },
            hx::hx_DoesNotMatch },
        { "sessions differ",
            [](auto& a, auto& b) {
                a.mConsoleSession = SessionId1;
                b.mConsoleSession = SessionId2;
            },
            hx::sl_WrongID },
        { "elevations differ",
            [](auto& a, auto& b) {
                a.mElevationType = VISTA_ELEVATION_TYPE(2);
                b.mElevationType = VISTA_ELEVATION_TYPE(3);
            },
            hx::hx_DoesNotMatch },
        { "the default elevation matches any",
            [](auto& a, auto& b) {
                b.mElevationType = VISTA_ELEVATION_TYPE(3);
                a.mConsoleSession = InvalidSessionId;
                a.mElevationType = ElevationTypeDefault;
            },
            hx::hx_WrongParameter },
        { "executables compared by file name",
            [](auto& a, auto& b) {
                a.mExecutable = "/a/tool";
                b.mExecutable = "/b/tool";
                a.mConsoleSession = InvalidSessionId;
            },
            hx::NoError },
        { "executables with other file names",
            [](auto& a, auto& b) {
                a.mExecutable = "/a/tool";
                b.mExecutable = "/a/Tool";
            },
            hx::hx_DoesNotMatch },
        { "a match value set here must be equal",
            [](auto& a, auto& b) {
                a.mMatchValue2 = 5;
                b.mMatchValue2 = 6;
            },
            hx::hx_DoesNotMatch },
        { "a match value set only there is no criterion",
            [](auto& a, auto& b) {
                b.mMatchValue1 = 6;
                a.mConsoleSession = InvalidSessionId;
            },
            hx::hx_WrongParameter },
    };
    for (Case const& c : cases) {
        ProcessOptions criteria = makeOptions("", "");
        ProcessOptions candidate = makeOptions("", "");
        c.set(criteria, candidate);
        EXPECT_EQ(criteria.equals(candidate), c.expected) << c.what;
    }
}

TEST(CommandLineConstructor, WordsStayWhole)
{
    CommandLineConstructor words("'a b'");
    words.mWords.push_back("-x");
    char** argv = words.commandLine();
    ASSERT_NE(argv, nullptr);
    EXPECT_STREQ(argv[0], "'a b'");
    EXPECT_STREQ(argv[1], "-x");
    EXPECT_EQ(argv[2], nullptr);

    std::ostringstream out;
    out << words;
    EXPECT_EQ(out.str(), "'a b' -x");

    // Handed over as a whole command line, each word is one argument: a blank inside a word never
    // makes a second one, and only an enclosing pair of marks is removed.
    words.mWords.push_back("two words");
    words.mWords.push_back("'unbalanced");
    LaunchDescription launch;
    launch.setCommandLine(words.commandLine());
    EXPECT_EQ(launch.arguments(), Words({ "a b", "-x", "two words", "'unbalanced" }));
}

TEST(CommandLineConstructor, EmptyHasOnlyTheTerminator)
{
    CommandLineConstructor words;
    EXPECT_EQ(words.commandLine()[0], nullptr);
    std::ostringstream out;
    words.dump(out);
    EXPECT_EQ(out.str(), "");
}

} // namespace
