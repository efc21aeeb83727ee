// The HTML page beside a recording movie. Outside programs read what we write: Python's HTML parser
// and URL functions take the page and the markup its script writes apart; node runs the page's
// version check under a stubbed navigator (recording_page_scripts.js); headless Chromium, which has
// no player, shows the alternative text, in its DOM and on a screenshot. Names with HTML, script
// and URL syntax in them must come out of each of these as they went in.
#include "recording/RecordingHtmlPage.h"
#include "transport/Url.h"

#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace recording_page_test {

using hx::test::readFile;
using hx::test::runTool;
using hx::test::TempDir;
using namespace service::recording;

struct Case {
    std::string in;
    std::string out;
};

TEST(RecordingHtmlPage, EscapesHtml)
{
    std::vector<Case> const cases = {
        { "abc", "abc" },
        { "a&b \"c\" <d> #1", "a&amp;b &quot;c&quot; &lt;d&gt; #1" },
        { "it's", "it&#39;s" },
        { "&amp;", "&amp;amp;" },
        { "Für € 100%", "Für € 100%" },
        { "", "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(escapeHtml(c.in), c.out) << c.in;
}

TEST(RecordingHtmlPage, EscapesScriptStrings)
{
    std::vector<Case> const cases = {
        { "abc &amp; #1 (x) = 100%", "abc &amp; #1 (x) = 100%" },
        { "</script><script>", "\\x3C/script\\x3E\\x3Cscript\\x3E" },
        { "<!--", "\\x3C!--" },
        { "'\"\\`", "\\x27\\x22\\x5C\\x60" },
        { "a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d" },
        { std::string("nul\0x\x7F", 6), "nul\\x00x\\x7F" },
        { "Für", "Für" },
        { "a\u2028b\u2029c", "a\\u2028b\\u2029c" },
        // a cut sequence stays as it is: the browser makes one replacement character of it
        { "\xE2\x80", "\xE2\x80" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(escapeScriptString(c.in), c.out) << c.in;
}

// The movie's name stands in the page as one relative URL path segment (sl::escapeString): no
// character starts a query, a fragment or a scheme.
TEST(RecordingHtmlPage, EncodesUrlSegments)
{
    std::vector<Case> const cases = {
        { "abc-1.2_x~.swf", "abc-1.2_x~.swf" },
        { "a&b \"c\" <d> #1.swf", "a%26b%20%22c%22%20%3Cd%3E%20%231.swf" },
        { "100%?.swf", "100%25%3F.swf" },
        { "javascript:x.swf", "javascript%3Ax.swf" },
        { "../a/b\\c", "..%2Fa%2Fb%5Cc" },
        { "ü", "%C3%BC" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(sl::escapeString(c.in), c.out) << c.in;
}

TEST(RecordingHtmlPage, PathsBesideTheMovie)
{
    EXPECT_EQ(asSwfPath("/r/abc"), "/r/abc.swf");
    EXPECT_EQ(asHtmlWrapperPath("/r/abc"), "/r/abc.html");
    EXPECT_EQ(asSwfPath("/r/a.b"), "/r/a.b.swf");
}

// What Python's HTML parser finds in a page or a piece of markup: the title, the text outside
// scripts and noscript, the elements and every attribute outside those with its value and, read as a link from
// `base`, the decoded path it leads to.
struct Parsed {
    std::string title;
    std::string text;
    std::vector<std::string> tags;
    struct Attribute {
        std::string tag, name, value, path;
    };
    std::vector<Attribute> attributes;

    size_t count(std::string const& tag) const { return size_t(std::count(tags.begin(), tags.end(), tag)); }
    std::vector<Attribute> of(std::string const& tag) const
    {
        std::vector<Attribute> found;
        for (auto const& a : attributes)
            if (a.tag == tag)
                found.push_back(a);
        return found;
    }
    size_t leadingTo(std::string const& path) const
    {
        size_t n = 0;
        for (auto const& a : attributes)
            n += a.path == path ? 1 : 0;
        return n;
    }
};

char const cBase[] = "file:///recordings/";

Parsed parseHtml(std::string const& html)
{
    static char const code[] = R"(import json, sys
from html.parser import HTMLParser
from urllib.parse import unquote, urljoin, urlsplit
class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open, self.title, self.text, self.tags, self.attributes = [], '', '', [], []
    def hidden(self):
        return 'script' in self.open or 'noscript' in self.open
    def handle_starttag(self, tag, attrs):
        if not self.hidden():
            self.tags.append(tag)
            for name, value in attrs:
                value = value or ''
                self.attributes.append([tag, name, value, unquote(urlsplit(urljoin(sys.argv[1], value)).path)])
        if tag in ('title', 'script', 'noscript'):
            self.open.append(tag)
    def handle_endtag(self, tag):
        if tag in self.open:
            self.open.remove(tag)
    def handle_data(self, data):
        if 'title' in self.open:
            self.title += data
        elif not self.hidden():
            self.text += data
page = Page()
page.feed(sys.stdin.read())
page.close()
print(json.dumps({'title': page.title, 'text': page.text, 'tags': page.tags, 'attributes': page.attributes}))
)";
    auto const run = runTool({ "/usr/bin/python3", "-c", code, cBase }, { .input = html });
    EXPECT_EQ(run.status, 0) << html;
    Parsed parsed;
    if (run.status != 0)
        return parsed;
    auto const json = nlohmann::json::parse(run.out);
    parsed.title = json["title"];
    parsed.text = json["text"];
    for (auto const& tag : json["tags"])
        parsed.tags.push_back(tag);
    for (auto const& a : json["attributes"])
        parsed.attributes.push_back({ a[0], a[1], a[2], a[3] });
    return parsed;
}

// What the page's scripts write under node, the browser listing one plug-in with the description
// (none without one).
std::string writtenBy(std::filesystem::path const& page, std::string const& pluginDescription)
{
    std::vector<std::string> command = { "node", HX_TEST_SOURCE_DIR "/recording_page_scripts.js", page.string() };
    if (!pluginDescription.empty())
        command.push_back(pluginDescription);
    auto const run = runTool(command);
    EXPECT_EQ(run.status, 0) << pluginDescription;
    return run.out;
}

std::string const cAlternativeGerman = "Für diese Seite ist Flash ab Version 10 erforderlich. Für diesen Inhalt ist "
                                       "der Macromedia Flash Player erforderlich. ";
std::string const cAlternativeEnglish = "Version 10 or higher of Flash is required for this page. The Macromedia "
                                        "Flash Player is required to play this content. ";

TEST(RecordingHtmlPage, PageBesideTheMovie)
{
    TempDir dir;
    ASSERT_EQ(createHtmlWrapper(dir.dir() + "abc"), hx::NoError);
    std::string const page = readFile(dir.path() / "abc.html");
    EXPECT_EQ(page, htmlWrapperPage("abc", "abc.swf"));
    EXPECT_EQ(page.rfind("<html lang=\"en\">\n<head>\n<!--", 0), 0U);
    EXPECT_TRUE(page.ends_with("</noscript>\n</body>\n</html>\n\n"));
    EXPECT_EQ(hx::test::occurrences(page, "abc.swf"), 3U);
    EXPECT_EQ(parseHtml(page).title, "abc");
    EXPECT_EQ(hx::test::modeOf(dir.path() / "abc.html"), 0644U);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "abc.swf"));
}

TEST(RecordingHtmlPage, SecondRecordingOverwritesThePage)
{
    TempDir dir;
    hx::test::writeFile(dir.path() / "abc.html", std::string(100000, 'x'));
    ASSERT_EQ(createHtmlWrapper(dir.dir() + "abc"), hx::NoError);
    EXPECT_EQ(readFile(dir.path() / "abc.html"), htmlWrapperPage("abc", "abc.swf"));
}

TEST(RecordingHtmlPage, PageThatCannotBeOpenedIsLogged)
{
    TempDir dir;
    std::string const missing = dir.dir() + "missing/abc";
    hx::test::LogCapture capture;
    hx::ErrorID result = hx::NoError;
    std::string const log = hx::test::LogCapture::loggedBy([&] { result = createHtmlWrapper(missing); });
    EXPECT_EQ(result, hx::hx_CouldNotOpenFile);
    EXPECT_NE(log.find("Kann " + missing + ".html nicht öffnen!"), std::string::npos) << log;
    bool atErrorLevel = false;
    for (auto const& line : hx::test::LogCapture::linesWithLevels())
        atErrorLevel |= line.first == LogError && line.second.find("nicht öffnen") != std::string::npos;
    EXPECT_TRUE(atErrorLevel);
}

TEST(RecordingHtmlPage, LinkInThePlaceOfThePageIsNotFollowed)
{
    TempDir dir;
    hx::test::writeFile(dir.path() / "elsewhere", "kept");
    std::filesystem::create_symlink(dir.path() / "elsewhere", dir.path() / "abc.html");
    EXPECT_EQ(createHtmlWrapper(dir.dir() + "abc"), hx::hx_CouldNotOpenFile);
    EXPECT_EQ(readFile(dir.path() / "elsewhere"), "kept");
}

// The page's own version check: below major version 10 the alternative text, from 10 on the
// player, whatever form the plug-in's description takes.
TEST(RecordingHtmlPage, VersionCheckUnderNode)
{
    TempDir dir;
    ASSERT_EQ(createHtmlWrapper(dir.dir() + "abc"), hx::NoError);
    struct VersionCase {
        std::string description;
        bool player;
    };
    std::vector<VersionCase> const cases = {
        { "Shockwave Flash 9.0 r115", false }, { "Shockwave Flash 10.0 r2", true },
        { "Shockwave Flash 10.0  r12", true }, // an empty fourth word: the revision is the fifth
        { "Shockwave Flash 11.2 r202", true }, { "Shockwave Flash 6.0 r79", false }, { "", false }, // no plug-in at all
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.description);
        std::string const written = writtenBy(dir.path() / "abc.html", c.description);
        Parsed const markup = parseHtml(written);
        if (c.player) {
            EXPECT_EQ(markup.count("object"), 1U);
            EXPECT_EQ(markup.count("param"), 6U);
            EXPECT_EQ(markup.count("embed"), 1U);
            EXPECT_EQ(markup.leadingTo("/recordings/abc.swf"), 3U) << written;
            EXPECT_EQ(written.find("Flash installieren"), std::string::npos);
        } else {
            EXPECT_EQ(markup.count("object") + markup.count("embed") + markup.count("param"), 0U);
            EXPECT_EQ(markup.text, cAlternativeGerman + "Flash installieren" + cAlternativeEnglish + "install Flash");
            auto const links = markup.of("a");
            ASSERT_EQ(links.size(), 2U);
            EXPECT_EQ(links[0].value, links[1].value);
            EXPECT_EQ(links[0].value.rfind("https://", 0), 0U);
        }
    }
}

// Names that would break an unescaped page: each is the page's title and the embed's name, and
// the player's three references lead to the movie beside the page.
TEST(RecordingHtmlPage, AwkwardNamesUnderNode)
{
    std::vector<std::string> const names = {
        "a&b \"c\" <d> #1",
        "x<script>document.write('owned')",
        "it's 100% <!-- ?q=1",
        "javascript:alert(1)",
        "back\\slash\ttab",
        "Für\u2028Sie",
    };
    for (auto const& name : names) {
        SCOPED_TRACE(name);
        TempDir dir;
        ASSERT_EQ(createHtmlWrapper(dir.dir() + name), hx::NoError);
        auto const pagePath = dir.path() / (name + ".html");
        EXPECT_EQ(parseHtml(readFile(pagePath)).title, name);

        std::string const written = writtenBy(pagePath, "Shockwave Flash 10.0 r2");
        Parsed const markup = parseHtml(written);
        EXPECT_EQ(markup.leadingTo("/recordings/" + name + ".swf"), 3U) << written;
        std::vector<std::string> embedNames;
        for (auto const& a : markup.of("embed"))
            if (a.name == "name")
                embedNames.push_back(a.value);
        EXPECT_EQ(embedNames, std::vector<std::string> { name });
        EXPECT_EQ(markup.count("script"), 0U);
    }
}

// ---- headless Chromium: a browser without the player

// The file's URL, every byte of its path but the unreserved ones and "/" percent-encoded.
std::string fileUrl(std::filesystem::path const& path)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += char(c);
        } else {
            url += '%';
            url += digits[c >> 4];
            url += digits[c & 15];
        }
    }
    return url;
}

hx::test::ToolResult chromium(TempDir const& dir, std::vector<std::string> const& arguments)
{
    std::vector<std::string> command = { "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
        "--log-level=3", "--user-data-dir=" + dir.dir() + "profile" };
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runTool(command);
}

TEST(RecordingHtmlPage, ChromiumShowsTheAlternativeText)
{
    for (std::string const name : { "abc", "a&b \"c\" <d> #1" }) {
        SCOPED_TRACE(name);
        TempDir dir;
        ASSERT_EQ(createHtmlWrapper(dir.dir() + name), hx::NoError);
        auto const run = chromium(dir, { "--dump-dom", fileUrl(dir.path() / (name + ".html")) });
        ASSERT_EQ(run.status, 0);
        Parsed const dom = parseHtml(run.out);
        EXPECT_EQ(dom.title, name);
        EXPECT_EQ(dom.count("object") + dom.count("embed") + dom.count("param"), 0U) << run.out;
        EXPECT_NE(dom.text.find(cAlternativeGerman + "Flash installieren" + cAlternativeEnglish + "install Flash"),
            std::string::npos)
            << run.out;
        EXPECT_EQ(dom.count("a"), 2U);
    }
}

// How many pixels of the picture have the colour of an unvisited link, within a small fuzz (the
// underlines are drawn in it exactly, the glyphs' edges are blended).
long linkPixels(std::filesystem::path const& picture)
{
    auto const run = runTool({ "convert", picture.string(), "-alpha", "off", "-fuzz", "8%", "-fill", "black", "+opaque",
        "rgb(0,0,238)", "-fill", "white", "-opaque", "rgb(0,0,238)", "-format", "%[fx:round(mean*w*h)]", "info:" });
    EXPECT_EQ(run.status, 0) << run.out;
    return run.status == 0 ? std::stol(run.out) : -1;
}

long differingPixels(std::filesystem::path const& a, std::filesystem::path const& b)
{
    auto const run = runTool({ "compare", "-metric", "AE", a.string(), b.string(), "null:" }, { .errorsToOut = true });
    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.out;
    return long(std::stod(run.out));
}

TEST(RecordingHtmlPage, ChromiumScreenshotShowsTextAndLinks)
{
    TempDir dir;
    ASSERT_EQ(createHtmlWrapper(dir.dir() + "abc"), hx::NoError);
    std::string const page = readFile(dir.path() / "abc.html");
    // The same page without its links, and an empty one, as references.
    std::string const withoutLinks = std::regex_replace(page, std::regex(R"(<a href="[^"]*">[^<]*<\\?/a>)"), "");
    ASSERT_NE(withoutLinks, page);
    hx::test::writeFile(dir.path() / "nolinks.html", withoutLinks);
    hx::test::writeFile(dir.path() / "empty.html", "<html><body bgcolor=\"#ffffff\"></body></html>\n");

    for (std::string const name : { "abc", "nolinks", "empty" }) {
        auto const run = chromium(dir,
            { "--window-size=1000,300", "--screenshot=" + dir.dir() + name + ".png",
                fileUrl(dir.path() / (name + ".html")) });
        ASSERT_EQ(run.status, 0) << name;
    }
    auto const shot = [&](char const* name) { return dir.path() / (std::string(name) + ".png"); };
    EXPECT_GT(differingPixels(shot("abc"), shot("empty")), 1000);
    EXPECT_GT(differingPixels(shot("nolinks"), shot("empty")), 1000);
    EXPECT_GT(linkPixels(shot("abc")), 100);
    EXPECT_EQ(linkPixels(shot("nolinks")), 0);
}

} // namespace recording_page_test
