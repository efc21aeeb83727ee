// The access question as the person at this computer meets it: the supporter's name shown
// literally, the supporter's avatar fetched from the avatar service and drawn, and, when nobody
// answers for 30 seconds, only the time-out.
#include "DialogStage.h"

#include "hx_test/Peers.h"
#include "hx_test/TestSupport.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using application::test::desktop;
using application::test::DialogScreen;

class AccessQuestionScreen : public DialogScreen {
protected:
    static constexpr char const* cTitle = "Zugriffsanfrage";
};

TEST_F(AccessQuestionScreen, NameIsShownLiterallyAndEachAnswerRunsOnce)
{
    struct Case {
        std::string answer;
        std::string reply;
    };
    for (Case const& c : { Case { "Ja", "yes" }, Case { "Nein", "no" }, Case { "Escape", "no" } }) {
        SCOPED_TRACE(c.answer);
        open("access\tEva <b>Muster</b> & \"Co\"\t");
        std::vector<hx::test::AccessibleItem> const items = read(cTitle);
        EXPECT_EQ(texts(items, "label"),
            std::vector<std::string> { "Eva <b>Muster</b> & \"Co\" möchte mit dem Support beginnen. Stimmen Sie zu?" });
        EXPECT_EQ(texts(items, "push button"), (std::vector<std::string> { "Ja", "Nein" }));
        if (c.answer == "Escape")
            keys(cTitle, "Escape");
        else
            press(items, c.answer);
        EXPECT_TRUE(gone(cTitle));
        EXPECT_EQ(answers(), std::vector<std::string> { c.reply });
    }
}

// A served picture, left half red and right half blue, and where its halves show on the screen.
TEST_F(AccessQuestionScreen, AvatarIsShownAndNoAnswerRunsOnlyTheTimeOut)
{
    hx::test::TempDir served;
    std::string const picture = (served.path() / "avatar.png").string();
    std::vector<std::string> draw = hx::test::words("convert -size 92x92 xc:red -fill blue -draw");
    draw.push_back("rectangle 46,0 91,91");
    draw.push_back(picture);
    ASSERT_EQ(hx::test::runTool(draw).status, 0);
    std::string const address = "Eva.Muster@Example.ORG";
    std::string const hash
        = QCryptographicHash::hash("eva.muster@example.org", QCryptographicHash::Md5).toHex().toStdString();
    hx::test::writeFile(
        served.path() / "routes.json", "{\"/avatar/" + hash + "\":{\"status\":200,\"file\":\"" + picture + "\"}}");
    std::filesystem::path const portFile = served.path() / "port";
    std::filesystem::path const log = served.path() / "requests.log";
    hx::test::Peer server({ hx::test::cPython, std::string(HX_TEST_SOURCE_DIR) + "/../presentation/avatar_server.py",
        portFile.string(), (served.path() / "routes.json").string(), log.string() });
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(hx::test::eventually([&] { return std::filesystem::exists(portFile); }, 20000));
    open("avatarHost\t127.0.0.1:" + hx::test::readFile(portFile));

    auto const asked = std::chrono::steady_clock::now();
    open("access\tEva\t" + address);
    ASSERT_TRUE(hx::test::eventually([&] { return std::filesystem::exists(log); }, 10000));
    EXPECT_EQ(hx::test::readFile(log).rfind("/avatar/" + hash + "?d=", 0), 0u) << hx::test::readFile(log);

    // The avatar is the 92-pixel label that reads as the address.
    hx::test::AccessibleItem avatar;
    std::vector<hx::test::AccessibleItem> const items = read(cTitle);
    for (hx::test::AccessibleItem const& item : items)
        if (item.role == "label" && item.name == address && item.width == 92)
            avatar = item;
    ASSERT_EQ(avatar.height, 92) << described(items);
    hx::test::TempDir shots;
    // Each half's middle shows that half's colour; the corners lie outside the ellipse.
    struct Spot {
        int x;
        int y;
        char const* colour;
        bool equal;
    };
    for (Spot const& spot : { Spot { 18, 36, "red", true }, Spot { 54, 36, "blue", true }, Spot { 0, 0, "red", false },
             Spot { 72, 72, "blue", false } }) {
        std::filesystem::path const crop = shots.path() / ("crop" + std::to_string(spot.x) + ".png");
        std::string const geometry
            = "20x20+" + std::to_string(avatar.x + spot.x) + "+" + std::to_string(avatar.y + spot.y);
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                if (hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "import", "-window", "root", "-crop",
                                          geometry, crop.string() })
                        .status
                    != 0)
                    return false;
                std::filesystem::path const plain = shots.path() / "plain.png";
                hx::test::runTool({ "convert", "-size", "20x20", std::string("xc:") + spot.colour, plain.string() });
                return (hx::test::picturesDiffer(crop, plain) == 0) == spot.equal;
            },
            10000))
            << spot.colour << " at " << spot.x << "," << spot.y;
    }

    ASSERT_TRUE(mStage->awaitLine("timeout", 60000));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(30000));
    EXPECT_TRUE(gone(cTitle));
    EXPECT_EQ(answers(), std::vector<std::string> { "timeout" });
}

} // namespace
