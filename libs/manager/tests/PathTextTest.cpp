/*
 * Checks the textual side of Path: parsing into a prefix and components, canonical and relative
 * forms, editing, and the free functions unifyPath and splitPath. Most cases are tables of input
 * text, file flag and expected text, and the paths named in them need not exist. Relative texts
 * are resolved against the working directory, so the tests that depend on it enter a temporary
 * folder through ScopedCwd. Several tests set mStatusValid by hand to see which operations keep
 * the cached status and which drop it.
 */
#include "io/Path.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unistd.h>

namespace {

using hx::io::Path;

// Runs a test body in a given working directory and goes back afterwards.
class ScopedCwd {
public:
    // The old directory is stored before the change; reading it afterwards would give the new one
    // and nothing would be restored.
    explicit ScopedCwd(std::filesystem::path const& dir)
        : mOld(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~ScopedCwd() { std::filesystem::current_path(mOld); }

private:
    std::filesystem::path mOld;
};

// Puts each component in brackets, so that the comparison shows where one ends and which separator
// belongs to it.
std::string components(Path const& p)
{
    std::string all;
    for (auto const& c : p.mComponents)
        all += "[" + c + "]";
    return all;
}

TEST(PathText, ParsesPrefixAndComponents)
{
    // Components keep their separator, and a doubled slash leaves a component that is only a
    // slash. A folder gets a final separator if the text lacks one, so docs/a yields a/. Dots are
    // not resolved at this stage.
    struct Case {
        char const* text;
        bool isFile;
        char const* prefix;
        bool absolute;
        char const* parts;
    } const cases[] = {
        { "/usr//lib/x.so", true, "/", true, "[usr/][/][lib/][x.so]" },
        { "docs/a", false, "", false, "[docs/][a/]" },
        { "/a/b/", true, "/", true, "[a/][b/]" },
        { "/", false, "/", true, "" },
        { "", false, "", false, "" },
        { "./x/../y", true, "", false, "[./][x/][../][y]" },
        { "//srv", false, "/", true, "[/][srv/]" },
    };
    for (auto const& c : cases) {
        Path p(c.text, c.isFile);
        EXPECT_EQ(p.mPrefix, c.prefix) << c.text;
        EXPECT_EQ(p.mIsAbsolute, c.absolute) << c.text;
        EXPECT_EQ(components(p), c.parts) << c.text;
        EXPECT_EQ(p.mIsFile, c.isFile) << c.text;
    }
}

TEST(PathText, SettingARelativeTextClearsTheRoot)
{
    // The object is reused on purpose: prefix and absolute flag from the first text must not
    // survive.
    Path p("/abs/dir/", false);
    p.Set("rel/f", true);
    EXPECT_EQ(p.mPrefix, "");
    EXPECT_FALSE(p.mIsAbsolute);
    EXPECT_EQ(p.getPath(), "rel/f");
}

TEST(PathText, CanonicalForms)
{
    hx::test::TempDir cwd;
    // Declared after the temporary folder and so destroyed before it, which means the process has
    // left the folder by the time TempDir goes away.
    ScopedCwd in(cwd.path());
    // Read back from the system, because the reported directory has links resolved and may differ
    // from the text of cwd.path().
    std::string const w = std::filesystem::current_path().string() + "/";
    // In the first row the empty and the single-dot components vanish and c is cancelled by the
    // two dots, leaving /a/b/d/. Going up from the root stays at the root, and a name such as ...
    // or ..b is ordinary. A final .. gives a folder even if flagged as a file. The root and the
    // empty path keep their separator even in the form without one.
    struct Case {
        std::string text;
        bool isFile;
        std::string canonical, withoutSeparator;
    } const cases[] = {
        { "/a//b/./c/../d", false, "/a/b/d/", "/a/b/d" },
        { "/..", false, "/", "/" },
        { "/../../x", true, "/x", "/x" },
        { "/tmp/x", true, "/tmp/x", "/tmp/x" },
        { "/a/b/..", true, "/a/", "/a" },
        { "/a/b/..", false, "/a/", "/a" },
        { "/a/.../.hidden", true, "/a/.../.hidden", "/a/.../.hidden" },
        { "/a/..b/c", true, "/a/..b/c", "/a/..b/c" },
        { "/a/./../b/", false, "/b/", "/b" },
        { "/", false, "/", "/" },
        { "a/b", true, w + "a/b", w + "a/b" },
        { "./a/../b/", false, w + "b/", w + "b" },
        { "", false, w, w },
    };
    for (auto const& c : cases) {
        Path p(c.text, c.isFile);
        EXPECT_EQ(p.GetCanonicalPath(), c.canonical) << c.text;
        EXPECT_EQ(p.GetCanonicalPath_wo_Separator(), c.withoutSeparator) << c.text;
        EXPECT_EQ(p.GetOSIndependentName_wo_Separator(), c.withoutSeparator) << c.text;
    }
}

TEST(PathText, RelativeForms)
{
    struct Case {
        std::string from;
        bool fromFile;
        std::string to;
        bool toFile;
        std::string relative;
    } const cases[] = {
        { "/a/b/c/", false, "/a/d/e.txt", true, "../../d/e.txt" },
        { "/a/b/x.txt", true, "/a/b/y.txt", true, "y.txt" },
        { "/a/b/", false, "/a/b/", false, "" },
        { "/a/", false, "/a/b/c/", false, "b/c/" },
        { "/a//b/./", false, "/a/c/../b/d", true, "d" },
        { "/x/y/", false, "/", false, "../../" },
    };
    for (auto const& c : cases) {
        // The old content must be replaced, even when the result is empty.
        std::string out = "stale";
        EXPECT_EQ(Path(c.from, c.fromFile).GetRelativePathTo(Path(c.to, c.toFile), out), hx::NoError) << c.from;
        EXPECT_EQ(out, c.relative) << c.from << " -> " << c.to;
    }
}

TEST(PathText, NamesEndingsAndDirectories)
{
    // back returns the last component with its separator, GetFile without it. The ending is what
    // follows the last dot, without the dot, so .bashrc has the ending bashrc. A bare name has an
    // empty directory, not a dot.
    struct Case {
        std::string text;
        bool isFile;
        std::string file, ending, directory, back;
    } const cases[] = {
        { "/a/b/", false, "b", "", "/a/b/", "b/" },
        { "/home/u/.bashrc", true, ".bashrc", "bashrc", "/home/u/", ".bashrc" },
        { "README", true, "README", "", "", "README" },
        { "/x/archive.tar.gz", true, "archive.tar.gz", "gz", "/x/", "archive.tar.gz" },
        { "/", false, "", "", "/", "" },
        { "", true, "", "", "", "" },
    };
    for (auto const& c : cases) {
        Path p(c.text, c.isFile);
        EXPECT_EQ(p.GetFile(), c.file) << c.text;
        EXPECT_EQ(p.GetEnding(), c.ending) << c.text;
        EXPECT_EQ(p.GetDirectory(), c.directory) << c.text;
        EXPECT_EQ(p.back(), c.back) << c.text;
    }
}

TEST(PathText, PopBackTurnsFilesIntoFolders)
{
    Path p("/a/b.txt", true);
    EXPECT_EQ(p.PopBack(), "b.txt");
    EXPECT_FALSE(p.mIsFile);
    EXPECT_EQ(p.getPath(), "/a/");
    // What is popped from a folder keeps its separator, and popping stops at the root prefix.
    EXPECT_EQ(p.PopBack(), "a/");
    EXPECT_EQ(p.getPath(), "/");
    p.mStatusValid = true;
    EXPECT_EQ(p.PopBack(), "");
    EXPECT_TRUE(p.mStatusValid) << "nothing to pop must not touch the cache";
}

TEST(PathText, ParentsDropTheLastComponent)
{
    // The root is its own parent.
    Path root("/", false);
    EXPECT_EQ(root.GetParent().getPath(), "/");
    Path file("/a/b.txt", true);
    // Marks the status as known, to show that the parent does not inherit it: it describes the
    // file and not the folder.
    file.mStatusValid = true;
    Path parent = file.GetParent();
    EXPECT_EQ(parent.getPath(), "/a/");
    EXPECT_FALSE(parent.mIsFile);
    EXPECT_FALSE(parent.mStatusValid);
}

TEST(PathText, EditingOperations)
{
    Path p("/a/", false);
    // Set by hand so that each edit shows whether it drops the cache. Appending an empty name
    // changes nothing and keeps it; appending x changes the path and must clear it.
    p.mStatusValid = true;
    p.AppendDir("", false);
    EXPECT_TRUE(p.mStatusValid);
    EXPECT_EQ(p.getPath(), "/a/");
    p.AppendDir("x", false);
    EXPECT_FALSE(p.mStatusValid);
    EXPECT_EQ(p.getPath(), "/a/x/");
    p.AppendDir("y/", false);
    EXPECT_EQ(p.getPath(), "/a/x/y/");
    // On a folder SetFile adds a component; on a file, as in the next call, it replaces the last
    // one.
    p.SetFile("f.txt");
    EXPECT_TRUE(p.mIsFile);
    EXPECT_EQ(p.getPath(), "/a/x/y/f.txt");
    p.SetFile("g.txt");
    EXPECT_EQ(p.getPath(), "/a/x/y/g.txt");
    EXPECT_TRUE(p.CheckPathFormat());

    Path q("/b/", false);
    // The appended path also passes on its file flag.
    q.AppendPath(Path("c/d.bin", true));
    EXPECT_EQ(q.getPath(), "/b/c/d.bin");
    EXPECT_TRUE(q.mIsFile);

    // A name appended as a file in the middle breaks the format.
    Path r("/b/", false);
    r.AppendDir("n", true);
    // n was added without a separator, and only the last component may lack one.
    r.AppendDir("m", false);
    EXPECT_FALSE(r.CheckPathFormat());
}

TEST(PathText, FormatChecksOfTexts)
{
    for (char const* text : { "", "/", "/a//b", "rel/x", "/a/b/" })
        EXPECT_TRUE(Path::CheckPathFormat(text)) << text;
}

TEST(PathText, StripFinalSeparator)
{
    hx::test::TempDir cwd;
    ScopedCwd in(cwd.path());
    std::string const w = std::filesystem::current_path().string();
    // The result is canonical as well: relative texts become absolute and dots are resolved. Only
    // the empty text stays empty instead of becoming the working directory.
    EXPECT_EQ(Path::StripFinalSeparator("a/"), w + "/a");
    EXPECT_EQ(Path::StripFinalSeparator("/x.txt"), "/x.txt");
    EXPECT_EQ(Path::StripFinalSeparator("/x//y/../"), "/x");
    EXPECT_EQ(Path::StripFinalSeparator(""), "");
}

TEST(PathText, WorkingDirectoryDeeperThanOldLimits)
{
    // A folder chain well past 255 characters must still be read back whole.
    hx::test::TempDir top;
    std::filesystem::path deep = top.path();
    // The names have 20 or 21 characters; with separators the chain adds 10 * 21 + 20 * 22 = 650
    // characters.
    for (int i = 0; i < 30; ++i)
        deep /= "folder_name_number_" + std::to_string(i);
    std::filesystem::create_directories(deep);
    ScopedCwd in(deep);
    EXPECT_EQ(Path::GetWorkingDirectory().getPath(), deep.string() + "/");
    EXPECT_EQ(Path("x", true).GetCanonicalPath(), deep.string() + "/x");
}

TEST(PathText, CopiesKeepTextAndStatus)
{
    Path p("/a/b", true);
    // A made-up size on a path that was never read can only reach the copy if the cached status is
    // copied along.
    p.mSize = 42;
    p.mStatusValid = true;
    Path copy(p);
    EXPECT_EQ(copy.getPath(), "/a/b");
    EXPECT_EQ(copy.mSize, 42u);
    EXPECT_TRUE(copy.mStatusValid);
    Path assigned;
    assigned = p;
    EXPECT_EQ(assigned.getPath(), "/a/b");
    EXPECT_TRUE(assigned.mIsAbsolute);
    std::ostringstream out;
    out << Path("/x//y", false);
    // The output is the text as held, with the final separator added for a folder but the doubled
    // slash kept.
    EXPECT_EQ(out.str(), "/x//y/");
}

} // namespace

namespace {

TEST(PathText, UnifiesAndSplitsTexts)
{
    // Backslashes become slashes, surrounding blanks and quotes go, and repeated slashes shrink to
    // one except in the start of the text and after a scheme's colon. The directory part keeps its
    // final slash; for a file directly below the root it is empty.
    struct Case {
        std::string text, unified, directory, file;
    } const cases[] = {
        { "scheme:\\\\srv\\\\dir", "scheme://srv/dir", "scheme://srv/", "dir" },
        { "//srv//share", "//srv/share", "//srv/", "share" },
        { " \"a\\b\" ", "a/b", "a/", "b" },
        { "dir/sub/f.txt", "dir/sub/f.txt", "dir/sub/", "f.txt" },
        { "/f.txt", "/f.txt", "", "f.txt" },
        { "f.txt", "f.txt", "", "f.txt" },
        { "'a b'", "a b", "", "a b" },
        { "a////b", "a//b", "a/", "b" }, // the first two characters are never touched
        { "http://h//x///y", "http://h/x/y", "http://h/x/", "y" },
        { "", "", "", "" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(hx::io::unifyPath(c.text), c.unified) << c.text;
        // splitPath receives the raw text, so it has to do the unifying itself.
        auto [directory, file] = hx::io::splitPath(c.text);
        EXPECT_EQ(directory, c.directory) << c.text;
        EXPECT_EQ(file, c.file) << c.text;
    }
}

} // namespace
