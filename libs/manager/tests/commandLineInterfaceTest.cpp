/*
 * Follows a command line from raw text to typed option occurrences. Text or an argument vector
 * becomes tokens, tokens are grouped into commands of a name with values, and commands are checked
 * against the declared options; accepted ones are found through getArgumentList. Parsing is lazy:
 * new input or a new declaration only sets state bits, and the next query does the work. Include
 * files, from memory or disk, feed their tokens into the same path. Further tests cover help,
 * strict includes, process exits, the global instance and the logged messages.
 */
#include "command_line/commandLineInterface.h"
#include "ControlFlowComment.h"
#include "FullLog.h"
#include "LogContainer.h"
#include "LogEvent.h"
#include "hx_test/MemoryIncludeFiles.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

using hx::test::MemoryIncludeFiles;

namespace {

using Files = std::map<std::string, std::optional<std::string>>;

// The options the table's command lines are checked against.
void declare(hx::commandLineInterface& cli)
{
    // A slot built without a value must be given one on the command line, while a slot built with
    // a value may be left out.
    cli.addArgument("n", "an integer", 0, hx::cLArgInteger());
    // A unique option keeps its last accepted occurrence: "--u 1 --u 2 --u" ends as u(0), the
    // default.
    cli.addArgument("u", "a unique integer", hx::CL_UNIQUE, hx::cLArgInteger(0));
    // Bounds without a default: a value is required and has to lie between 0 and 2.
    cli.addArgument("f", "a bounded float", 0, hx::cLArgFloat(2.0f, 0.0f));
    cli.addArgument("s", "a text", 0, hx::cLArgString());
    // The empty string still counts as a default, so "--p" alone is accepted.
    cli.addArgument("p", "a path", 0, hx::cLArgPath(""));
    cli.addArgument("e", "a colour", 0, hx::cLArgEnum({ { "red", 1 }, { "green", 2 } }));
    // Only the second slot has a default: "--pair 1" gives pair(1,7), while "--pair" alone is
    // refused.
    cli.addArgument("pair", "two integers", 0, hx::cLArgInteger(), hx::cLArgInteger(7));
    // Without slots the option is a plain switch; a null help text is allowed.
    cli.addArgument("a", nullptr, 0);
    cli.addArgument("b", nullptr, 0);
    cli.addArgument("c", nullptr, 0, hx::cLArgString());
    cli.addArgument("url", nullptr, 0, hx::cLArgString());
}

// Each accepted occurrence as name(values), values as their slots render them.
std::string parsedOptions(hx::commandLineInterface& cli)
{
    std::string out;
    // Collected by name with their positions, then put in the order of acceptance.
    std::vector<std::pair<size_t, std::string>> found;
    // Covers the built-ins and everything declare adds; an option missing from this list would not
    // show up in the result.
    for (std::string name : { "I", "H", "V", "echo", "n", "u", "f", "s", "p", "e", "pair", "a", "b", "c", "url" }) {
        for (size_t i = 0;; ++i) {
            size_t position = 0;
            // Null marks the end of this option's occurrences. position receives the place among
            // all accepted occurrences, whatever their name.
            hx::CL_CLUSTER* occurrence = cli.getArgumentList(name, i, &position);
            if (!occurrence)
                break;
            std::string text = name + "(";
            for (size_t k = 0; k < occurrence->mArgs.size(); ++k)
                text += (k ? "," : "") + occurrence->mArgs[k]->toStr();
            found.emplace_back(position, text + ")");
        }
    }
    // Pairs compare by position first, which puts the options back into the order of acceptance.
    std::sort(found.begin(), found.end());
    for (auto const& [position, text] : found)
        out += (out.empty() ? "" : " ") + text;
    return out;
}

// init groups the tokens, include files among them, into commands. The text is what was grouped,
// before any check of values, so refused options appear in it too.
std::string commandsOf(hx::commandLineInterface& cli)
{
    hx::commandLineInterface::CommandList commands;
    commands.init(cli);
    return commands.getAsCmdLine();
}

// Each row gives two views of one line: the commands as grouped and the occurrences as accepted.
// An option that is in the first but not in the second was refused or is undeclared.
TEST(CommandLine, TableOfCommandLines)
{
    // "tool*", "dir/" and the entry without content yield no options: no expected row holds the
    // 99. long.txt has a line of 1105 characters. zero.txt is built with its length of 18 because
    // of the embedded zero, which hides the rest of its own line but not the next one: n(9) and
    // u(3), no n(10).
    Files const files {
        { "a.txt", "--n 1\n-I c.txt" },
        { "b.txt", "--n 2" },
        { "c.txt", "--n 3\n-I a.txt" }, // names a.txt again: read once
        { "multi.txt", "--s \"first\n  second\n\"\n--n 5" },
        { "open-quote.txt", "--n 6\n--s \"never closed" },
        { "open-comment.txt", "--n 6 /* never closed" },
        { "pretty.txt", "/* a block\n   comment */ --n(4); --s = x // rest of the line\n+ --u 9\r\n| --a\r--b" },
        { "long.txt", std::string(1100, ' ') + "--n 8" },
        { "zero.txt", std::string("--n 9\0--n 10\n--u 3", 18) },
        { "dir/", "" },
        { "tool*", "--n 99" },
        { "unreadable.txt", std::nullopt },
        { "quoted name.txt", "--u 5" },
        { "dash.txt", "--s --n --a" },
    };
    // For "-I a.txt -I b.txt --n 0" the command line comes first with n(0), then a.txt with n(1),
    // b.txt with n(2), and last c.txt, named inside a.txt, with n(3). c.txt names a.txt again;
    // that command is listed, but the file is not read a second time.
    struct Case {
        char const* line;
        char const* commands; // getAsCmdLine of the command list
        char const* parsed; // accepted occurrences in order
    } const cases[] = {
        // Quoting
        { R"(--s "a b")", R"( -s "a b")", R"(s("a b"))" },
        { R"(--s "say \"hi\"")", R"( -s "say \"hi\"")", R"(s("say \"hi\"))" }, // the text slot drops the last quote
        { R"(--s "open)", " -s \"open\n\"", "s(\"open\n\")" }, // an open quote runs to the end of the line
        { R"(--s "-5" --s "")", R"( -s "-5" -s "")", R"(s("-5") s(""))" },
        { R"(--s ab"cd")", " -s ab cd", "" }, // a quote inside a token starts a new token: two values
        // Comments and separators
        { "--n 1 // --n 2", " -n 1", "n(1)" },
        { "//--n 1", "", "" },
        { "--n /* 7 */ 3", " -n 3", "n(3)" },
        { "--n 1/* x */--a", " -n 1 -a", "n(1) a()" },
        { "--url http://host/x --url file:///tmp", " --url http://host/x --url file:///tmp",
            R"(url("http://host/x") url("file:///tmp"))" },
        { "--url http://host//x --a", " --url http://host", R"(url("http://host"))" },
        { "--n=5", " --n=5", "" },
        { "--n = 5 --u ==7", " -n 5 -u 7", "n(5) u(7)" },
        { "--n,5;--u(6)", " -n 5 -u 6", "n(5) u(6)" },
        { "+|= --n\t4", " -n 4", "n(4)" },
        { "--s a+b|c=d", " -s a+b|c=d", R"(s("a+b|c=d"))" },
        // Names and values
        { "-abc v --name w x", " -a -b -c v --name w x", R"(a() b() c("v"))" },
        { "front --a", " -- front -a", "a()" },
        { "-- x --a", " -- x -a", "a()" },
        { "--n -5", " -n -5", "" }, // "-5" is the option named 5: n lacks its value
        { "- --a", " -- - -a", "a()" },
        // A "--" argument is the value of an option still lacking one that has no default
        { "--s --x --a", R"( -s "--x" -a)", R"(s("--x") a())" },
        { "--s -- --a", R"( -s "--" -a)", R"(s("--") a())" },
        { "-abc --name", R"( -a -b -c "--name")", R"(a() b() c("--name"))" },
        { "--c --s --a", R"( -c "--s" -a)", R"(c("--s") a())" },
        { "--n --a", R"( -n "--a")", "" }, // taken as n's value, which is no integer
        { "--u --a", " -u -a", "u(0) a()" }, // u's value has a default
        { "--pair 1 --a", " --pair 1 -a", "pair(1,7) a()" },
        { "--s x --a", " -s x -a", R"(s("x") a())" },
        { "--unknown --a", " --unknown -a", "a()" },
        { "-I dash.txt", R"( -I dash.txt -s "--n" -a)", R"(I("dash.txt") s("--n") a())" },
        // Typed values
        { "--n 0x1F --n $ff --n o17 --n b'101 --n 12abc", " -n 0x1F -n $ff -n o17 -n b'101 -n 12abc",
            "n(31) n(255) n(15) n(5) n(12)" },
        { "--n abc --n 1", " -n abc -n 1", "n(1)" },
        { "--f 1.5 --f 3 --f 1e0 --f x", " -f 1.5 -f 3 -f 1e0 -f x", "f(1.500000) f(1.000000)" },
        { "--e green --e 7 --e blue", " -e green -e 7 -e blue", "e(green) e(7)" },
        { "--p dir --p dir/ --p", " -p dir -p dir/ -p", R"(p("dir/") p("dir/") p(""))" },
        { "--u 1 --u 2 --u", " -u 1 -u 2 -u", "u(0)" },
        { "--n 1 2 --n", " -n 1 2 -n", "" },
        { "--pair 1 --pair 1 2 --pair", " --pair 1 --pair 1 2 --pair", "pair(1,7) pair(1,2)" },
        { "--unknown 3 --a", " --unknown 3 -a", "a()" },
        // Include files: breadth first, each once, the command line first
        { "-I a.txt -I b.txt --n 0", " -I a.txt -I b.txt -n 0 -n 1 -I c.txt -n 2 -n 3 -I a.txt",
            R"(I("a.txt") I("b.txt") n(0) n(1) I("c.txt") n(2) n(3) I("a.txt"))" },
        { "-I a.txt -I a.txt", " -I a.txt -I a.txt -n 1 -I c.txt -n 3 -I a.txt",
            R"(I("a.txt") I("a.txt") n(1) I("c.txt") n(3) I("a.txt"))" },
        { "b.txt", " -- b.txt -n 2", "n(2)" },
        { R"("-I" "b.txt")", R"( -- "-I" b.txt)", "" }, // only the first value names a file
        { "-I missing.txt --n 1", " -I missing.txt -n 1", R"(I("missing.txt") n(1))" },
        { "-I dir/ -I tool* dir/", " -I dir/ -I tool* dir/", R"(I("dir/"))" },
        { "-I unreadable.txt -I b.txt", " -I unreadable.txt -I b.txt", R"(I("unreadable.txt") I("b.txt"))" },
        { "-I b.txt extra", " -I b.txt extra -n 2", "n(2)" }, // "I" refused, the file read all the same
        { R"(-I "quoted name.txt")", R"( -I "quoted name.txt" -u 5)", R"(I("quoted name.txt") u(5))" },
        { "-I multi.txt", " -I multi.txt -s \"first\n  second\n\" -n 5",
            "I(\"multi.txt\") s(\"first\n  second\n\") n(5)" },
        { "-I open-quote.txt -I open-comment.txt", " -I open-quote.txt -I open-comment.txt",
            R"(I("open-quote.txt") I("open-comment.txt"))" },
        { "-I pretty.txt", " -I pretty.txt -n 4 -s x -u 9 -a -b", R"(I("pretty.txt") n(4) s("x") u(9) a() b())" },
        { "-I long.txt", " -I long.txt -n 8", R"(I("long.txt") n(8))" },
        { "-I zero.txt", " -I zero.txt -n 9 -u 3", R"(I("zero.txt") n(9) u(3))" },
        { "--u 1 -I b.txt --u 2", " -u 1 -I b.txt -u 2 -n 2", R"(I("b.txt") u(2) n(2))" },
        // Built-ins are not executed in a lenient parse; "H" reports false but its occurrence stays
        { "-H -V --echo", " -H -V --echo", "H() V() echo()" },
        { "--I", " -I", "" },
    };
    auto const memory = std::make_shared<MemoryIncludeFiles>(files);
    for (auto const& c : cases) {
        // The constructor only stores the line, so files and options can still be set before the
        // first query parses it.
        hx::commandLineInterface cli(c.line);
        cli.setIncludeFiles(memory);
        declare(cli);
        // Grouping depends on the declarations, since an option that still needs a value swallows
        // a following "--" argument. That is why declare comes first.
        EXPECT_EQ(commandsOf(cli), c.commands) << c.line;
        EXPECT_EQ(parsedOptions(cli), c.parsed) << c.line;
    }
}

TEST(CommandLine, IncludeFilesFromTheFileSystem)
{
    namespace fs = std::filesystem;
    // Below /tmp whatever TMPDIR holds: include lines and this line split at blanks.
    hx::test::TempDir dir { "/tmp" };
    // a.txt has a Windows line end and names b.txt, so u(2) can only arrive through a nested
    // include.
    hx::test::writeFile(dir.path() / "a.txt", "--n 1\r\n-I " + dir.dir() + "b.txt");
    hx::test::writeFile(dir.path() / "b.txt", "--u 2");
    hx::test::writeFile(dir.path() / "tool", "--n 99");
    // The execute bit alone makes this file unfit as an include; its text would parse.
    fs::permissions(dir.path() / "tool", fs::perms::owner_exec, fs::perm_options::add);
    fs::create_directory(dir.path() / "folder");
    hx::test::writeFile(dir.path() / "locked.txt", "--n 98");
    fs::permissions(dir.path() / "locked.txt", fs::perms::none);
    // Root can open a file whatever its permissions, so the check on locked.txt is left out then.
    bool const rootReadsAnything = geteuid() == 0;

    // One good file and four that must be passed over: an executable, a folder, a missing file and
    // a locked one. None of them may stop the good file from being read.
    std::string const line = "-I " + dir.dir() + "a.txt -I " + dir.dir() + "tool -I " + dir.dir() + "folder -I "
        + dir.dir() + "missing.txt -I " + dir.dir() + "locked.txt";
    hx::commandLineInterface cli(line);
    declare(cli);
    std::string const parsed = parsedOptions(cli);
    // The temporary folder's name varies between runs, so fragments are searched for instead of
    // comparing the whole text.
    EXPECT_NE(parsed.find("n(1)"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("u(2)"), std::string::npos) << parsed;
    EXPECT_EQ(parsed.find("n(99)"), std::string::npos) << parsed; // executable: no include
    if (!rootReadsAnything) {
        EXPECT_EQ(parsed.find("n(98)"), std::string::npos) << parsed; // cannot be opened
    }

    // A bare value naming the file includes it as well.
    hx::commandLineInterface bare(dir.dir() + "b.txt");
    declare(bare);
    // No I(...) appears: the file was named by a bare value, not by the option.
    EXPECT_EQ(parsedOptions(bare), "u(2)");
    EXPECT_TRUE(bare.executeInclude(dir.dir() + "a.txt", true));
    // In strict mode a missing file is a failure; on the command line above it was only skipped.
    EXPECT_FALSE(bare.executeInclude(dir.dir() + "missing.txt", true));
}

// An argument vector cannot quote: a password or a path that starts with "--" reaches its option
// only because the option still needs a value. Declared later, the option takes it then; the
// include files are not read again for that.
TEST(CommandLine, DoubleDashArgumentsOfAnOptionThatNeedsAValue)
{
    auto const memory = std::make_shared<MemoryIncludeFiles>(Files { { "more.txt", "--pw --also" } });
    // "--secret --word" is one element and stays one token despite its blank.
    char const* argv[] = { "prog", "--pw", "--secret --word", "--a", "-I", "more.txt" };
    hx::commandLineInterface cli(6, argv);
    cli.setIncludeFiles(memory);
    cli.addArgument("a", nullptr, 0);
    // This query parses while pw is still unknown, so its intended value stands as a command of
    // its own.
    EXPECT_NE(cli.getArgumentList("a", 0), nullptr);
    EXPECT_EQ(commandsOf(cli), " --pw --secret --word -a -I more.txt --pw --also");
    // Two queries, one read: the file's tokens are kept.
    EXPECT_EQ(memory->reads("more.txt"), 1);

    // The new declaration causes the kept tokens to be grouped again, and "--secret --word" moves
    // from command to value.
    cli.addArgument("pw", nullptr, 0, hx::cLArgString());
    std::vector<std::string> values;
    for (size_t i = 0; hx::CL_CLUSTER* pw = cli.getArgumentList("pw", i); ++i)
        values.push_back(pw->mArgs.at(0)->toStr());
    // The outer quotes come from the string slot's toStr. The second value came from the include
    // file.
    EXPECT_EQ(values, (std::vector<std::string> { "\"--secret --word\"", "\"--also\"" }));
    EXPECT_NE(cli.getArgumentList("a", 0), nullptr);
    std::string const written = commandsOf(cli);
    // A value that starts with a dash is written in quotes; bare, it would read back as an option.
    EXPECT_EQ(written, R"( --pw "--secret --word" -a -I more.txt --pw "--also")");
    EXPECT_EQ(memory->reads("more.txt"), 1);

    // Written back, the values stay values for a parser that knows no option at all (and here no
    // include file either, so the written line is all there is).
    hx::commandLineInterface bare(written);
    bare.setIncludeFiles(std::make_shared<MemoryIncludeFiles>(Files {}));
    hx::commandLineInterface::CommandList reread;
    reread.init(bare);
    // The line is a fixed point: grouped by a parser with no matching declarations, it is written
    // out unchanged.
    EXPECT_EQ(reread.getAsCmdLine(), written);

    // The same vector still counts as new input, but the declarations survive init, so the text
    // comes out as before.
    cli.init(6, argv);
    EXPECT_EQ(commandsOf(cli), written);
    EXPECT_EQ(memory->reads("more.txt"), 2) << "new input reads the files again";
}

TEST(CommandLine, TokensOfArgumentVectorsAndTexts)
{
    char const* argv[] = { "/usr/bin/prog", "--s", "a b", "-x" };
    hx::commandLineInterface fromArgv(4, argv);
    // The first element of a vector is the program name and is dropped; "a b" is not split. Input
    // given as text has no program name, so its first word is kept below.
    EXPECT_EQ(fromArgv.getTokens(), (std::vector<std::string> { "--s", "a b", "-x" }));
    // A count of one means the program name alone, which leaves no tokens.
    hx::commandLineInterface none(1, argv);
    EXPECT_TRUE(none.getTokens().empty());
    hx::commandLineInterface fromVector(std::vector<std::string> { "prog", "--n", "1" });
    EXPECT_EQ(fromVector.getTokens(), (std::vector<std::string> { "--n", "1" }));
    hx::commandLineInterface fromText("first --n 1");
    EXPECT_EQ(fromText.getTokens(), (std::vector<std::string> { "first", "--n", "1" }));

    // An empty vector keeps the tokens but still marks the input as changed.
    fromText.parseArguments(false);
    // The parse just before cleared the state bits, so PS_NEW_INPUT can only come from this call.
    fromText.init(std::vector<std::string> {});
    EXPECT_EQ(fromText.getTokens().size(), 3u);
    EXPECT_EQ(fromText.getState(), hx::commandLineInterface::PS_NEW_INPUT);
    fromText.push_back("--a");
    EXPECT_EQ(fromText.getTokens().back(), "--a");
    fromText.clear();
    EXPECT_TRUE(fromText.getTokens().empty());
}

// parseLine takes one line and the mode the previous one ended in, and returns the mode for the
// next. Each test row is such a chain, appending to one list of tokens.
TEST(CommandLine, TokenizerCarriesQuotesAndCommentsAcrossLines)
{
    using Mode = hx::commandLineInterface::TRANS_MODE;
    // endMode is the mode expected after this line, which is also the one the next line starts in.
    struct Line {
        char const* text;
        Mode endMode;
    };
    struct Case {
        std::vector<Line> lines;
        std::vector<std::string> tokens;
    } const cases[] = {
        { { { "--s \"one", Mode::TM_IN_QUOTES }, { "two", Mode::TM_IN_QUOTES }, { "three\" --a", Mode::TM_OUTSIDE } },
            { "--s", "\"one\ntwo\nthree\"", "--a" } },
        { { { "a /* x", Mode::TM_IN_COMMENT }, { "still */ b", Mode::TM_OUTSIDE } }, { "a", "b" } },
        { { { "/*/ c */d", Mode::TM_OUTSIDE } }, { "d" } },
        { { { "\"\"", Mode::TM_OUTSIDE } }, { "\"\"" } },
        { { { "x\ry", Mode::TM_OUTSIDE } }, { "x\ry" } },
        { { { "x\ny", Mode::TM_OUTSIDE } }, { "x", "y" } },
        { { { "\"a\\\"b\" c", Mode::TM_OUTSIDE } }, { "\"a\\\"b\"", "c" } },
        { { { "", Mode::TM_OUTSIDE } }, {} },
    };
    for (auto const& c : cases) {
        std::vector<std::string> tokens;
        Mode mode = Mode::TM_OUTSIDE;
        for (auto const& line : c.lines) {
            // parseLine wants a writable buffer, so each literal is copied first.
            std::string writable = line.text;
            mode = hx::commandLineInterface::parseLine(tokens, writable.data(), mode);
            EXPECT_EQ(mode, line.endMode) << line.text;
        }
        EXPECT_EQ(tokens, c.tokens) << c.lines.front().text;
    }
    // A line that starts inside quotes with no token yet still keeps its text.
    std::vector<std::string> tokens;
    // There is no earlier token to extend, so the text up to the closing quote becomes a token of
    // its own.
    std::string line = "tail\" x";
    EXPECT_EQ(hx::commandLineInterface::parseLine(tokens, line.data(), Mode::TM_IN_QUOTES), Mode::TM_OUTSIDE);
    EXPECT_EQ(tokens, (std::vector<std::string> { "tail\"", "x" }));
}

// Writing and parsing again must give an equal command list, even for values made of characters
// the tokenizer treats specially.
TEST(CommandLine, CommandsAreWrittenBackSoTheyReadBackTheSame)
{
    using Values = std::vector<std::string>;
    hx::commandLineInterface::CommandList list;
    list.add("StartMode", { "AsClient" });
    list.add("x", {});
    list.add("p", { "a b" });
    // One-letter names get a single dash and longer ones two; only the value with a blank is
    // quoted.
    EXPECT_EQ(list.getAsCmdLine(), R"( --StartMode AsClient -x -p "a b")");

    hx::commandLineInterface::CommandList tricky;
    // Written bare, these would be lost or misread: as an option, as nothing, as separators, as
    // the start of a comment, or with their blanks gone.
    tricky.add("values", { "-5", "", "a,b", "x;y", "(z)", "tab\there", "=v", "+w", "|u", "//c", "/*d", " pad " });
    tricky.add("url", { "http://h/p?q=1&r=2", "file:///x" });
    // The empty name stands for values that belong to no option; they are written after a lone
    // "--".
    tricky.add("", { "bare" });
    tricky.add("flag", {});
    std::string const text = tricky.getAsCmdLine();
    hx::commandLineInterface reread(text);
    hx::commandLineInterface::CommandList back;
    back.init(reread);
    EXPECT_EQ(back, tricky) << text;
    // Plain values stay bare.
    EXPECT_NE(text.find(" http://h/p?q=1&r=2 "), std::string::npos);

    EXPECT_TRUE(back.has("url"));
    back.erase("url");
    EXPECT_FALSE(back.has("url"));
    // Four commands were added, and erasing url leaves three.
    EXPECT_EQ(back.size(), 3u);
    back.add("n", Values { "1" });
    EXPECT_EQ(back.back(), (hx::commandLineInterface::Command { "n", Values { "1" } }));
}

TEST(CommandLine, LazyParsingFollowsDeclarationsAndInput)
{
    // x is present in the text but undeclared, so the first query finds nothing; declaring it
    // later is enough for the next one.
    hx::commandLineInterface cli("--x 5 --later 1 --later 2");
    EXPECT_EQ(cli.getArgumentList("x", 0), nullptr); // nobody declared it
    EXPECT_TRUE(cli.addArgument("x", nullptr, 0, hx::cLArgInteger()));
    ASSERT_NE(cli.getArgumentList("x", 0), nullptr);
    EXPECT_EQ(cli.getArgumentList("x", 0)->mArgs[0]->intValue(), 5);

    // The name is taken, so the call returns false and the integer slot stays, as the type check
    // below confirms.
    EXPECT_FALSE(cli.addArgument("x", "again", 0, hx::cLArgString()));
    // The default argument marks an absent slot wherever it stands; an equal slot does not.
    cli.addArgument("gaps", nullptr, 0, hx::commandLineInterface::gDefaultArg, hx::cLArgString("a"),
        hx::commandLineInterface::gDefaultArg, hx::cLArgInteger());
    // Four slots were passed and two remain. The doubled quotes in the expected text are the
    // string slot's own inside those of the help line.
    std::stringstream help;
    cli.printHelp(help, "gaps");
    EXPECT_EQ(help.str(), "\n--gaps [<string> = \"\"a\"\"]<int>\n    \n");
    EXPECT_EQ(cli.getArgumentList("x", 0)->mArgs[0]->getType(), 1); // the first declaration stays

    cli.addArgument("later", nullptr, 0, hx::cLArgInteger());
    // Starts at a value that cannot be the answer, to show that the query writes it.
    size_t position = 99;
    hx::CL_CLUSTER* second = cli.getArgumentList("later", 1, &position);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->mArgs[0]->intValue(), 2);
    // Counted over all options: --x is 0, the first --later 1 and the second 2.
    EXPECT_EQ(position, 2u);
    EXPECT_EQ(cli.getArgumentList("later", 2), nullptr);
    EXPECT_EQ(second->mDepth, 0);

    // New text replaces the old input but not the declarations: x is still known, while later no
    // longer occurs.
    cli.init("--x 6");
    EXPECT_EQ(cli.getArgumentList("x", 0)->mArgs[0]->intValue(), 6);
    EXPECT_EQ(cli.getArgumentList("later", 0), nullptr);

    // Defaults appended on request, dropped by the next parse.
    cli.addArgument("d", nullptr, 0, hx::cLArgInteger(42));
    // Runs the parse that the new declaration made due. Otherwise the query after
    // pushBackDefaultArgumentList would run it and drop the appended defaults.
    cli.getArgumentList("x", 0);
    hx::CL_CLUSTER* defaults = cli.pushBackDefaultArgumentList("d");
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->mArgs[0]->intValue(), 42);
    EXPECT_NE(cli.getArgumentList("d", 0), nullptr);
    EXPECT_EQ(cli.pushBackDefaultArgumentList("nothing"), nullptr);
    // Marking the declarations as changed forces a new parse, and d was never in the input.
    cli.SetState(hx::commandLineInterface::PS_NEW_DECLARATIONS);
    EXPECT_EQ(cli.getArgumentList("d", 0), nullptr);
}

TEST(CommandLine, StateBitsAndBuiltInDeclarations)
{
    using P = hx::commandLineInterface;
    P cli("--a");
    // A new parser has both kinds of work pending: its text is unread and its options are
    // unchecked.
    EXPECT_EQ(cli.getState(), P::PS_NEW_INPUT | P::PS_NEW_DECLARATIONS);
    for (char const* builtIn : { "I", "H", "V", "echo" })
        EXPECT_TRUE(cli.hasArgument(builtIn)) << builtIn;
    EXPECT_FALSE(cli.hasArgument("i"));
    cli.parseArguments(false);
    EXPECT_EQ(cli.getState(), P::PS_PARSED);
    cli.addArgument("I", nullptr, 0);
    EXPECT_EQ(cli.getState(), P::PS_NEW_DECLARATIONS);
    // Without PS_PARSED the given bit joins those already pending.
    cli.SetState(P::PS_NEW_INPUT);
    EXPECT_EQ(cli.getState(), P::PS_NEW_INPUT | P::PS_NEW_DECLARATIONS);
    // With PS_PARSED in the argument the state becomes exactly what was passed, so the pending
    // declarations bit is gone.
    cli.SetState(P::PS_PARSED | P::PS_NEW_INPUT);
    EXPECT_EQ(cli.getState(), P::PS_PARSED | P::PS_NEW_INPUT);

    // A parser made with a parent is one level deeper and shares its declarations.
    cli.addArgument("mine", nullptr, 0);
    // The empty first element takes the place of the program name, which a vector drops.
    P child(std::vector<std::string> { "", "--mine" }, &cli);
    EXPECT_EQ(child.getIncludeDepth(), 1);
    // Only the input is pending, as the declarations come from the parent.
    EXPECT_EQ(child.getState(), P::PS_NEW_INPUT);
    EXPECT_TRUE(child.hasArgument("mine"));
    ASSERT_NE(child.getArgumentList("mine", 0), nullptr);
    EXPECT_EQ(child.getArgumentList("mine", 0)->mDepth, 1);
}

// Only differences are checked: with the last value at p, the second is at p + 1 and the first at
// p + 2.
TEST(CommandLine, PositionsCountDownFromTheLastValue)
{
    hx::commandLineInterface cli("--three 1 2 3");
    cli.addArgument("three", nullptr, 0, hx::cLArgInteger(), hx::cLArgInteger(), hx::cLArgInteger());
    hx::CL_CLUSTER* occurrence = cli.getArgumentList("three", 0);
    ASSERT_NE(occurrence, nullptr);
    int32_t const last = occurrence->mArgs[2]->getPosition();
    EXPECT_EQ(occurrence->mArgs[1]->getPosition(), last + 1);
    EXPECT_EQ(occurrence->mArgs[0]->getPosition(), last + 2);
}

// The copies are made after a parse and then forced to check again, so the command list itself
// must have been copied as well as the results.
TEST(CommandLine, CopiesKeepWhatWasParsed)
{
    hx::commandLineInterface source("--n 4");
    source.addArgument("n", nullptr, 0, hx::cLArgInteger());
    ASSERT_NE(source.getArgumentList("n", 0), nullptr);
    hx::commandLineInterface copy(source);
    copy.addArgument("other", nullptr, 0); // a new declaration re-checks the command list
    ASSERT_NE(copy.getArgumentList("n", 0), nullptr);
    EXPECT_EQ(copy.getArgumentList("n", 0)->mArgs[0]->intValue(), 4);
    hx::commandLineInterface assigned("--n 9");
    // n was not declared in assigned, so finding it below shows that the declarations came over
    // with the input.
    assigned = source;
    assigned.addArgument("other", nullptr, 0);
    ASSERT_NE(assigned.getArgumentList("n", 0), nullptr);
    EXPECT_EQ(assigned.getArgumentList("n", 0)->mArgs[0]->intValue(), 4);
    // Copies never share slots.
    copy.getArgumentList("n", 0)->mArgs[0]->parseArgument("8", 0);
    // The slot in copy now holds 8, and the source must still give 4.
    EXPECT_EQ(source.getArgumentList("n", 0)->mArgs[0]->intValue(), 4);
}

TEST(CommandLine, HelpOfOneOptionAndOfAll)
{
    hx::commandLineInterface cli("");
    // The first integer is required, the second has the default -1. Both lines of the description
    // have to come out indented.
    cli.addArgument("delayedStart", "line one\nline two", hx::CL_MULTIPLE, hx::cLArgInteger(), hx::cLArgInteger(-1));
    cli.addArgument("name", "who", hx::CL_REMOTE_EXECUTABLE, hx::cLArgString("me"));
    cli.addArgument("z", nullptr, hx::CL_HELP_LAST);
    std::stringstream one;
    cli.printHelp(one, "delayedStart");
    // A required slot is shown as <int>, one with a default in square brackets with its value.
    EXPECT_EQ(one.str(), "\n--delayedStart <int>[<int> = \"-1\"]\n    line one\n    line two\n");
    std::stringstream text;
    cli.printHelp(text, "name");
    EXPECT_EQ(text.str(), "\n--name [<string> = \"\"me\"\"]\n    Note: This command is remote executable.\n    who\n");
    std::stringstream none;
    cli.printHelp(none, "missing");
    // An unknown name gives only the line break, without a message.
    EXPECT_EQ(none.str(), "\n");

    std::stringstream builtIn;
    cli.printHelp(builtIn, "I");
    EXPECT_EQ(builtIn.str(),
        "\n-I <file>\n"
        "    Specify a file containing more options/files.                       \n"
        "    In contrast to the standard command line, allows this file also                       \n"
        "    comments in a C known manner, additional characters for a better \t\t\t\t\t  \n"
        "    reading of the file and again include commands (I), until a \t\t\t\t\t  \n"
        "    nested deep of 32.\t\t\t\t\t  \n"
        "    Additional allowed characters, without any meaning then better reading are:\t\t\t\t\t  \n"
        "     = ; | + , thus, you have various possibilities to describe \t\t\t\t\t  \n"
        "    the same command in any input file\n");

    // Built-ins first, then ordinary options, then the last group; latest declaration first.
    std::stringstream all;
    // Writes the help for all options into the stream and returns, so the text can be examined.
    cli.executeHelp(all);
    std::string const help = all.str();
    std::vector<size_t> order;
    // The leading newline and trailing blank match headings only, not the same name within a
    // description. name was declared after delayedStart and so comes before it.
    for (char const* head : { "\n--echo ", "\n-V ", "\n-H ", "\n-I ", "\n--name ", "\n--delayedStart ", "\n-z " })
        order.push_back(help.find(head));
    for (size_t i = 0; i < order.size(); ++i) {
        // Checked first because a missing heading gives npos, the largest value, which could pass
        // as a late position.
        ASSERT_NE(order[i], std::string::npos) << i;
        if (i) {
            EXPECT_LT(order[i - 1], order[i]) << i;
        }
    }
    EXPECT_NE(help.find("    This shows the parsed arguments in the order of their.                     \n"
                        "    occuration. The content of included files appears indented.\n"),
        std::string::npos);
    EXPECT_NE(help.find("\n-H \n    display this text then exit.\n"), std::string::npos);
}

// The flag of executeInclude chooses between strict, where one error discards the whole file, and
// lenient, where the accepted options stay.
TEST(CommandLine, IncludingOneFileOnRequest)
{
    auto const memory = std::make_shared<MemoryIncludeFiles>(Files {
        { "good.txt", "--n 1 --s x" },
        { "bad.txt", "--n 1 --n y --n 3" },
        { "open.txt", "--n 1 \"open" },
    });
    hx::commandLineInterface cli("");
    cli.setIncludeFiles(memory);
    declare(cli);
    // Clears the pending state first; otherwise the next query would parse again and lose what the
    // include appended.
    cli.parseArguments(false);
    EXPECT_TRUE(cli.executeInclude("good.txt", true));
    ASSERT_NE(cli.getArgumentList("s", 0), nullptr);
    // Depth 1 marks an option that came from an included file, as opposed to 0 for the command
    // line itself.
    EXPECT_EQ(cli.getArgumentList("n", 0)->mDepth, 1);

    // Parsing the empty command line again removes the options of the previous include, so each
    // block starts from nothing.
    cli.parseArguments(false);
    EXPECT_FALSE(cli.executeInclude("bad.txt", true)); // strict stops at "y": nothing appended
    EXPECT_EQ(cli.getArgumentList("n", 0), nullptr);
    // "--n 1" and "--n 3" are kept and "--n y" is not, so indexes 0 and 1 exist and 2 does not.
    // The result is still false.
    EXPECT_FALSE(cli.executeInclude("bad.txt", false)); // lenient keeps what was accepted
    EXPECT_NE(cli.getArgumentList("n", 1), nullptr);
    EXPECT_EQ(cli.getArgumentList("n", 2), nullptr);

    cli.parseArguments(false);
    EXPECT_FALSE(cli.executeInclude("open.txt", true));
    // An open quote at the end drops the whole file, even the complete "--n 1" before it. Lenient
    // mode reports success all the same.
    EXPECT_TRUE(cli.executeInclude("open.txt", false));
    EXPECT_FALSE(cli.executeInclude("missing.txt", true));
    EXPECT_TRUE(cli.executeInclude("missing.txt", false));
    EXPECT_EQ(cli.getArgumentList("n", 0), nullptr);

    // An undeclared name refuses a strict sub-parse.
    auto const unknown = std::make_shared<MemoryIncludeFiles>(Files { { "u.txt", "--n 1 --nobody" } });
    cli.setIncludeFiles(unknown);
    cli.parseArguments(false);
    EXPECT_FALSE(cli.executeInclude("u.txt", true));
    // Lenient mode passes over the undeclared name without counting it as an error.
    EXPECT_TRUE(cli.executeInclude("u.txt", false));
}

TEST(CommandLine, ExecutedHelpEndsTheProcessAndLenientHelpDoesNot)
{
    auto const memory
        = std::make_shared<MemoryIncludeFiles>(Files { { "help.txt", "-H" }, { "echo.txt", "--echo -V" } });
    hx::commandLineInterface cli("-H");
    cli.setIncludeFiles(memory);
    EXPECT_NE(cli.getArgumentList("H", 0), nullptr); // and the process still runs
    // A strict include executes its built-ins; echo and V print and return, so the test goes on.
    EXPECT_TRUE(cli.executeInclude("echo.txt", true));
    // The occurrence is marked as built-in, but no such command is known, so it is refused.
    EXPECT_FALSE(cli.executeBuiltInArguments(hx::CL_CLUSTER { 0, "Q", "", hx::CL_BUILT_IN, {}, {} }, true));
    // gtest runs this statement in a child process, so the exit with code 0 does not end the test
    // program.
    EXPECT_EXIT(cli.executeInclude("help.txt", true), testing::ExitedWithCode(0), "");
}

TEST(CommandLine, IncludeDepthAboveThirtyTwoEndsTheProcess)
{
    // Builds a chain in which each parser is the parent of the next. The vector holds pointers, so
    // the parents stay alive and at the same address while it grows.
    auto chain = [](int depth) {
        std::vector<std::unique_ptr<hx::commandLineInterface>> parsers;
        parsers.push_back(std::make_unique<hx::commandLineInterface>(""));
        for (int i = 0; i < depth; ++i)
            parsers.push_back(
                std::make_unique<hx::commandLineInterface>(std::vector<std::string> {}, parsers.back().get()));
        return parsers.back()->getIncludeDepth();
    };
    // The first parser has depth 0 and each child adds one. 32 is still allowed; one more ends the
    // process with code 1.
    EXPECT_EQ(chain(32), 32);
    EXPECT_EXIT(chain(33), testing::ExitedWithCode(1), "");
}

TEST(CommandLine, TokensAreTracedForDiagnosis)
{
    hx::commandLineInterface::CommandList commands;
    std::vector<std::string> tokens { "--first", std::string(600, 'x') };
    // Grouping also records each token in the trace, here in two neighbouring entries.
    hx::commandLineInterface::ExtractToCommands(commands, tokens);
    EXPECT_STREQ(hx::debug::gControlFlowComment[768], "--first");
    // The token of 600 characters is cut to 511.
    EXPECT_EQ(std::string(hx::debug::gControlFlowComment[769]), std::string(511, 'x'));
}

TEST(CommandLine, HelperPredicates)
{
    EXPECT_TRUE(hx::isOneOf('b', "abc"));
    EXPECT_FALSE(hx::isOneOf('d', "abc"));
    // The terminating zero counts as a member of the list, as it does for strchr.
    EXPECT_TRUE(hx::isOneOf('\0', "abc"));
    for (char c : { ' ', '\t', '\0' })
        EXPECT_TRUE(hx::isWhiteSpace(c));
    EXPECT_FALSE(hx::isWhiteSpace('\n'));
    // Quotes are only put around the text; the one inside is not escaped.
    EXPECT_EQ(hx::addApostrophes("a \"b"), "\"a \"b\"");
}

// Runs in a fresh process: nothing has set the global instance yet.
bool globalInstanceChecks()
{
    // Must come before anything that sets the instance. The checks are chained with ok, so after a
    // failure the pointer is no longer used.
    bool ok = hx::commandLineInterface::globalInstance() == nullptr;
    hx::commandLineInterface start("--n 3");
    start.addArgument("n", nullptr, 0, hx::cLArgInteger());
    ok = ok && start.getArgumentList("n", 0) != nullptr;
    // Passing a parser sets the instance from it; n and its parsed value must be available there.
    hx::commandLineInterface* global = hx::commandLineInterface::globalInstance(start);
    ok = ok && global && global == hx::commandLineInterface::globalInstance();
    ok = ok && !global->getFlag() && global->hasArgument("n");
    // A declaration after the take-over re-checks the commands it took over.
    global->addArgument("m", nullptr, 0);
    ok = ok && global->getArgumentList("n", 0) && global->getArgumentList("n", 0)->mArgs[0]->intValue() == 3;
    char const* argv[] = { "prog", "--n", "5" };
    // The vector becomes new input for the existing instance: the pointer stays the same and n
    // changes from 3 to 5. The text form does likewise with 6.
    ok = ok && hx::commandLineInterface::globalInstance(nullptr, 3, argv) == global;
    ok = ok && global->getArgumentList("n", 0)->mArgs[0]->intValue() == 5;
    hx::commandLineInterface::globalInstance("--n 6");
    ok = ok && global->getArgumentList("n", 0)->mArgs[0]->intValue() == 6;
    return ok;
}

TEST(CommandLine, GlobalInstanceIsUnsetUntilGiven)
{
    // In this style the child starts the test program anew for this one test, so an instance set
    // by an earlier test cannot be seen.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code is the only result that comes back from the child, so the bool is turned into
    // 0 or 1.
    EXPECT_EXIT(std::exit(globalInstanceChecks() ? 0 : 1), testing::ExitedWithCode(0), "");
}

} // namespace

namespace {

// The parser's error statements, caught on the log's hook.
class CommandLineLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The container is created with hooks allowed, so that log text reaches the function
        // connected below.
        hx::FullLog::installWriter(new hx::LogContainer(hx::AllowHooks, LogVerbose, ""));
        hx::FullLog::gInitialized.store(true);
        hx::FullLog::GetLogEvent().connect(&CommandLineLog::hook);
        // The lines are static and would otherwise carry over from one test to the next.
        gLines.clear();
    }
    void TearDown() override
    {
        // Comes before the disconnect, so lines still queued reach the hook while it is connected.
        hx::FullLog::LogExit();
        hx::FullLog::GetLogEvent().disconnect(&CommandLineLog::hook);
    }
    static std::string written()
    {
        hx::FullLog::LogExit(); // passes on what is queued
        std::string all;
        for (auto const& line : gLines)
            all += line;
        return all;
    }
    // Connected as a plain function without an object, so it has to be static, and so does the
    // list it fills.
    static void hook(LOGGING_LEVEL, std::string const& text) { gLines.push_back(text); }
    static inline std::vector<std::string> gLines;
};

TEST_F(CommandLineLog, RefusalsAreExplained)
{
    // One file per kind of refusal: an undeclared name, too few values, too many values and a
    // quote left open.
    auto const memory = std::make_shared<MemoryIncludeFiles>(Files { { "strict.txt", "--nobody --n 1 2" },
        { "few.txt", "--pair" }, { "many.txt", "--n 1 2 3" }, { "open.txt", "\"x" } });
    hx::commandLineInterface cli("--n abc --nobody");
    cli.setIncludeFiles(memory);
    declare(cli);
    cli.parseArguments(false); // lenient: only the value error is logged
    // Strict parsing also stops at the first error: "--n 1 2" behind the unknown name is not what
    // the checks below look for.
    cli.executeInclude("strict.txt", true);
    cli.executeInclude("few.txt", true);
    cli.executeInclude("many.txt", true);
    cli.executeInclude("open.txt", true);
    cli.executeBuiltInArguments(hx::CL_CLUSTER { 0, "Q", "", hx::CL_BUILT_IN, {}, {} }, true);
    // Read only after all refusals have happened, as this flushes the log.
    std::string const log = written();
    // Fragments rather than whole messages, because the option name and the values may be
    // separated by other log text. For "--n 1 2 3" the values are looked for one by one.
    char const* const expected[] = {
        "cmd parser error: in the parameters of \"n\"!",
        "        can't understand the argument \"abc\", it should be an 32 bit integer",
        "        review the syntax of the command:",
        "\n-n <int>\n    an integer\n",
        "cmd parser error: a command named \"nobody\" is unknown!",
        "cmd parser error: you overhanded to few parameters for option ",
        "\"--",
        "pair\"!",
        "cmd parser error: you overhanded to much parameters into the call to --n!\n     (1",
        ", 2",
        ", 3)",
        "cmd parser error: unexpected end of file in while including \"open.txt\"!",
        "cmd parser error: a built-in command named \"Q\" is unknown!",
    };
    for (char const* text : expected)
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n---\n" << log;
    // The lenient parse passed over the undeclared name: it appears once, from the strict include.
    size_t const first = log.find("a command named \"nobody\"");
    // Searching from one past the first match finds only a second message.
    EXPECT_EQ(log.find("a command named \"nobody\"", first + 1), std::string::npos);
}

} // namespace
